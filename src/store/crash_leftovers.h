#pragma once
// What a crash of the program may leave in its directory, and its removal at
// start, before any store is opened:
// - the temporary files of createStore, "<path>.new-XXXXXX" and their
//   "-journal", in the directory and in "sp/";
// - the given temporary files of the directory's own writes (the server
//   address's);
// - the temporary directories of unfinished backups, "backup/*.partial";
// - SQLite super-journals ("<db>-mj" and hex digits, written for a
//   transaction across several store files) that no journal needs any more:
//   none of the journals a super-journal lists is there and names it back.
//   A super-journal that such a journal names is needed to roll the files
//   back together and is kept. A store's own "-journal" is never touched:
//   SQLite rolls it back when the store opens.
// Each removal is logged.

#include "text/narrow_text.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace zenvik {

// temporaryFiles: file names in the directory itself. Returns what was removed.
std::vector<std::filesystem::path> removeCrashLeftovers(const Text& baseDirectory,
                                                        const std::vector<Text>& temporaryFiles);

// "<name>.new-" and six letters or digits, perhaps with "-journal".
bool isStoreTemporaryName(std::string_view name);
// "<name>-mj" and hex digits.
bool isSuperJournalName(std::string_view name);

}  // namespace zenvik
