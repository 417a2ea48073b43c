#pragma once
// What the history's search box matches: an entry's order number, buyer or
// card number holding the typed text, without regard to ASCII letter case.
// Each entry's key is made once when the entries are read, so a keystroke
// costs one search per entry.

#include "store/delivery_ledger.h"

#include <string_view>

namespace zenvik::history {

// ASCII letters in lower case; the bytes of two-byte characters are kept as
// they are (their second byte may look like a letter).
Text foldAsciiCase(std::string_view text);

// The folded order number, buyer and card number, apart, so that a typed
// text never matches across two of them.
Text searchKey(const LedgerEntry& entry);

// True when the key holds the folded typed text, starting where a character
// starts; an empty text matches every key.
bool keyHolds(const Text& key, const Text& foldedTyped);

}  // namespace zenvik::history
