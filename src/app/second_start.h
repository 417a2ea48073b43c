#pragma once
// A start on a directory where the program runs already. The seller most
// likely wanted the running program's window: it is brought forward, and
// this start ends before it writes anything.

#include "platform/dialogs.h"
#include "text/narrow_text.h"

#include <filesystem>

namespace zenvik {

// The file whose InstanceLock the directory's program holds.
std::filesystem::path instanceLockFile(const Text& baseDirectory);

// Calls the running program, which brings its window forward. When it does
// not answer, the seller is told that it runs (also on the standard error
// output, for a start from a terminal). False in that case.
bool handOverToRunningProgram(const Text& baseDirectory, Dialogs& dialogs);

}  // namespace zenvik
