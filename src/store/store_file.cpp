/*
 * Creates and reads the SQLite files that hold one record store each. create checks the field
 * list, writes the marks and schema into a fresh file made beside the target, clears any journal
 * the old file left behind, and only then renames the new file over the old one and syncs the
 * directory. load rejects any file without both marks before writing to it, then reads the fields
 * and all records inside one transaction and hands back the open connection with them. The SQL
 * builders produce statements over the columns f1 to fN of the records table of a named schema.
 */
#include "store/store_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zenvik::store_file {
namespace {

constexpr std::int64_t applicationId = 0x5A4E564B;  // "ZNVK"
constexpr std::int64_t formatVersion = 1;
// These bounds are shared by validFields and readFields, so a file that create writes always loads
// back.
constexpr std::size_t kMaxNameBytes = 16;
constexpr std::size_t kMaxFieldBytes = 1024;
// Every field row stores this type, and readFields refuses a file whose type column holds anything
// else.
const Text kTypeText = "text";

// Example: 3 gives "f1, f2, f3"; 0 gives the empty text.
std::string columnList(std::size_t fieldCount) {
    std::string list;
    for (std::size_t k = 1; k <= fieldCount; ++k) {
        if (k > 1) list += ", ";
        list += 'f';
        list += std::to_string(k);
    }
    return list;
}

// Example: 2 gives "CREATE TABLE records(id INTEGER PRIMARY KEY, f1 BLOB, f2 BLOB)".
std::string createRecordsSql(std::size_t fieldCount) {
    std::string sql = "CREATE TABLE records(id INTEGER PRIMARY KEY";
    for (std::size_t k = 1; k <= fieldCount; ++k) {
        sql += ", f";
        sql += std::to_string(k);
        sql += " BLOB";
    }
    return sql + ")";
}

bool writeSchema(sqlite3* db, const std::vector<FieldSpec>& fields) {
    const std::string header = "PRAGMA application_id = " + std::to_string(applicationId) +
                               "; PRAGMA user_version = " + std::to_string(formatVersion) + ";";
    // The marks are what isStore checks on load; a failure here returns before any transaction has
    // begun.
    if (!useRollbackJournal(db, "main") || !sqlite::exec(db, header.c_str()) || !sqlite::exec(db, "BEGIN")) {
        return false;
    }
    bool ok = sqlite::exec(db,
                           "CREATE TABLE fields(number INTEGER PRIMARY KEY, name BLOB NOT NULL, "
                           "type TEXT NOT NULL, max_length INTEGER NOT NULL)") &&
              sqlite::exec(db, createRecordsSql(fields.size()).c_str());
    // Prepared only once both tables exist; otherwise the empty statement turns ok false and the
    // loop never runs.
    sqlite::Statement insert = ok ? sqlite::prepare(db, "INSERT INTO fields VALUES(?, ?, ?, ?)") : sqlite::Statement{};
    ok = ok && insert != nullptr;
    // Fields are numbered k + 1, so they run 1, 2, … N without gaps, which is the only numbering
    // readFields accepts.
    for (std::size_t k = 0; ok && k < fields.size(); ++k) {
        ok = sqlite::bindInt(insert.get(), 1, static_cast<std::int64_t>(k + 1)) &&
             sqlite::bindBlob(insert.get(), 2, fields[k].name) && sqlite::bindBlob(insert.get(), 3, kTypeText) &&
             sqlite::bindInt(insert.get(), 4, static_cast<std::int64_t>(fields[k].maxLength)) &&
             sqlite::run(insert.get());
    }
    // Released before the transaction ends, so no prepared statement is still held on the
    // connection when COMMIT or ROLLBACK runs.
    insert.reset();
    // Returns true only when every step succeeded and COMMIT succeeded too; any failure rolls back
    // the whole schema.
    return sqlite::exec(db, ok ? "COMMIT" : "ROLLBACK") && ok;
}

// Makes the new file beside the store. mkstemp creates it readable by its
// owner only, and so the store stays: it holds the cards.
bool makeTemporary(std::string& path) {
    // mkstemp replaces the trailing XXXXXX in place, so path names the real file afterwards; the
    // descriptor is closed because SQLite reopens the file by its name.
    const int fd = mkstemp(path.data());
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Used for cleanup, where the file may well not exist, so errors are ignored.
void removeFile(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// A journal left by a crash belongs to the old file; beside the new file
// SQLite would roll it into the wrong database. Opening and reading the old
// file lets SQLite finish with it; what still remains is removed.
bool settleOldFile(const std::string& path) {
    std::error_code error;
    const bool leftovers =
        std::filesystem::exists(path + "-journal", error) || std::filesystem::exists(path + "-wal", error);
    if (!leftovers) return true;
    if (sqlite::Connection old = sqlite::openExisting(path)) {
        sqlite::exec(old.get(), "SELECT count(*) FROM sqlite_master");
    }
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        std::filesystem::remove(path + suffix, error);
        // Failing to remove a leftover stops create before the rename, so the old file stays in
        // place.
        if (error) return false;
    }
    return true;
}

// The rename is only durable once the directory entry is on disk.
void syncDirectory(const std::string& path) {
    const std::string directory = std::filesystem::path(path).parent_path().string();
    // A bare file name has an empty parent, meaning the current directory; failures to open or
    // sync are ignored.
    const int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Example: field rows numbered 1 then 3 are refused, because at the second row fields.size() + 1
// is 2. The names are checked last by validFields.
std::optional<std::vector<FieldSpec>> readFields(sqlite3* db) {
    sqlite::Statement select = sqlite::prepare(db, "SELECT number, name, type, max_length FROM fields ORDER BY number");
    if (!select) return std::nullopt;
    std::vector<FieldSpec> fields;
    for (;;) {
        const sqlite::Step step = sqlite::step(select.get());
        if (step == sqlite::Step::Done) break;
        if (step == sqlite::Step::Error) return std::nullopt;
        const std::int64_t number = sqlite::columnInt(select.get(), 0);
        const std::int64_t maxLength = sqlite::columnInt(select.get(), 3);
        if (number != static_cast<std::int64_t>(fields.size()) + 1 ||
            sqlite::columnBlob(select.get(), 2) != kTypeText || maxLength < 1 ||
            maxLength > static_cast<std::int64_t>(kMaxFieldBytes)) {
            return std::nullopt;
        }
        fields.push_back(
            {sqlite::columnBlob(select.get(), 1), FieldSpec::Type::Characters, static_cast<std::size_t>(maxLength)});
    }
    if (!validFields(fields)) return std::nullopt;
    return fields;
}

// Rows come back in id order and each gets exactly fieldCount texts, from columns 1 to N; deleted
// stays false.
std::optional<std::deque<Row>> readRows(sqlite3* db, std::size_t fieldCount) {
    sqlite::Statement select =
        sqlite::prepare(db, "SELECT id, " + columnList(fieldCount) + " FROM records ORDER BY id");
    if (!select) return std::nullopt;
    std::deque<Row> rows;
    for (;;) {
        const sqlite::Step step = sqlite::step(select.get());
        if (step == sqlite::Step::Done) break;
        if (step == sqlite::Step::Error) return std::nullopt;
        Row row;
        row.id = sqlite::columnInt(select.get(), 0);
        row.fields.reserve(fieldCount);
        for (std::size_t k = 1; k <= fieldCount; ++k) {
            row.fields.push_back(sqlite::columnBlob(select.get(), static_cast<int>(k)));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool isStore(sqlite3* db) {
    return sqlite::queryInt(db, "PRAGMA application_id") == applicationId &&
           sqlite::queryInt(db, "PRAGMA user_version") == formatVersion;
}

}  // namespace

// Each name is compared with every earlier one, so "Name" after "NAME" is refused.
bool validFields(const std::vector<FieldSpec>& fields) {
    if (fields.empty()) return false;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const FieldSpec& field = fields[k];
        if (field.name.empty() || field.name.size() > kMaxNameBytes || field.maxLength < 1 ||
            field.maxLength > kMaxFieldBytes || field.type != FieldSpec::Type::Characters) {
            return false;
        }
        for (std::size_t j = 0; j < k; ++j) {
            if (text::equalsIgnoreAsciiCase(fields[j].name, field.name)) return false;
        }
    }
    return true;
}

bool create(const std::string& utf8Path, const std::vector<FieldSpec>& fields) {
    if (!validFields(fields)) return false;
    // The temporary lies in the same directory as the target, so the rename below stays within one
    // file system.
    std::string temporary = utf8Path + ".new-XXXXXX";
    if (!makeTemporary(temporary)) return false;
    bool ok = false;
    if (sqlite::Connection db = sqlite::openExisting(temporary)) ok = writeSchema(db.get(), fields);
    // Order matters: the schema is complete first, the old file's journal is settled next, and the
    // rename comes last; a failure at any step leaves the old file untouched.
    ok = ok && settleOldFile(utf8Path) && std::rename(temporary.c_str(), utf8Path.c_str()) == 0;
    if (ok) {
        syncDirectory(utf8Path);
    } else {
        // The temporary's journal is removed too, so no partial file is left behind.
        removeFile(temporary);
        removeFile(temporary + "-journal");
    }
    return ok;
}

std::optional<Contents> load(const std::string& utf8Path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(utf8Path, error)) return std::nullopt;
    Contents contents;
    contents.db = sqlite::openExisting(utf8Path);
    sqlite3* db = contents.db.get();
    // Checked before anything is written, so a file of some other kind is
    // left exactly as it was.
    if (!db || !isStore(db) || !useRollbackJournal(db, "main") || !sqlite::exec(db, "BEGIN")) {
        return std::nullopt;
    }
    std::optional<std::vector<FieldSpec>> fields = readFields(db);
    std::optional<std::deque<Row>> rows;
    if (fields) rows = readRows(db, fields->size());
    // The read transaction is ended whether or not reading succeeded.
    sqlite::exec(db, "COMMIT");
    // An empty rows covers both a bad field list and bad records.
    if (!rows) return std::nullopt;
    contents.fields = std::move(*fields);
    contents.rows = std::move(*rows);
    return contents;
}

// Example: 2 fields give "INSERT INTO main.records(f1, f2) VALUES(?, ?)"; SQLite picks the id, one
// above the largest existing id.
std::string insertSql(std::size_t fieldCount, const std::string& schema) {
    std::string sql = "INSERT INTO " + schema + ".records(" + columnList(fieldCount) + ") VALUES(";
    for (std::size_t k = 0; k < fieldCount; ++k) sql += k == 0 ? "?" : ", ?";
    return sql + ")";
}

// The id is the first parameter and the fields follow as parameters 2 to N + 1.
std::string insertWithIdSql(std::size_t fieldCount, const std::string& schema) {
    std::string sql = "INSERT INTO " + schema + ".records(id, " + columnList(fieldCount) + ") VALUES(?";
    for (std::size_t k = 0; k < fieldCount; ++k) sql += ", ?";
    return sql + ")";
}

// The fields are parameters 1 to N and the id is N + 1; with 2 fields the id is parameter 3.
std::string updateSql(std::size_t fieldCount, const std::string& schema) {
    std::string sql = "UPDATE " + schema + ".records SET ";
    for (std::size_t k = 1; k <= fieldCount; ++k) {
        if (k > 1) sql += ", ";
        sql += 'f';
        sql += std::to_string(k);
        sql += " = ?";
    }
    return sql + " WHERE id = ?";
}

bool useRollbackJournal(sqlite3* db, const std::string& schema) {
    const std::string sql = "PRAGMA " + schema + ".journal_mode = DELETE; PRAGMA " + schema + ".synchronous = FULL;";
    return sqlite::exec(db, sql.c_str());
}

}  // namespace zenvik::store_file
