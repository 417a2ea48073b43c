#pragma once
// The files and directories of the program's directory that hold the
// seller's cards, delivery server, log and sign-in.

#include "text/narrow_text.h"

namespace zenvik {

// Narrows those that others may read, write or enter to their owner, and
// says so in the log: the catalogue, the ledger, the older record of
// delivered orders, server.ini (each with its journal), everything in sp/,
// backup/ and log/, and the browser's directory itself (the engine keeps
// what lies inside). Symbolic links are left alone.
void narrowProgramFiles(const Text& baseDirectory);

}  // namespace zenvik
