/*
 * Implements the SQLite helpers: deleters that close connections and finalize statements, opening
 * an existing file read-write with a one-second busy wait, and calls to prepare, bind, step and
 * read values. run steps a statement once and then reset rewinds it and clears its bindings, so
 * prepared statements can be reused. Failures come back as false, empty handles, nullopt or
 * Step::Error rather than SQLite codes.
 */
#include "store/sqlite_handle.h"

#include <sqlite3.h>

namespace zenvik::sqlite {

void ConnectionCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

void StatementFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

Connection openExisting(const std::string& utf8Path) {
    sqlite3* db = nullptr;
    const int result = sqlite3_open_v2(utf8Path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // SQLite can hand back a handle even when opening fails; wrapping it first lets the closer
    // release it when the empty Connection is returned.
    Connection connection(db);
    if (result != SQLITE_OK) return {};
    // Another program peeking at a store (the sqlite3 shell) holds its lock
    // only briefly; wait for it rather than failing a delivery.
    sqlite3_busy_timeout(db, 1000);
    return connection;
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

Statement prepare(sqlite3* db, std::string_view sql, bool persistent) {
    sqlite3_stmt* statement = nullptr;
    const unsigned flags = persistent ? SQLITE_PREPARE_PERSISTENT : 0;
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return {};
    }
    return Statement(statement);
}

bool bindBlob(sqlite3_stmt* statement, int index, std::string_view bytes) {
    // A null pointer would bind NULL; an empty text must stay an empty BLOB.
    static const char empty = 0;
    const char* data = bytes.empty() ? &empty : bytes.data();
    // SQLITE_STATIC makes SQLite keep the caller's pointer instead of copying, which is why the
    // bytes must outlive the binding.
    return sqlite3_bind_blob(statement, index, data, static_cast<int>(bytes.size()), SQLITE_STATIC) == SQLITE_OK;
}

bool bindInt(sqlite3_stmt* statement, int index, std::int64_t value) {
    return sqlite3_bind_int64(statement, index, value) == SQLITE_OK;
}

Step step(sqlite3_stmt* statement) {
    switch (sqlite3_step(statement)) {
    case SQLITE_ROW: return Step::Row;
    case SQLITE_DONE: return Step::Done;
    // Any other code, such as SQLITE_BUSY or a constraint failure, becomes Error; errorText gives
    // the details.
    default: return Step::Error;
    }
}

bool run(sqlite3_stmt* statement) {
    const bool done = step(statement) == Step::Done;
    // Reset runs even after a failed step, so the statement never keeps its lock.
    reset(statement);
    return done;
}

void reset(sqlite3_stmt* statement) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

std::string_view columnBytes(sqlite3_stmt* statement, int column) {
    const void* bytes = sqlite3_column_blob(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    // Blob is read before its size, as SQLite asks; a NULL column and a zero-length BLOB both give
    // an empty view.
    if (bytes == nullptr || size <= 0) return {};
    return {static_cast<const char*>(bytes), static_cast<std::size_t>(size)};
}

Text columnBlob(sqlite3_stmt* statement, int column) { return Text(columnBytes(statement, column)); }

std::int64_t columnInt(sqlite3_stmt* statement, int column) { return sqlite3_column_int64(statement, column); }

std::optional<std::int64_t> queryInt(sqlite3* db, const char* sql) {
    Statement statement = prepare(db, sql);
    // A query that yields no row gives nullopt; a NULL value reads as 0.
    if (!statement || step(statement.get()) != Step::Row) return std::nullopt;
    return columnInt(statement.get(), 0);
}

std::int64_t lastInsertRowid(sqlite3* db) { return sqlite3_last_insert_rowid(db); }

std::string errorText(sqlite3* db) { return sqlite3_errmsg(db); }

int changes(sqlite3* db) { return sqlite3_changes(db); }

bool inTransaction(sqlite3* db) { return sqlite3_get_autocommit(db) == 0; }

}  // namespace zenvik::sqlite
