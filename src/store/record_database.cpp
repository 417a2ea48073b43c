/*
 * Keeps each open record store as a SQLite file plus an in-memory copy of its rows, with one
 * current store whose position the read and write calls act on. Each write first runs its prepared
 * statement on the store's writer connection and changes memory only when that succeeds; inside a
 * transaction it also leaves an undo step so that memory can be put back if the transaction does
 * not commit. runTransaction attaches the other stores and one more file to the first store's
 * connection, moves their writers there, and wraps the body and the attached work in one BEGIN
 * IMMEDIATE … COMMIT. Stores are found by alias or path without regard to ASCII case, and by exact
 * path only for transactions across stores. Deletion marks rows first, and purgeDeleted drops the
 * marked rows from memory later.
 */
#include "store/record_database.h"

#include "store/card.h"
#include "store/sqlite_handle.h"
#include "store/store_file.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace zenvik {
namespace {

using store_file::Row;

// The alias is the file name without directory and extension. '/' and '.'
// are below the trail-byte range of two-byte characters, so a plain byte
// search cannot hit the middle of one.
Text aliasOf(const Text& path) {
    // Only the last component is searched for the dot, so a dot in a directory name is ignored:
    // "dir.x/abc.db" gives "abc", "a.b.c" gives "a.b", and a name without a dot stays whole.
    const std::size_t slash = path.rfind('/');
    Text name = slash == Text::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != Text::npos) name.resize(dot);
    return name;
}

// The texts of a new record: one per field, each cut to its field's length
// without splitting a two-byte character; missing texts stay empty.
std::vector<Text> fitTexts(const std::vector<Text>& texts, const std::vector<FieldSpec>& fields) {
    // Texts beyond the field count are dropped, and fields beyond the text count stay empty.
    std::vector<Text> fitted(fields.size());
    for (std::size_t k = 0; k < fields.size() && k < texts.size(); ++k) {
        fitted[k] = text::cutToBytes(texts[k], fields[k].maxLength);
    }
    return fitted;
}

// Parameters are consecutive from first; prepend passes 2 because its parameter 1 is the row id.
// The loop stops at the first bind that fails.
bool bindTexts(sqlite3_stmt* statement, const std::vector<Text>& texts, int first = 1) {
    for (std::size_t k = 0; k < texts.size(); ++k) {
        if (!sqlite::bindBlob(statement, first + static_cast<int>(k), texts[k])) return false;
    }
    return true;
}

// The statements that write a store's records, prepared on one connection
// for one schema of it.
struct Writers {
    sqlite::Statement insert;
    sqlite::Statement insertAt;  // with the row id given
    sqlite::Statement update;
    sqlite::Statement deleteRow;
    sqlite::Statement deleteAll;

    // All five statements must prepare, or there are no writers at all, so a store never holds a
    // partial set. The schema is "main" on the store's own connection and "storeN" when the store
    // is attached to another one.
    static std::optional<Writers> prepare(sqlite3* db, std::size_t fieldCount, const std::string& schema) {
        Writers writers;
        writers.insert = sqlite::prepare(db, store_file::insertSql(fieldCount, schema), true);
        writers.deleteRow = sqlite::prepare(db, "DELETE FROM " + schema + ".records WHERE id = ?", true);
        writers.insertAt = sqlite::prepare(db, store_file::insertWithIdSql(fieldCount, schema), true);
        writers.update = sqlite::prepare(db, store_file::updateSql(fieldCount, schema), true);
        writers.deleteAll = sqlite::prepare(db, "DELETE FROM " + schema + ".records", true);
        if (!writers.insert || !writers.insertAt || !writers.update || !writers.deleteRow || !writers.deleteAll) {
            return std::nullopt;
        }
        return writers;
    }
};

struct Store {
    Text path;
    Text alias;
    std::vector<FieldSpec> fields;
    // The store's own connection; the writers are prepared on it except during a transaction
    // across stores.
    sqlite::Connection db;
    // The connection the writers run on: the store's own, or, inside a
    // transaction across several stores, the one that holds them all.
    sqlite3* writer = nullptr;
    Writers writers;
    // append takes the id SQLite assigns and prepend takes one below the front id, which keeps the
    // memory order the same as the id order.
    std::deque<Row> rows;
    std::vector<std::size_t> marked;  // indexes of rows marked by deleteRecord
    // An index into rows; it equals rows.size() at the end, where reads give nothing and writes
    // that need a record fail.
    std::size_t position = 0;

    bool atEnd() const { return position >= rows.size(); }
};

}  // namespace

struct RecordDatabase::Impl {
    std::vector<std::unique_ptr<Store>> stores;  // in the order they were opened
    // Null before any store is opened and after the current store is closed; every public call
    // checks it.
    Store* current = nullptr;
    std::string lastError;

    // Keeps SQLite's words for a failure of the connection, for the log.
    void failed(sqlite3* db) { lastError = db != nullptr ? sqlite::errorText(db) : "no store"; }

    // An open inTransaction: the store whose writes it holds, and how to
    // take back the memory changes when it does not commit.
    struct Transaction {
        std::vector<Store*> stores;
        // Restored on failure together with positionsBefore, so a failed body leaves the selection
        // and each store's position as they were.
        Store* currentBefore = nullptr;
        std::vector<std::size_t> positionsBefore;
        // Set by the first failed write; mayWrite then refuses every later write of the body.
        bool failed = false;
        std::vector<std::function<void()>> undo;
    };
    std::optional<Transaction> transaction;

    // Case-insensitive, so createStore and openStore refuse a path that differs from an open one
    // only in letter case.
    Store* findOpen(const Text& path) const {
        for (const auto& store : stores) {
            if (text::equalsIgnoreAsciiCase(store->path, path)) return store.get();
        }
        return nullptr;
    }

    // Byte-exact, so a transaction across stores never takes a store whose path differs only in
    // case.
    Store* findExact(const Text& path) const {
        for (const auto& store : stores) {
            if (store->path == path) return store.get();
        }
        return nullptr;
    }

    // Aliases win over paths, and the most recently opened store wins among equals: with "a/x.db"
    // and then "b/x.db" open, the key "x" selects "b/x.db".
    Store* lookUp(const Text& key) const {
        if (key.empty()) return nullptr;
        for (auto it = stores.rbegin(); it != stores.rend(); ++it) {
            if (text::equalsIgnoreAsciiCase((*it)->alias, key)) return it->get();
        }
        for (auto it = stores.rbegin(); it != stores.rend(); ++it) {
            if (text::equalsIgnoreAsciiCase((*it)->path, key)) return it->get();
        }
        return nullptr;
    }

    // Inside a transaction only its own stores may be written, and nothing
    // more once one of its writes has failed.
    bool mayWrite(Store* store) const {
        // Outside a transaction any open store may be written.
        if (store == nullptr || !transaction) return store != nullptr;
        return !transaction->failed &&
               std::find(transaction->stores.begin(), transaction->stores.end(), store) != transaction->stores.end();
    }

    // Called after a write's SQL: remembers a failure inside a transaction
    // (SQLite may already have rolled it back), or how to undo the memory
    // change that is about to follow a success.
    bool wrote(const Store& store, bool ok, std::function<void()> undo) {
        // Inside a transaction across stores the writer is the shared connection, so the error
        // words come from where the statement actually ran.
        if (!ok) failed(store.writer);
        if (!transaction) return ok;
        if (!ok) {
            transaction->failed = true;
        } else {
            // An undo step is kept only on success, because a failed write leaves memory
            // untouched.
            transaction->undo.push_back(std::move(undo));
        }
        return ok;
    }

    bool append(Store& store, const std::vector<Text>& texts) {
        std::vector<Text> fitted = fitTexts(texts, store.fields);
        sqlite3_stmt* insert = store.writers.insert.get();
        const bool ok = bindTexts(insert, fitted) && sqlite::run(insert);
        sqlite::reset(insert);
        Store* target = &store;
        if (!wrote(store, ok, [target] { target->rows.pop_back(); })) return false;
        // The row id is read from the connection that ran the insert, and the position moves to
        // the new record.
        store.rows.push_back({sqlite::lastInsertRowid(store.writer), std::move(fitted), false});
        store.position = store.rows.size() - 1;
        return true;
    }

    // The id below the smallest keeps the records in their order by id.
    bool prepend(Store& store, const std::vector<Text>& texts) {
        std::vector<Text> fitted = fitTexts(texts, store.fields);
        // With a front id of 5 the new record gets id 4; an empty store starts at 1.
        const std::int64_t id = store.rows.empty() ? 1 : store.rows.front().id - 1;
        sqlite3_stmt* insertAt = store.writers.insertAt.get();
        const bool ok = sqlite::bindInt(insertAt, 1, id) && bindTexts(insertAt, fitted, 2) && sqlite::run(insertAt);
        sqlite::reset(insertAt);
        Store* target = &store;
        if (!wrote(store, ok, [target] {
                target->rows.pop_front();
                for (std::size_t& index : target->marked) --index;
            })) {
            return false;
        }
        store.rows.push_front({id, std::move(fitted), false});
        // Every marked index shifts by one, since the new row now sits at index 0 in front of
        // them.
        for (std::size_t& index : store.marked) ++index;
        store.position = 0;
        return true;
    }

    // The record keeps its row id and so its place in the queue.
    bool rewriteCurrent(Store& store, const std::vector<Text>& texts) {
        Row& row = store.rows[store.position];
        std::vector<Text> fitted = fitTexts(texts, store.fields);
        // The update takes one parameter per field and then the id: with three fields the id is
        // parameter 4.
        const int idParameter = static_cast<int>(fitted.size() + 1);
        sqlite3_stmt* update = store.writers.update.get();
        const bool ok = bindTexts(update, fitted) && sqlite::bindInt(update, idParameter, row.id) &&
                        sqlite::run(update) && sqlite::changes(store.writer) == 1;
        sqlite::reset(update);
        Store* target = &store;
        const std::size_t index = store.position;
        // The old fields are kept in a shared pointer so that the copyable undo closure can hand
        // them back.
        auto before = std::make_shared<std::vector<Text>>(row.fields);
        if (!wrote(store, ok, [target, index, before] { target->rows[index].fields = std::move(*before); })) {
            return false;
        }
        row.fields = std::move(fitted);
        return true;
    }

    bool markCurrent(Store& store) {
        Row& row = store.rows[store.position];
        // Marking twice writes nothing and pushes no second index into marked.
        if (row.deleted) return true;
        sqlite3_stmt* deleteRow = store.writers.deleteRow.get();
        const bool ok = sqlite::bindInt(deleteRow, 1, row.id) && sqlite::run(deleteRow);
        sqlite::reset(deleteRow);
        const std::size_t index = store.position;
        Store* target = &store;
        if (!wrote(store, ok, [target, index] {
                target->rows[index].deleted = false;
                // pop_back is correct because undo steps run in reverse order, so this push is
                // still the last one in marked.
                target->marked.pop_back();
            })) {
            return false;
        }
        row.deleted = true;
        store.marked.push_back(store.position);
        return true;
    }

    // Erasing the marked rows one by one keeps taking the first card cheap on
    // a long stock: a deque erases at its front in constant time.
    void purge(Store& store) {
        // The file rows were already deleted by markCurrent, so purging only changes memory; wrote
        // is called with success purely to keep the undo step.
        std::vector<std::size_t> indexes = store.marked;
        std::sort(indexes.begin(), indexes.end());
        auto erased = std::make_shared<std::vector<std::pair<std::size_t, Row>>>();
        // Erasing from the highest index down keeps the lower indexes valid: with marked {2, 0},
        // index 2 goes first and then index 0.
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
            erased->emplace_back(*it, std::move(store.rows[*it]));
            store.rows.erase(store.rows.begin() + static_cast<std::ptrdiff_t>(*it));
        }
        Store* target = &store;
        auto marked = std::make_shared<std::vector<std::size_t>>(std::move(store.marked));
        wrote(store, true, [target, erased, marked] {
            // Reinserting in reverse erase order, which is ascending, puts each row back at its
            // old index.
            for (auto it = erased->rbegin(); it != erased->rend(); ++it) {
                target->rows.insert(target->rows.begin() + static_cast<std::ptrdiff_t>(it->first),
                                    std::move(it->second));
            }
            target->marked = std::move(*marked);
        });
        store.marked.clear();
        store.position = 0;
    }

    bool clear(Store& store) {
        // A failed delete leaves rows and marked untouched; on success the old contents are
        // swapped into saved so that undo can restore them.
        const bool ok = sqlite::run(store.writers.deleteAll.get());
        auto saved = std::make_shared<std::pair<std::deque<Row>, std::vector<std::size_t>>>();
        Store* target = &store;
        if (!wrote(store, ok, [target, saved] {
                target->rows = std::move(saved->first);
                target->marked = std::move(saved->second);
            })) {
            return false;
        }
        saved->first.swap(store.rows);
        saved->second.swap(store.marked);
        store.position = 0;
        return true;
    }

    // One transaction on the connection of the first of `inside`, with the
    // other stores attached to it and their writers moved there for the
    // while, and another file attached for `alongside` when one is named.
    bool runTransaction(const std::vector<Store*>& inside, const std::function<bool()>& body,
                        const Text& otherPath = {}, const AttachedWork& alongside = {}) {
        // Transactions do not nest: while one is open, another call fails at once.
        if (inside.empty() || transaction) return false;
        sqlite3* db = inside.front()->db.get();
        std::vector<std::string> attached;
        std::vector<Writers> own;  // the writers of the other stores, meanwhile
        const auto attach = [&](const Text& path, const std::string& schema) {
            const bool ok = attachFile(db, path, schema);
            if (ok) attached.push_back(schema);
            return ok && store_file::useRollbackJournal(db, schema);
        };
        bool ok = true;
        for (std::size_t k = 1; ok && k < inside.size(); ++k) {
            Store& store = *inside[k];
            // Index 0 is the connection's own "main", so the attached stores are named store1,
            // store2, and so on.
            const std::string schema = "store" + std::to_string(k);
            std::optional<Writers> moved =
                attach(store.path, schema) ? Writers::prepare(db, store.fields.size(), schema) : std::nullopt;
            ok = moved.has_value();
            if (ok) {
                // The store's own writers are parked in own, and its writer pointer moves to the
                // shared connection so that its writes join this transaction.
                own.push_back(std::exchange(store.writers, std::move(*moved)));
                store.writer = db;
            }
        }
        const std::string schema = "alongside";
        // IMMEDIATE takes the write lock at BEGIN, so a busy file fails here, before the body has
        // changed any memory.
        ok = ok && (otherPath.empty() || attach(otherPath, schema)) && sqlite::exec(db, "BEGIN IMMEDIATE");
        if (!ok) failed(db);
        if (ok) {
            transaction = Transaction{inside, current, {}, false, {}};
            for (Store* store : inside) transaction->positionsBefore.push_back(store->position);
            // A body that returns true still fails when any of its writes failed.
            const bool written = body() && !transaction->failed;
            // The attached work runs on the same connection before COMMIT, so its changes commit
            // or roll back together with the stores' changes.
            ok = written && (otherPath.empty() || alongside(db, schema)) && sqlite::exec(db, "COMMIT");
            // When the body itself failed, lastError keeps whatever its failed write left rather
            // than being overwritten here.
            if (written && !ok) failed(db);
            // SQLite may already have rolled back after an error, so ROLLBACK is sent only while a
            // transaction is still open.
            if (!ok && sqlite::inTransaction(db)) sqlite::exec(db, "ROLLBACK");
            if (!ok) {
                // Undo runs newest first, so each step finds memory as its own write left it.
                for (auto it = transaction->undo.rbegin(); it != transaction->undo.rend(); ++it) (*it)();
                current = transaction->currentBefore;
                for (std::size_t k = 0; k < inside.size(); ++k) inside[k]->position = transaction->positionsBefore[k];
            }
            transaction.reset();
        }
        // Each store gets its own writers back before its file is let go.
        for (std::size_t k = 0; k < own.size(); ++k) {
            inside[k + 1]->writers = std::move(own[k]);
            inside[k + 1]->writer = inside[k + 1]->db.get();
        }
        // Only the schemas that actually attached are detached, including when BEGIN was never
        // reached.
        for (const std::string& name : attached) detach(db, name);
        return ok;
    }

    static void detach(sqlite3* db, const std::string& schema) {
        const std::string sql = "DETACH DATABASE " + schema;
        sqlite::exec(db, sql.c_str());
    }

    // Attaches an existing file only: a missing one must not be created
    // empty behind the caller's back.
    static bool attachFile(sqlite3* db, const Text& path, const std::string& schema) {
        // The schema name is always built here ("storeN" or "alongside"); only the path goes in as
        // a bound parameter.
        sqlite::Statement statement = sqlite::prepare(db, "ATTACH DATABASE ? AS " + schema);
        const std::optional<std::string> fsPath = text::toUtf8(path);
        std::error_code error;
        // The error_code overload does not throw, so an unreadable or missing path simply fails
        // the attach.
        return statement && fsPath && std::filesystem::is_regular_file(*fsPath, error) &&
               sqlite::bindBlob(statement.get(), 1, *fsPath) && sqlite::run(statement.get());
    }
};

RecordDatabase::RecordDatabase() : impl_(std::make_unique<Impl>()) {}
RecordDatabase::~RecordDatabase() = default;

bool RecordDatabase::createStore(const Text& path, const std::vector<FieldSpec>& fields) {
    const std::optional<std::string> fsPath = text::toUtf8(path);
    if (!fsPath || fsPath->empty() || impl_->findOpen(path) != nullptr) return false;
    return store_file::create(*fsPath, fields);
}

bool RecordDatabase::openStore(const Text& path) {
    const std::optional<std::string> fsPath = text::toUtf8(path);
    // The case-insensitive check keeps two open stores from having paths that differ only in
    // letter case.
    if (!fsPath || fsPath->empty() || impl_->findOpen(path) != nullptr) return false;
    std::optional<store_file::Contents> contents = store_file::load(*fsPath);
    if (!contents) return false;
    auto store = std::make_unique<Store>();
    std::optional<Writers> writers = Writers::prepare(contents->db.get(), contents->fields.size(), "main");
    if (!writers) return false;
    store->writers = std::move(*writers);
    store->writer = contents->db.get();
    store->path = path;
    store->alias = aliasOf(path);
    store->fields = std::move(contents->fields);
    store->db = std::move(contents->db);
    store->rows = std::move(contents->rows);
    impl_->stores.push_back(std::move(store));
    // A newly opened store becomes current, with its position at 0.
    impl_->current = impl_->stores.back().get();
    return true;
}

// On failure the current store stays as it was.
bool RecordDatabase::selectStore(const Text& aliasOrPath) {
    Store* store = impl_->lookUp(aliasOrPath);
    if (store == nullptr) return false;
    impl_->current = store;
    return true;
}

void RecordDatabase::goFirst() {
    if (impl_->current != nullptr) impl_->current->position = 0;
}

std::size_t RecordDatabase::recordCount() const { return impl_->current == nullptr ? 0 : impl_->current->rows.size(); }

Text RecordDatabase::readField(std::size_t n) const {
    const Store* store = impl_->current;
    // Field numbers count from 1. A number out of range, or a position at the end, gives empty
    // text; a marked row still reads until it is purged.
    if (store == nullptr || store->atEnd() || n < 1 || n > store->fields.size()) return {};
    return store->rows[store->position].fields[n - 1];
}

bool RecordDatabase::skipRecord() {
    Store* store = impl_->current;
    if (store == nullptr || store->atEnd()) return false;
    ++store->position;
    return true;
}

// The scan starts at the current position, not at the first record, and on no match the position
// goes back to where it started.
bool RecordDatabase::findRecord(const std::function<bool()>& predicate) {
    Store* store = impl_->current;
    if (store == nullptr || store->atEnd()) return false;
    const std::size_t start = store->position;
    for (std::size_t i = start; i < store->rows.size(); ++i) {
        store->position = i;
        if (predicate()) return true;
    }
    store->position = start;
    return false;
}

bool RecordDatabase::addRecord(const std::vector<Text>& texts) {
    Store* store = impl_->current;
    return impl_->mayWrite(store) && impl_->append(*store, texts);
}

bool RecordDatabase::prependRecord(const std::vector<Text>& texts) {
    Store* store = impl_->current;
    return impl_->mayWrite(store) && impl_->prepend(*store, texts);
}

bool RecordDatabase::updateRecord(const std::vector<Text>& texts) {
    Store* store = impl_->current;
    // Refused at the end or on a marked row, so a deleted record is never rewritten.
    return impl_->mayWrite(store) && !store->atEnd() && !store->rows[store->position].deleted &&
           impl_->rewriteCurrent(*store, texts);
}

bool RecordDatabase::deleteRecord() {
    Store* store = impl_->current;
    return impl_->mayWrite(store) && !store->atEnd() && impl_->markCurrent(*store);
}

bool RecordDatabase::purgeDeleted() {
    Store* store = impl_->current;
    if (!impl_->mayWrite(store)) return false;
    impl_->purge(*store);
    return true;
}

bool RecordDatabase::clearStore() {
    Store* store = impl_->current;
    return impl_->mayWrite(store) && impl_->clear(*store);
}

// The transaction covers the current store alone.
bool RecordDatabase::inTransaction(const std::function<bool()>& body) {
    return impl_->current != nullptr && impl_->runTransaction({impl_->current}, body);
}

bool RecordDatabase::inTransactionWith(const Text& otherPath, const AttachedWork& alongside,
                                       const std::function<bool()>& body) {
    return !otherPath.empty() && alongside && impl_->current != nullptr &&
           impl_->runTransaction({impl_->current}, body, otherPath, alongside);
}

bool RecordDatabase::inTransactionAcross(const std::vector<Text>& storePaths, const Text& otherPath,
                                         const AttachedWork& alongside, const std::function<bool()>& body) {
    std::vector<Store*> inside;
    for (const Text& path : storePaths) {
        Store* store = impl_->findExact(path);
        // One unknown path or one store named twice fails the whole call before anything is
        // attached.
        if (store == nullptr || std::find(inside.begin(), inside.end(), store) != inside.end()) return false;
        inside.push_back(store);
    }
    // SQLite attaches at most ten files to one connection.
    if (inside.size() > kMaxStoresInTransaction || otherPath.empty() || !alongside) return false;
    return impl_->runTransaction(inside, body, otherPath, alongside);
}

bool RecordDatabase::closeStore(const Text& path) {
    Store* store = impl_->findOpen(path);
    // Refused while a transaction is open, because that transaction may hold the store. The match
    // ignores case, which is why exact_store::close selects the exact path first.
    if (store == nullptr || impl_->transaction) return false;
    if (impl_->current == store) impl_->current = nullptr;
    // Destroys the store, and with it its connection, writers and rows.
    std::erase_if(impl_->stores, [store](const auto& open) { return open.get() == store; });
    return true;
}

std::string RecordDatabase::lastError() const { return impl_->lastError; }

Text RecordDatabase::currentPath() const { return impl_->current == nullptr ? Text{} : impl_->current->path; }

Text RecordDatabase::currentAlias() const { return impl_->current == nullptr ? Text{} : impl_->current->alias; }

std::size_t RecordDatabase::position() const { return impl_->current == nullptr ? 0 : impl_->current->position; }

// One character field of 512 bytes.
std::vector<FieldSpec> catalogueFields() { return {{text::narrow("商品名称"), FieldSpec::Type::Characters, 512}}; }

// Three character fields, each kCardTextBytes long.
std::vector<FieldSpec> cardFields() {
    return {{text::narrow("卡号"), FieldSpec::Type::Characters, kCardTextBytes},
            {text::narrow("密码"), FieldSpec::Type::Characters, kCardTextBytes},
            {text::narrow("时间"), FieldSpec::Type::Characters, kCardTextBytes}};
}

}  // namespace zenvik
