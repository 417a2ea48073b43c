#pragma once
// RecordDatabase: the record stores on disk. Every store is one SQLite file
// at exactly its path; records keep the order in which they were added. One
// store at a time is current for the whole process; every open store keeps
// its own current record position. Nothing throws: operations report
// success as a boolean or an empty result, and a failing operation leaves
// the stores and the current store as they were.

#include "text/narrow_text.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace zenvik {

struct FieldSpec {
    Text name;  // 1 to 16 bytes, unique within a store without regard to case
    enum class Type { Characters } type = Type::Characters;  // the only kind of field: text
    std::size_t maxLength = 512;                             // bytes, 1 to 1024
};

class RecordDatabase {
public:
    RecordDatabase();
    ~RecordDatabase();
    RecordDatabase(const RecordDatabase&) = delete;
    RecordDatabase& operator=(const RecordDatabase&) = delete;

    // Paths are narrow texts with "/" separators; the alias of a store is its
    // file name without directory and extension.
    bool createStore(const Text& path, const std::vector<FieldSpec>& fields);
    bool openStore(const Text& path);
    bool selectStore(const Text& aliasOrPath);

    void goFirst();
    std::size_t recordCount() const;
    Text readField(std::size_t n) const;  // 1-based; empty at the end position
    bool skipRecord();
    bool findRecord(const std::function<bool()>& predicate);
    bool addRecord(const std::vector<Text>& texts);
    // Rewrites the current record in place, texts cut as addRecord cuts them;
    // the record keeps its place. Fails at the end position.
    bool updateRecord(const std::vector<Text>& texts);
    bool deleteRecord();
    bool purgeDeleted();
    bool clearStore();

    // Puts a record in front of the first one, so that it is the next one
    // out; it becomes the current record.
    bool prependRecord(const std::vector<Text>& texts);

    // Runs body with every write to the current store inside one
    // transaction: the writes land together when body returns true, and none
    // of them lands (memory included) when it returns false or a write fails.
    bool inTransaction(const std::function<bool()>& body);

    // SQL on another SQLite file, run inside a transaction of the current
    // store: the file is attached to the store's connection under `schema`.
    using AttachedWork = std::function<bool(sqlite3* db, const std::string& schema)>;
    // Like inTransaction, with `alongside` run on the SQLite file at
    // otherPath in the same transaction: after a crash at any moment either
    // the store's writes and the other file's all happened, or none did.
    bool inTransactionWith(const Text& otherPath, const AttachedWork& alongside, const std::function<bool()>& body);
    // Like inTransactionWith, with body free to write to each of the open
    // stores at exactly these paths (made current by their paths, as usual):
    // the writes to all of them and the other file's land together, or none
    // does. False, with nothing run, when a store is not open, is named
    // twice, or there are more than kMaxStoresInTransaction.
    static constexpr std::size_t kMaxStoresInTransaction = 8;
    bool inTransactionAcross(const std::vector<Text>& storePaths, const Text& otherPath, const AttachedWork& alongside,
                             const std::function<bool()>& body);

    // Closes an open store (a deleted product's); when it was the current
    // store, no store is current afterwards.
    bool closeStore(const Text& path);

    // SQLite's words for the last write that failed, for the log.
    std::string lastError() const;

    // Full path and alias of the current store; empty when none is current.
    Text currentPath() const;
    Text currentAlias() const;
    // Position of the current store (0..recordCount()).
    std::size_t position() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Field lists of the system's stores.
std::vector<FieldSpec> catalogueFields();  // "商品名称"
std::vector<FieldSpec> cardFields();       // "卡号", "密码", "时间"

}  // namespace zenvik
