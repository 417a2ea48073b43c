#include "store/delivery_ledger.h"

#include "platform/private_files.h"
#include "store/sqlite_handle.h"
#include "store/store_file.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <set>
#include <system_error>

namespace zenvik {

namespace {

constexpr std::int64_t kApplicationId = 0x5A4E564C;  // "ZNVL"
// Version 2 added last_status, version 3 card_index, card_count and
// pending_reason, version 4 replaces and replaced_at.
constexpr std::int64_t kFormatVersion = 4;

const char* const kCreateSql =
    "CREATE TABLE entries("
    " id INTEGER PRIMARY KEY,"
    " order_number BLOB NOT NULL, consign_id BLOB NOT NULL, product BLOB NOT NULL, buyer BLOB NOT NULL,"
    " card_number BLOB NOT NULL, card_password BLOB NOT NULL, card_time BLOB NOT NULL,"
    " state INTEGER NOT NULL,"
    " reserved_at INTEGER NOT NULL DEFAULT 0, reported_at INTEGER NOT NULL DEFAULT 0,"
    " consigned_at INTEGER NOT NULL DEFAULT 0, settled_at INTEGER NOT NULL DEFAULT 0,"
    " attempts INTEGER NOT NULL DEFAULT 0, consign_cycles INTEGER NOT NULL DEFAULT 0,"
    " unconfirmed INTEGER NOT NULL DEFAULT 0, left_list INTEGER NOT NULL DEFAULT 0,"
    " last_status INTEGER NOT NULL DEFAULT 0,"
    " card_index INTEGER NOT NULL DEFAULT 1, card_count INTEGER NOT NULL DEFAULT 1,"
    " pending_reason INTEGER NOT NULL DEFAULT 0,"
    " replaces INTEGER NOT NULL DEFAULT 0, replaced_at INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX entries_by_order ON entries(order_number);"
    "CREATE INDEX entries_open ON entries(state) WHERE state IN (0, 1, 5);"
    "CREATE INDEX entries_replacing ON entries(replaces) WHERE replaces <> 0;";

const char* const kColumns =
    "id, order_number, consign_id, product, buyer, card_number, card_password, card_time, state, "
    "reserved_at, reported_at, consigned_at, settled_at, attempts, consign_cycles, unconfirmed, left_list, "
    "last_status, card_index, card_count, pending_reason, replaces, replaced_at";

// What takes a ledger of one version to the next, by the version it starts from.
const char* const kMigrations[] = {
    nullptr,
    "ALTER TABLE entries ADD COLUMN last_status INTEGER NOT NULL DEFAULT 0;",
    "ALTER TABLE entries ADD COLUMN card_index INTEGER NOT NULL DEFAULT 1;"
    "ALTER TABLE entries ADD COLUMN card_count INTEGER NOT NULL DEFAULT 1;"
    "ALTER TABLE entries ADD COLUMN pending_reason INTEGER NOT NULL DEFAULT 0;"
    "DROP INDEX entries_open;"
    "CREATE INDEX entries_open ON entries(state) WHERE state IN (0, 1, 5);",
    "ALTER TABLE entries ADD COLUMN replaces INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE entries ADD COLUMN replaced_at INTEGER NOT NULL DEFAULT 0;"
    "CREATE INDEX entries_replacing ON entries(replaces) WHERE replaces <> 0;",
};
static_assert(std::size(kMigrations) == kFormatVersion);

std::string selectSql(const std::string& where) { return std::string("SELECT ") + kColumns + " FROM entries " + where; }

LedgerEntry entryAt(sqlite3_stmt* statement) {
    LedgerEntry entry;
    int column = 0;
    entry.id = sqlite::columnInt(statement, column++);
    for (Text* text : {&entry.orderNumber, &entry.consignId, &entry.product, &entry.buyer, &entry.card.number,
                       &entry.card.password, &entry.card.time}) {
        *text = sqlite::columnBlob(statement, column++);
    }
    entry.state = static_cast<LedgerState>(sqlite::columnInt(statement, column++));
    for (std::int64_t* at : {&entry.reservedAt, &entry.reportedAt, &entry.consignedAt, &entry.settledAt}) {
        *at = sqlite::columnInt(statement, column++);
    }
    entry.attempts = static_cast<int>(sqlite::columnInt(statement, column++));
    entry.consignCycles = static_cast<int>(sqlite::columnInt(statement, column++));
    entry.unconfirmed = sqlite::columnInt(statement, column++) != 0;
    entry.leftList = sqlite::columnInt(statement, column++) != 0;
    entry.lastStatus = static_cast<int>(sqlite::columnInt(statement, column++));
    entry.cardIndex = static_cast<int>(sqlite::columnInt(statement, column++));
    entry.cardCount = static_cast<int>(sqlite::columnInt(statement, column++));
    entry.pendingReason = static_cast<PendingReason>(sqlite::columnInt(statement, column++));
    entry.replaces = sqlite::columnInt(statement, column++);
    entry.replacedAt = sqlite::columnInt(statement, column++);
    return entry;
}

// Every row the statement gives; nothing when a step fails half-way, so
// that no caller takes part of the rows for all of them.
std::optional<std::vector<LedgerEntry>> readRows(sqlite3_stmt* statement, std::size_t expected = 0) {
    std::vector<LedgerEntry> entries;
    entries.reserve(expected);
    sqlite::Step step = sqlite::Step::Done;
    while ((step = sqlite::step(statement)) == sqlite::Step::Row) entries.push_back(entryAt(statement));
    sqlite::reset(statement);
    if (step == sqlite::Step::Error) return std::nullopt;
    return entries;
}

std::vector<LedgerEntry> allRows(sqlite3_stmt* statement, std::size_t expected = 0) {
    return readRows(statement, expected).value_or(std::vector<LedgerEntry>{});
}

// Runs SQL with bound values; false when it does not compile or fails.
bool runBound(sqlite3* db, const std::string& sql, const std::vector<std::int64_t>& numbers) {
    sqlite::Statement statement = sqlite::prepare(db, sql);
    if (!statement) return false;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        if (!sqlite::bindInt(statement.get(), static_cast<int>(k + 1), numbers[k])) return false;
    }
    return sqlite::run(statement.get()) && sqlite::changes(db) > 0;
}

// The order numbers of the older record of delivered orders, with nothing
// when there is no such record.
std::vector<Text> formerOrders(const Text& formerPath) {
    std::vector<Text> orders;
    const std::optional<std::string> utf8 = text::toUtf8(formerPath);
    if (!utf8) return orders;
    std::optional<store_file::Contents> former = store_file::load(*utf8);
    if (!former) return orders;
    for (const store_file::Row& row : former->rows) {
        if (!row.fields.empty() && !row.fields[0].empty()) orders.push_back(row.fields[0]);
    }
    return orders;
}

// The card that the replacement entry `id` replaces is marked replaced;
// nothing to do for an entry that replaces none.
bool markReplaced(sqlite3* db, const std::string& schema, std::int64_t id, std::int64_t now) {
    sqlite::Statement update =
        sqlite::prepare(db, "UPDATE " + schema + ".entries SET replaced_at = ?1 WHERE id = (SELECT replaces FROM " +
                                schema + ".entries WHERE id = ?2) AND replaced_at = 0");
    return update && sqlite::bindInt(update.get(), 1, now) && sqlite::bindInt(update.get(), 2, id) &&
           sqlite::run(update.get());
}

bool writeNewLedger(sqlite3* db, const std::vector<Text>& orders, std::int64_t now) {
    const std::string header = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                               "; PRAGMA user_version = " + std::to_string(kFormatVersion) + ";";
    if (!store_file::useRollbackJournal(db, "main") || !sqlite::exec(db, header.c_str()) ||
        !sqlite::exec(db, "BEGIN")) {
        return false;
    }
    bool ok = sqlite::exec(db, kCreateSql);
    sqlite::Statement insert =
        ok ? sqlite::prepare(db,
                             "INSERT INTO entries(order_number, consign_id, product, buyer, card_number, "
                             "card_password, card_time, state, reported_at) VALUES(?, '', '', '', '', '', '', 1, ?)")
           : sqlite::Statement{};
    ok = ok && insert != nullptr;
    for (std::size_t k = 0; ok && k < orders.size(); ++k) {
        ok = sqlite::bindBlob(insert.get(), 1, orders[k]) && sqlite::bindInt(insert.get(), 2, now) &&
             sqlite::run(insert.get());
    }
    insert.reset();
    return sqlite::exec(db, ok ? "COMMIT" : "ROLLBACK") && ok;
}

void syncDirectoryOf(const std::string& path) {
    const std::string directory = std::filesystem::path(path).parent_path().string();
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes the new ledger beside its path and renames it into place, so a
// ledger file is always whole; readable by its owner only.
bool createLedger(const std::string& utf8Path, const std::vector<Text>& orders, std::int64_t now) {
    std::string temporary = utf8Path + ".new-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    ::close(fd);
    bool ok = false;
    if (sqlite::Connection db = sqlite::openExisting(temporary)) ok = writeNewLedger(db.get(), orders, now);
    ok = ok && std::rename(temporary.c_str(), utf8Path.c_str()) == 0;
    if (ok) {
        syncDirectoryOf(utf8Path);
    } else {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        std::filesystem::remove(temporary + "-journal", ignored);
    }
    return ok;
}

// A copy of the ledger as it is, readable by its owner only, beside it:
// "ledger.db.v1-<seconds>.bak".
std::string backupPath(const std::string& utf8Path, std::int64_t version) {
    return utf8Path + ".v" + std::to_string(version) + "-" + std::to_string(std::time(nullptr)) + ".bak";
}

bool backUp(sqlite3* db, const std::string& copy) {
    const int fd = private_files::createFile(copy);
    if (fd < 0) return false;
    ::close(fd);
    // The file name goes as text: SQLite takes no blob for it.
    sqlite::Statement vacuum = sqlite::prepare(db, "VACUUM INTO ?");
    const bool ok = vacuum &&
                    sqlite3_bind_text(vacuum.get(), 1, copy.c_str(), static_cast<int>(copy.size()), SQLITE_TRANSIENT) ==
                        SQLITE_OK &&
                    sqlite::run(vacuum.get());
    std::error_code ignored;
    if (!ok) std::filesystem::remove(copy, ignored);
    return ok;
}

// Takes a ledger of an older version to this one, in one transaction.
// Empty when done, else SQLite's words for the failure.
std::string migrate(sqlite3* db, std::int64_t from) {
    if (!sqlite::exec(db, "BEGIN IMMEDIATE")) return sqlite3_errmsg(db);
    bool ok = true;
    for (std::int64_t version = from; ok && version < kFormatVersion; ++version) {
        ok = sqlite::exec(db, kMigrations[version]);
    }
    const std::string raise = "PRAGMA user_version = " + std::to_string(kFormatVersion);
    ok = ok && sqlite::exec(db, raise.c_str()) && sqlite::exec(db, "COMMIT");
    if (ok) return {};
    std::string failure = sqlite3_errmsg(db);
    if (sqlite::inTransaction(db)) sqlite::exec(db, "ROLLBACK");
    return failure;
}

}  // namespace

struct DeliveryLedger::Impl {
    sqlite::Connection db;
    sqlite::Statement byOrder;
    sqlite::Statement allOfOrder;
    sqlite::Statement byId;
    sqlite::Statement open;  // reserved, reported and pending entries of the delivery
    sqlite::Statement replacing;

    // A replacement belongs to the seller, not to the delivery: none of the
    // delivery's reads of an order or of open entries gives one.
    bool prepare() {
        byOrder = sqlite::prepare(
            db.get(),
            selectSql("WHERE order_number = ? AND state IN (0, 1, 2, 4) AND replaces = 0 ORDER BY id DESC LIMIT 1"),
            true);
        allOfOrder = sqlite::prepare(
            db.get(), selectSql("WHERE order_number = ? AND state < 5 AND replaces = 0 ORDER BY id"), true);
        byId = sqlite::prepare(db.get(), selectSql("WHERE id = ?"), true);
        open = sqlite::prepare(db.get(), selectSql("WHERE state IN (0, 1, 5) AND replaces = 0 ORDER BY id"), true);
        replacing = sqlite::prepare(
            db.get(), selectSql("WHERE replaces = ? AND state IN (0, 1, 2, 4) ORDER BY id DESC LIMIT 1"), true);
        return byOrder && allOfOrder && byId && open && replacing;
    }

    std::optional<LedgerEntry> one(sqlite3_stmt* statement) const {
        std::optional<LedgerEntry> found;
        if (sqlite::step(statement) == sqlite::Step::Row) found = entryAt(statement);
        sqlite::reset(statement);
        return found;
    }

    // Runs changes as one transaction; SQLite's words for a failure are
    // kept before the rollback has its say.
    bool transaction(const std::function<bool()>& changes) {
        sqlite3* raw = db.get();
        bool ok = sqlite::exec(raw, "BEGIN IMMEDIATE");
        ok = ok && changes() && sqlite::exec(raw, "COMMIT");
        if (ok) return true;
        failure = sqlite3_errmsg(raw);
        if (sqlite::inTransaction(raw)) sqlite::exec(raw, "ROLLBACK");
        return false;
    }

    std::string failure;
};

DeliveryLedger::DeliveryLedger() : impl_(std::make_unique<Impl>()) {}
DeliveryLedger::~DeliveryLedger() = default;

LedgerOpening DeliveryLedger::open(const Text& path, const Text& formerPath) {
    impl_ = std::make_unique<Impl>();
    path_.clear();
    using Outcome = LedgerOpening::Outcome;
    const std::optional<std::string> utf8 = text::toUtf8(path);
    if (!utf8 || utf8->empty()) return {Outcome::Failed, "the path cannot be named on the file system"};
    std::error_code error;
    if (!std::filesystem::exists(*utf8, error)) {
        if (error || !createLedger(*utf8, formerOrders(formerPath), static_cast<std::int64_t>(std::time(nullptr)))) {
            return {Outcome::Failed, "no ledger can be made there"};
        }
    }
    impl_->db = sqlite::openExisting(*utf8);
    sqlite3* db = impl_->db.get();
    const bool ledger = db && sqlite::queryInt(db, "PRAGMA application_id") == kApplicationId;
    const std::optional<std::int64_t> version = ledger ? sqlite::queryInt(db, "PRAGMA user_version") : std::nullopt;
    const auto failed = [this](Outcome outcome, std::string words) {
        impl_ = std::make_unique<Impl>();
        return LedgerOpening{outcome, std::move(words)};
    };
    if (!version || *version < 1) return failed(Outcome::Failed, "the file is no ledger");
    if (*version > kFormatVersion) return failed(Outcome::TooNew, "a newer version of the program wrote it");
    if (!store_file::useRollbackJournal(db, "main")) return failed(Outcome::Failed, sqlite3_errmsg(db));
    if (*version < kFormatVersion) {
        // An older ledger is copied first, then changed in one transaction;
        // when the change fails, the ledger stays as it was and so does no copy.
        const std::string copy = backupPath(*utf8, *version);
        const bool copied = backUp(db, copy);
        const std::string failure = copied ? migrate(db, *version) : std::string();
        if (!copied || !failure.empty()) {
            const std::string words = copied ? "bringing it up to date failed: " + failure
                                             : "copying it failed: " + std::string(sqlite3_errmsg(db));
            std::error_code ignored;
            std::filesystem::remove(copy, ignored);
            return failed(Outcome::Failed, words);
        }
    }
    if (!impl_->prepare()) return failed(Outcome::Failed, sqlite3_errmsg(db));
    path_ = path;
    return {Outcome::Opened, {}};
}

bool DeliveryLedger::isOpen() const { return impl_->db != nullptr; }

std::optional<LedgerEntry> DeliveryLedger::entryFor(const Text& orderNumber) const {
    if (!isOpen() || !sqlite::bindBlob(impl_->byOrder.get(), 1, orderNumber)) return std::nullopt;
    return impl_->one(impl_->byOrder.get());
}

std::optional<std::vector<LedgerEntry>> DeliveryLedger::entriesOf(const Text& orderNumber) const {
    if (!isOpen() || !sqlite::bindBlob(impl_->allOfOrder.get(), 1, orderNumber)) return std::nullopt;
    return readRows(impl_->allOfOrder.get());
}

std::optional<LedgerEntry> DeliveryLedger::replacementOf(std::int64_t id) const {
    if (!isOpen() || !sqlite::bindInt(impl_->replacing.get(), 1, id)) return std::nullopt;
    return impl_->one(impl_->replacing.get());
}

std::optional<LedgerEntry> DeliveryLedger::entry(std::int64_t id) const {
    if (!isOpen() || !sqlite::bindInt(impl_->byId.get(), 1, id)) return std::nullopt;
    return impl_->one(impl_->byId.get());
}

std::vector<LedgerEntry> DeliveryLedger::entries() const {
    if (!isOpen()) return {};
    sqlite::Statement all = sqlite::prepare(impl_->db.get(), selectSql("ORDER BY id DESC"));
    if (!all) return {};
    // The list is made at its size at once: growing it would move every
    // entry read so far, again and again (the history reads 100 000).
    const std::optional<std::int64_t> count = sqlite::queryInt(impl_->db.get(), "SELECT count(*) FROM entries");
    return allRows(all.get(), static_cast<std::size_t>(count.value_or(0)));
}

void DeliveryLedger::forEachCard(const std::function<void(const CardRow&)>& visit) const {
    if (!isOpen()) return;
    sqlite::Statement all = sqlite::prepare(
        impl_->db.get(),
        "SELECT product, state, reported_at, settled_at, card_number, card_password, replaces FROM entries "
        "ORDER BY id");
    if (!all) return;
    while (sqlite::step(all.get()) == sqlite::Step::Row) {
        visit({sqlite::columnBytes(all.get(), 0), static_cast<LedgerState>(sqlite::columnInt(all.get(), 1)),
               sqlite::columnInt(all.get(), 2), sqlite::columnInt(all.get(), 3), sqlite::columnBytes(all.get(), 4),
               sqlite::columnBytes(all.get(), 5), sqlite::columnInt(all.get(), 6) != 0});
    }
}

RecordDatabase::AttachedWork DeliveryLedger::reserve(std::vector<LedgerEntry>* entries, std::int64_t now) const {
    return [entries, now](sqlite3* db, const std::string& schema) {
        // A replacement is written only for a card that was handed out, is
        // not replaced yet and has no other replacement waiting: so a card
        // is replaced once, whatever the seller clicks.
        const std::string table = schema + ".entries";
        sqlite::Statement insert = sqlite::prepare(
            db, "INSERT INTO " + table +
                    "(order_number, consign_id, product, buyer, card_number, card_password, card_time, "
                    "state, reserved_at, card_index, card_count, replaces) "
                    "SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8, ?9, ?10, ?11 WHERE ?11 = 0 OR ("
                    "EXISTS (SELECT 1 FROM " +
                    table +
                    " WHERE id = ?11 AND state IN (1, 2, 4) AND replaced_at = 0) AND NOT EXISTS (SELECT 1 FROM " +
                    table + " WHERE replaces = ?11 AND state = 0))");
        if (!insert) return false;
        for (LedgerEntry& entry : *entries) {
            int k = 1;
            for (const Text* text : {&entry.orderNumber, &entry.consignId, &entry.product, &entry.buyer,
                                     &entry.card.number, &entry.card.password, &entry.card.time}) {
                if (!sqlite::bindBlob(insert.get(), k++, *text)) return false;
            }
            if (!sqlite::bindInt(insert.get(), k++, now) || !sqlite::bindInt(insert.get(), k++, entry.cardIndex) ||
                !sqlite::bindInt(insert.get(), k++, entry.cardCount) ||
                !sqlite::bindInt(insert.get(), k, entry.replaces) || !sqlite::run(insert.get()) ||
                sqlite::changes(db) == 0) {
                return false;
            }
            sqlite::reset(insert.get());
            entry.id = sqlite::lastInsertRowid(db);
        }
        return true;
    };
}

RecordDatabase::AttachedWork DeliveryLedger::report(std::int64_t id, int status, std::int64_t now) const {
    return [id, status, now](sqlite3* db, const std::string& schema) {
        return runBound(db,
                        "UPDATE " + schema +
                            ".entries SET state = 1, reported_at = ?, attempts = attempts + 1, left_list = 0, "
                            "last_status = ? WHERE id = ? AND state = 0",
                        {now, status, id}) &&
               markReplaced(db, schema, id, now);
    };
}

RecordDatabase::AttachedWork DeliveryLedger::settle(std::vector<std::int64_t> ids, LedgerState state,
                                                    std::int64_t now) const {
    return [ids = std::move(ids), state, now](sqlite3* db, const std::string& schema) {
        if (state != LedgerState::Returned && state != LedgerState::SoldByHand) return false;
        // A replacement recorded as sold was handed out by the seller: the
        // card it replaces is replaced all the same.
        return std::all_of(ids.begin(), ids.end(), [&](std::int64_t id) {
            return runBound(db,
                            "UPDATE " + schema + ".entries SET state = ?, settled_at = ? WHERE id = ? AND state = 0",
                            {static_cast<std::int64_t>(state), now, id}) &&
                   (state == LedgerState::Returned || markReplaced(db, schema, id, now));
        });
    };
}

LedgerWrite DeliveryLedger::written(bool done) const {
    if (done) return {true, {}, {}};
    return {false, isOpen() ? impl_->failure : "the ledger is not open", {}};
}

LedgerWrite DeliveryLedger::countAttempt(std::int64_t id, int status) {
    return written(isOpen() && impl_->transaction([&] {
        // A try without an answer says nothing new: a refusal before it stands.
        return runBound(impl_->db.get(),
                        "UPDATE entries SET attempts = attempts + 1, "
                        "last_status = CASE WHEN ?1 = 0 THEN last_status ELSE ?1 END WHERE id = ?2",
                        {status, id});
    }));
}

std::optional<LedgerEntry> DeliveryLedger::countConsignCycle(std::int64_t id) {
    const bool counted = isOpen() && impl_->transaction([&] {
        return runBound(impl_->db.get(),
                        "UPDATE entries SET consign_cycles = consign_cycles + 1, "
                        "unconfirmed = (consign_cycles + 1 >= ?) WHERE state IN (1, 2, 4) AND replaces = 0 "
                        "AND order_number = "
                        "(SELECT order_number FROM entries WHERE id = ?)",
                        {kUnconfirmedAfterCycles, id});
    });
    if (!counted) return std::nullopt;
    return entry(id);
}

LedgerWrite DeliveryLedger::takeConsignId(std::int64_t id, const Text& consignId) {
    return written(isOpen() && impl_->transaction([&] {
        sqlite::Statement update =
            sqlite::prepare(impl_->db.get(), "UPDATE entries SET consign_id = ? WHERE id = ? AND consign_id = ''");
        return update && sqlite::bindBlob(update.get(), 1, consignId) && sqlite::bindInt(update.get(), 2, id) &&
               sqlite::run(update.get()) && sqlite::changes(impl_->db.get()) > 0;
    }));
}

std::vector<LedgerEntry> DeliveryLedger::openEntries() const {
    if (!isOpen()) return {};
    return allRows(impl_->open.get());
}

std::size_t DeliveryLedger::attentionCount() const {
    if (!isOpen()) return 0;
    const std::optional<std::int64_t> count =
        sqlite::queryInt(impl_->db.get(),
                         "SELECT count(*) FROM entries WHERE "
                         "(state = 0 AND (left_list <> 0 OR last_status <> 0 OR replaces <> 0)) "
                         "OR (state = 1 AND unconfirmed <> 0) OR state = 5");
    return static_cast<std::size_t>(count.value_or(0));
}

LedgerWrite DeliveryLedger::notePending(const LedgerEntry& order, PendingReason reason, std::int64_t now) {
    return written(isOpen() && impl_->transaction([&] {
        sqlite::Statement insert = sqlite::prepare(
            impl_->db.get(),
            "INSERT INTO entries(order_number, consign_id, product, buyer, card_number, card_password, card_time, "
            "state, reserved_at, pending_reason) SELECT ?1, ?2, ?3, ?4, '', '', '', 5, ?5, ?6 "
            "WHERE NOT EXISTS (SELECT 1 FROM entries WHERE order_number = ?1 AND state = 5)");
        return insert && sqlite::bindBlob(insert.get(), 1, order.orderNumber) &&
               sqlite::bindBlob(insert.get(), 2, order.consignId) && sqlite::bindBlob(insert.get(), 3, order.product) &&
               sqlite::bindBlob(insert.get(), 4, order.buyer) && sqlite::bindInt(insert.get(), 5, now) &&
               sqlite::bindInt(insert.get(), 6, static_cast<std::int64_t>(reason)) && sqlite::run(insert.get());
    }));
}

LedgerWrite DeliveryLedger::endPending(const Text& orderNumber, std::int64_t now) {
    return written(isOpen() && impl_->transaction([&] {
        sqlite::Statement update = sqlite::prepare(
            impl_->db.get(), "UPDATE entries SET state = 6, settled_at = ? WHERE order_number = ? AND state = 5");
        return update && sqlite::bindInt(update.get(), 1, now) && sqlite::bindBlob(update.get(), 2, orderNumber) &&
               sqlite::run(update.get());
    }));
}

LedgerWrite DeliveryLedger::confirm(const std::vector<Text>& listedOrders, const std::vector<Text>& goneOrders,
                                    std::int64_t now) {
    if (!isOpen()) return written(false);
    const std::set<Text> listed(listedOrders.begin(), listedOrders.end());
    const std::set<Text> gone(goneOrders.begin(), goneOrders.end());
    std::vector<LedgerEntry> changed;
    for (LedgerEntry entry : openEntries()) {
        const bool isListed = listed.contains(entry.orderNumber);
        const bool isGone = !isListed && gone.contains(entry.orderNumber);
        if (entry.state == LedgerState::Reported && isGone) {
            entry.state = LedgerState::Consigned;
            entry.consignedAt = now;
        } else if (entry.state == LedgerState::Pending && isGone) {
            entry.state = LedgerState::Handled;
            entry.settledAt = now;
        } else if (entry.state == LedgerState::Reserved && !entry.leftList && isGone) {
            entry.leftList = true;
        } else if (entry.state == LedgerState::Reserved && entry.leftList && isListed) {
            entry.leftList = false;
        } else {
            continue;
        }
        changed.push_back(std::move(entry));
    }
    if (changed.empty()) return written(true);
    LedgerWrite result = written(impl_->transaction([&] {
        for (const LedgerEntry& entry : changed) {
            bool done = false;
            if (entry.state == LedgerState::Consigned) {
                done = runBound(impl_->db.get(), "UPDATE entries SET state = 2, consigned_at = ? WHERE id = ?",
                                {now, entry.id});
            } else if (entry.state == LedgerState::Handled) {
                done = runBound(impl_->db.get(), "UPDATE entries SET state = 6, settled_at = ? WHERE id = ?",
                                {now, entry.id});
            } else {
                done = runBound(impl_->db.get(), "UPDATE entries SET left_list = ? WHERE id = ?",
                                {entry.leftList ? 1 : 0, entry.id});
            }
            if (!done) return false;
        }
        return true;
    }));
    if (result) result.changed = std::move(changed);
    return result;
}

}  // namespace zenvik
