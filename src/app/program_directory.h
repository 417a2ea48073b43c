#pragma once
// The program's directory, from which every data path is formed. Paths are
// narrow texts (code page 936); a directory whose name that code page cannot
// hold has no such text, and a lossy one ("j?rg" for "jörg") would name
// another directory, which other such names share. Such a start stops before
// anything is written anywhere.

#include "platform/dialogs.h"
#include "text/narrow_text.h"

#include <QString>
#include <optional>

namespace zenvik {

// The directory as a narrow text ending in "/"; nothing when code page 936
// cannot hold its name. Then the seller is told which directory it is, with
// every character that code page 936 cannot hold written as its code
// ("[U+00F6]"), and nothing is created. No log can be written there, so the
// message also goes to the standard error output first.
std::optional<Text> programBaseDirectory(const QString& directory, Dialogs& dialogs);

// What a start that stops before the program has a log tells the seller: on
// the standard error output first, for a start from a terminal, then in a
// message box.
void tellStartStopped(const Text& message, Dialogs& dialogs);

}  // namespace zenvik
