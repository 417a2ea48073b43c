#pragma once
// Reaching one store by its full path, for the facades of this module.
// RecordDatabase matches paths, like aliases, without regard to ASCII letter
// case, so the path of product "abc" also selects the open store of product
// "ABC". Each of these checks that the store made current is the file at
// exactly this path, so that no store is ever read or written in place of
// another.

#include "store/record_database.h"

namespace zenvik::exact_store {

// Makes the open store at exactly this path current. False when it is not
// open; the current store may then have changed, but no store's records.
bool select(RecordDatabase& db, const Text& path);

// Opens the store when it is not open yet, then selects it as select does.
bool open(RecordDatabase& db, const Text& path);

// Closes the store at exactly this path when it is open; a store whose path
// differs only in letter case stays open.
void close(RecordDatabase& db, const Text& path);

}  // namespace zenvik::exact_store
