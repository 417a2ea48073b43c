#pragma once
// Looking into a SQLite file from a test as a fresh process would: the file
// is opened read-write, as the program opens it, so that a journal left by
// a killed writer is rolled back first. Tests using it link SQLite.

#include <sqlite3.h>

#include <string>
#include <vector>

namespace zenvik::test {

// The first column of every row that sql gives, as text; nothing when the
// file does not open.
inline std::vector<std::string> firstColumn(const std::string& utf8Path, const char* sql) {
    std::vector<std::string> values;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(utf8Path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, sql,
            [](void* out, int, char** row, char**) {
                static_cast<std::vector<std::string>*>(out)->push_back(row[0] != nullptr ? row[0] : "");
                return 0;
            },
            &values, nullptr);
    }
    sqlite3_close(db);
    return values;
}

// "ok" for a whole file; else SQLite's findings, or "cannot open".
inline std::string integrityOf(const std::string& utf8Path) {
    const std::vector<std::string> findings = firstColumn(utf8Path, "PRAGMA integrity_check");
    if (findings.empty()) return "cannot open";
    std::string joined;
    for (const std::string& finding : findings) joined += (joined.empty() ? "" : "; ") + finding;
    return joined;
}

}  // namespace zenvik::test
