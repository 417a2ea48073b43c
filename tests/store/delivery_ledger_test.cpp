// The delivery ledger on its own: entries, their states and the upgrade from
// the older record of delivered orders. The moves of cards together with
// the ledger are tested with the card stores.

#include "store/delivery_ledger.h"

#include "sqlite_file.h"
#include "store_test_support.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <filesystem>

namespace zenvik::test {
namespace {

class Ledger : public StoreTest {
protected:
    Ledger() { EXPECT_TRUE(ledger.open(ledgerPath(), path("delivered.edb"))); }

    Text ledgerPath() const { return path("ledger.db"); }

    // A reserved entry for the order, written the way a delivery writes it:
    // inside a transaction of a store (here an empty one).
    std::int64_t reserve(const Text& order, const Text& card = "C1") {
        if (store.empty()) store = makeStore("s.edb");
        db.selectStore(store);
        LedgerEntry entry;
        entry.orderNumber = order;
        entry.consignId = "9" + order;
        entry.product = "P";
        entry.buyer = "buyer";
        entry.card = {card, "pw-" + card, "t"};
        std::vector<LedgerEntry> entries{entry};
        EXPECT_TRUE(db.inTransactionWith(ledgerPath(), ledger.reserve(&entries, 100), [] { return true; }));
        return entries.front().id;
    }

    // The work in a store's transaction, on this ledger or another one.
    bool run(const RecordDatabase::AttachedWork& work, const DeliveryLedger* on = nullptr) {
        if (store.empty()) store = makeStore("s.edb");
        db.selectStore(store);
        return db.inTransactionWith(on ? on->path() : ledgerPath(), work, [] { return true; });
    }

    // A replacement for the entry's card, reserved; its id, or 0 when the
    // ledger refused it.
    std::int64_t replace(std::int64_t id, const Text& card) {
        LedgerEntry replacement = *ledger.entry(id);
        replacement.replaces = id;
        replacement.card = {card, "pw-" + card, "t"};
        std::vector<LedgerEntry> entries{replacement};
        return run(ledger.reserve(&entries, 500)) ? entries.front().id : 0;
    }

    DeliveryLedger ledger;
    Text store;
};

TEST_F(Ledger, AReservedEntryHoldsTheWholeRoadOfItsCard) {
    const std::int64_t id = reserve("1001");
    std::optional<LedgerEntry> entry = ledger.entryFor("1001");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->id, id);
    EXPECT_EQ(entry->state, LedgerState::Reserved);
    EXPECT_EQ(entry->consignId, "91001");
    EXPECT_EQ(entry->card, (Card{"C1", "pw-C1", "t"}));
    EXPECT_EQ(entry->reservedAt, 100);

    EXPECT_TRUE(ledger.countAttempt(id, 0));
    EXPECT_TRUE(run(ledger.report(id, 200, 200)));
    entry = ledger.entry(id);
    EXPECT_EQ(entry->state, LedgerState::Reported);
    EXPECT_EQ(entry->reportedAt, 200);
    EXPECT_EQ(entry->attempts, 2);
    // Reporting twice is no change: the work fails and its transaction with it.
    EXPECT_FALSE(run(ledger.report(id, 200, 300)));
    EXPECT_EQ(ledger.entry(id)->reportedAt, 200);
    EXPECT_FALSE(ledger.entryFor("1002"));
}

TEST_F(Ledger, OnlyAReservedEntryIsSettledByTheSeller) {
    const std::int64_t returned = reserve("1001", "A");
    const std::int64_t sold = reserve("1002", "B");
    const std::int64_t reported = reserve("1003", "C");
    ASSERT_TRUE(run(ledger.report(reported, 200, 150)));
    EXPECT_TRUE(run(ledger.settle({returned}, LedgerState::Returned, 200)));
    EXPECT_TRUE(run(ledger.settle({sold}, LedgerState::SoldByHand, 210)));
    EXPECT_FALSE(run(ledger.settle({reported}, LedgerState::Returned, 220)));
    EXPECT_FALSE(run(ledger.settle({sold}, LedgerState::Returned, 230)));
    EXPECT_EQ(ledger.entry(returned)->state, LedgerState::Returned);
    EXPECT_EQ(ledger.entry(sold)->settledAt, 210);
    // A returned card no longer belongs to its order; a new entry may.
    EXPECT_FALSE(ledger.entryFor("1001"));
    const std::int64_t again = reserve("1001", "D");
    EXPECT_EQ(ledger.entryFor("1001")->id, again);
    EXPECT_EQ(ledger.entries().size(), 4u);
    EXPECT_EQ(ledger.entries().front().id, again);  // newest first
}

TEST_F(Ledger, OrdersGoneFromTheListAreConfirmedOrWaitForTheSeller) {
    const std::int64_t reported = reserve("1001", "A");
    const std::int64_t stillListed = reserve("1002", "B");
    const std::int64_t reserved = reserve("1003", "C");
    ASSERT_TRUE(run(ledger.report(reported, 200, 150)));
    ASSERT_TRUE(run(ledger.report(stillListed, 200, 150)));

    // Missing from the list is not yet gone: nothing changes.
    EXPECT_TRUE(ledger.confirm({"1002"}, {}, 450).changed.empty());
    EXPECT_EQ(ledger.openEntries().size(), 3u);

    LedgerWrite changed = ledger.confirm({"1002", "1003"}, {"1001"}, 500);
    ASSERT_TRUE(changed);
    ASSERT_EQ(changed.changed.size(), 1u);
    EXPECT_EQ(ledger.entry(reported)->state, LedgerState::Consigned);
    EXPECT_EQ(ledger.entry(reported)->consignedAt, 500);
    EXPECT_EQ(ledger.entry(stillListed)->state, LedgerState::Reported);
    EXPECT_FALSE(ledger.entry(reserved)->needsDecision());

    // An order that is listed is never gone.
    EXPECT_TRUE(ledger.confirm({"1002"}, {"1002"}, 550).changed.empty());
    changed = ledger.confirm({"1002"}, {"1003"}, 600);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed.changed.size(), 1u);
    EXPECT_TRUE(ledger.entry(reserved)->needsDecision());
    // Listed again: it waits for the seller no more.
    ASSERT_TRUE(ledger.confirm({"1002", "1003"}, {}, 700));
    EXPECT_FALSE(ledger.entry(reserved)->needsDecision());
    EXPECT_TRUE(ledger.confirm({"1002", "1003"}, {}, 800).changed.empty());
    EXPECT_EQ(ledger.openEntries().size(), 2u);
}

TEST_F(Ledger, AnOrderStillListedAfterThreeConsignCyclesIsUnconfirmed) {
    const std::int64_t id = reserve("1001");
    EXPECT_FALSE(ledger.countConsignCycle(id));  // a reserved card has no consign cycles
    ASSERT_TRUE(run(ledger.report(id, 200, 150)));
    for (int cycle = 1; cycle <= 4; ++cycle) {
        const std::optional<LedgerEntry> entry = ledger.countConsignCycle(id);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->consignCycles, cycle);
        EXPECT_EQ(entry->unconfirmed, cycle >= kUnconfirmedAfterCycles) << cycle;
    }
}

TEST_F(Ledger, ANewLedgerTakesOverTheDeliveredOrdersAndIsTheOwnersOnly) {
    const Text former = path("old/delivered.edb");
    std::filesystem::create_directories(dir.path() / "old");
    ASSERT_TRUE(db.createStore(former, {FieldSpec{text::narrow("订单编号")}, FieldSpec{text::narrow("时间")}}));
    ASSERT_TRUE(db.openStore(former));
    for (const char* order : {"3001", "3002"}) ASSERT_TRUE(db.addRecord({order, "t"}));
    const auto formerBytes = std::filesystem::file_size(dir.path() / "old/delivered.edb");

    DeliveryLedger upgraded;
    ASSERT_TRUE(upgraded.open(path("old/ledger.db"), former));
    for (const char* order : {"3001", "3002"}) {
        const std::optional<LedgerEntry> entry = upgraded.entryFor(order);
        ASSERT_TRUE(entry) << order;
        EXPECT_EQ(entry->state, LedgerState::Reported);
        EXPECT_TRUE(entry->card.number.empty());
    }
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "old/delivered.edb"), formerBytes);
    struct stat status {};
    ASSERT_EQ(::stat((dir.path() / "old/ledger.db").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Taken over once: opened again, the ledger keeps what it has.
    ASSERT_TRUE(db.selectStore(former));
    ASSERT_TRUE(db.addRecord({"3003", "t"}));
    DeliveryLedger reopened;
    ASSERT_TRUE(reopened.open(path("old/ledger.db"), former));
    EXPECT_FALSE(reopened.entryFor("3003"));
    EXPECT_EQ(reopened.entries().size(), 2u);
}

TEST_F(Ledger, AFileThatIsNoLedgerIsNeitherOpenedNorChanged) {
    const Text other = makeStore("other.edb", cards({"A"}));
    const auto bytes = std::filesystem::file_size(dir.path() / "other.edb");
    DeliveryLedger wrong;
    EXPECT_FALSE(wrong.open(other, {}));
    EXPECT_FALSE(wrong.isOpen());
    EXPECT_FALSE(wrong.entryFor("1"));
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "other.edb"), bytes);
    EXPECT_FALSE(wrong.open(path("no/such/dir/ledger.db"), {}));
}

// An order only the seller can serve is noted once, without a card, and
// asks for the seller until it is served or leaves the list.
TEST_F(Ledger, APendingOrderIsNotedOnceAndEndsWhenServedOrGone) {
    LedgerEntry order;
    order.orderNumber = "7001";
    order.consignId = "97001";
    order.buyer = "amy";
    order.product = "P";
    ASSERT_TRUE(ledger.notePending(order, PendingReason::NoConsignLink, 10));
    ASSERT_TRUE(ledger.notePending(order, PendingReason::NoConsignLink, 20));  // already noted
    order.orderNumber = "7002";
    ASSERT_TRUE(ledger.notePending(order, PendingReason::StockShort, 30));
    ASSERT_EQ(ledger.entries().size(), 2u);
    EXPECT_EQ(ledger.attentionCount(), 2u);
    const LedgerEntry noted = ledger.entries().back();
    EXPECT_EQ(noted.state, LedgerState::Pending);
    EXPECT_EQ(noted.pendingReason, PendingReason::NoConsignLink);
    EXPECT_TRUE(noted.card.number.empty());
    EXPECT_TRUE(noted.needsAttention());
    // A pending entry holds no card: the order has none to send again.
    EXPECT_FALSE(ledger.entryFor("7001"));
    EXPECT_TRUE(ledger.entriesOf("7001").value().empty());

    // Served after all (a card reserved for it) …
    ASSERT_TRUE(ledger.endPending("7002", 40));
    // … or gone from the list.
    EXPECT_TRUE(ledger.confirm({"7002"}, {"7001"}, 50));
    for (const LedgerEntry& entry : ledger.entries()) {
        EXPECT_EQ(entry.state, LedgerState::Handled) << entry.orderNumber;
        EXPECT_FALSE(entry.needsAttention());
    }
    EXPECT_EQ(ledger.attentionCount(), 0u);
    EXPECT_TRUE(ledger.openEntries().empty());
}

// A ledger as the version before this one wrote it: format 1, without the
// delivery server's last status.
void writeFormatOneLedger(const std::string& utf8Path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(utf8Path.c_str(), &db), SQLITE_OK);
    const char* const sql =
        "PRAGMA application_id = 1515083340; PRAGMA user_version = 1;"
        "CREATE TABLE entries("
        " id INTEGER PRIMARY KEY,"
        " order_number BLOB NOT NULL, consign_id BLOB NOT NULL, product BLOB NOT NULL, buyer BLOB NOT NULL,"
        " card_number BLOB NOT NULL, card_password BLOB NOT NULL, card_time BLOB NOT NULL,"
        " state INTEGER NOT NULL,"
        " reserved_at INTEGER NOT NULL DEFAULT 0, reported_at INTEGER NOT NULL DEFAULT 0,"
        " consigned_at INTEGER NOT NULL DEFAULT 0, settled_at INTEGER NOT NULL DEFAULT 0,"
        " attempts INTEGER NOT NULL DEFAULT 0, consign_cycles INTEGER NOT NULL DEFAULT 0,"
        " unconfirmed INTEGER NOT NULL DEFAULT 0, left_list INTEGER NOT NULL DEFAULT 0);"
        "CREATE INDEX entries_by_order ON entries(order_number);"
        "CREATE INDEX entries_open ON entries(state) WHERE state IN (0, 1);"
        "INSERT INTO entries VALUES(1, '5001', '95001', 'P', 'amy', 'C1', 'pw1', 't', 2, 10, 11, 12, 0, 1, 1, 0, 0);"
        "INSERT INTO entries VALUES(2, '5002', '95002', 'P', 'bob', 'C2', 'pw2', 't', 0, 20, 0, 0, 0, 3, 0, 0, 1);"
        "INSERT INTO entries VALUES(3, '5003', '', '', '', '', '', '', 1, 0, 30, 0, 0, 0, 0, 0, 0);";
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A replacement is the seller's: the delivery's reads of an order and of
// open entries never give it, so it is neither sent with the order, nor
// consigned, nor judged by the order leaving the list. A card is replaced
// once, and only when it was handed out.
TEST_F(Ledger, AReplacementStaysOutOfTheDeliveryAndEachCardIsReplacedOnce) {
    const std::int64_t delivered = reserve("8001", "C1");
    ASSERT_TRUE(run(ledger.report(delivered, 200, 110)));
    EXPECT_TRUE(ledger.confirm({}, {"8001"}, 120));
    const std::int64_t reserved = reserve("8002", "C2");

    // Only a card that was handed out may be replaced.
    EXPECT_EQ(replace(reserved, "R0"), 0);
    const std::int64_t first = replace(delivered, "R1");
    ASSERT_NE(first, 0);
    // One replacement waits at a time.
    EXPECT_EQ(replace(delivered, "R2"), 0);
    EXPECT_EQ(ledger.replacementOf(delivered)->id, first);

    EXPECT_EQ(ledger.entriesOf("8001").value().size(), 1u);
    EXPECT_EQ(ledger.entryFor("8001")->id, delivered);
    for (const LedgerEntry& open : ledger.openEntries()) EXPECT_NE(open.id, first);
    // It waits for the seller from the start, and a listing never moves it.
    EXPECT_TRUE(ledger.entry(first)->needsDecision());
    EXPECT_EQ(ledger.attentionCount(), 1u);
    EXPECT_TRUE(ledger.confirm({"8001"}, {"8001"}, 130));
    EXPECT_FALSE(ledger.entry(first)->leftList);
    EXPECT_FALSE(ledger.countConsignCycle(first)->unconfirmed);

    // Reported, it marks the card it replaces, which is then replaced for good.
    ASSERT_TRUE(run(ledger.report(first, 200, 140)));
    EXPECT_EQ(ledger.entry(delivered)->replacedAt, 140);
    EXPECT_FALSE(ledger.entry(delivered)->replaceable());
    EXPECT_EQ(ledger.attentionCount(), 0u);
    EXPECT_EQ(replace(delivered, "R3"), 0);
    // The replacement was handed out too: it may be replaced in turn.
    EXPECT_TRUE(ledger.entry(first)->replaceable());

    // Returned to stock, a replacement leaves the card unreplaced; recorded
    // as sold by the seller, it replaces it.
    const std::int64_t second = replace(first, "R4");
    ASSERT_TRUE(run(ledger.settle({second}, LedgerState::Returned, 150)));
    EXPECT_EQ(ledger.entry(first)->replacedAt, 0);
    const std::int64_t third = replace(first, "R5");
    ASSERT_NE(third, 0);
    ASSERT_TRUE(run(ledger.settle({third}, LedgerState::SoldByHand, 160)));
    EXPECT_EQ(ledger.entry(first)->replacedAt, 160);
}

TEST_F(Ledger, AnOlderLedgerIsBackedUpThenBroughtUpToDateKeepingEveryEntry) {
    std::filesystem::create_directories(dir.path() / "v1");
    const std::string file = (dir.path() / "v1/ledger.db").string();
    writeFormatOneLedger(file);
    DeliveryLedger migrated;
    ASSERT_TRUE(migrated.open(path("v1/ledger.db"), {}));
    const std::vector<LedgerEntry> entries = migrated.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].orderNumber, "5001");
    EXPECT_EQ(entries[2].state, LedgerState::Consigned);
    EXPECT_EQ(entries[2].card, (Card{"C1", "pw1", "t"}));
    EXPECT_EQ(entries[2].consignedAt, 12);
    EXPECT_EQ(entries[1].state, LedgerState::Reserved);
    EXPECT_TRUE(entries[1].leftList);
    EXPECT_EQ(entries[1].attempts, 3);
    EXPECT_EQ(entries[0].state, LedgerState::Reported);
    for (const LedgerEntry& entry : entries) EXPECT_EQ(entry.lastStatus, 0);
    // The new column takes writes, and the version is raised once. A try
    // that gets no answer after a refusal leaves the refusal standing.
    EXPECT_TRUE(migrated.countAttempt(2, 503));
    EXPECT_TRUE(migrated.entry(2)->refused());
    EXPECT_TRUE(migrated.countAttempt(2, 0));
    EXPECT_EQ(migrated.entry(2)->lastStatus, 503);
    EXPECT_EQ(migrated.entry(2)->attempts, 5);
    // Every older entry is an order of one card.
    for (const LedgerEntry& entry : migrated.entries()) {
        EXPECT_EQ(entry.cardIndex, 1);
        EXPECT_EQ(entry.cardCount, 1);
    }
    EXPECT_EQ(firstColumn(file, "PRAGMA user_version"), std::vector<std::string>{"4"});

    // Beside it, the copy made first: the ledger as it was, the owner's only.
    std::vector<std::filesystem::path> copies;
    for (const auto& item : std::filesystem::directory_iterator(dir.path() / "v1")) {
        if (item.path().filename().string().starts_with("ledger.db.v1-")) copies.push_back(item.path());
    }
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(copies[0].string().ends_with(".bak"));
    EXPECT_EQ(firstColumn(copies[0].string(), "PRAGMA user_version"), std::vector<std::string>{"1"});
    EXPECT_EQ(firstColumn(copies[0].string(), "SELECT count(*) FROM entries"), std::vector<std::string>{"3"});
    struct stat status {};
    ASSERT_EQ(::stat(copies[0].c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // Opened again, nothing more is copied or changed.
    DeliveryLedger again;
    ASSERT_TRUE(again.open(path("v1/ledger.db"), {}));
    EXPECT_EQ(again.entries().size(), 3u);
    std::size_t after = 0;
    for (const auto& item : std::filesystem::directory_iterator(dir.path() / "v1")) {
        after += item.path().filename().string().starts_with("ledger.db.v1-");
    }
    EXPECT_EQ(after, 1u);
}

// A ledger of format 2 (with the last status, before orders of several
// cards) or 3 (before replacements) keeps what it holds, is copied as
// "v2" or "v3", and then takes replacements.
TEST_F(Ledger, AFormatTwoOrThreeLedgerKeepsItsEntriesAndTakesReplacements) {
    for (const int version : {2, 3}) {
        SCOPED_TRACE(version);
        const std::string name = "v" + std::to_string(version);
        std::filesystem::create_directories(dir.path() / name);
        const std::string file = (dir.path() / name / "ledger.db").string();
        writeFormatOneLedger(file);
        firstColumn(file,
                    "ALTER TABLE entries ADD COLUMN last_status INTEGER NOT NULL DEFAULT 0; "
                    "UPDATE entries SET last_status = 502 WHERE id = 2; PRAGMA user_version = 2");
        if (version == 3) {
            firstColumn(file,
                        "ALTER TABLE entries ADD COLUMN card_index INTEGER NOT NULL DEFAULT 1; "
                        "ALTER TABLE entries ADD COLUMN card_count INTEGER NOT NULL DEFAULT 1; "
                        "ALTER TABLE entries ADD COLUMN pending_reason INTEGER NOT NULL DEFAULT 0; "
                        "DROP INDEX entries_open; "
                        "CREATE INDEX entries_open ON entries(state) WHERE state IN (0, 1, 5); "
                        "UPDATE entries SET card_index = 2, card_count = 2 WHERE id = 1; PRAGMA user_version = 3");
        }
        DeliveryLedger migrated;
        ASSERT_TRUE(migrated.open(path(name + "/ledger.db"), {}));
        ASSERT_EQ(migrated.entry(2)->lastStatus, 502);
        EXPECT_TRUE(migrated.entry(2)->refused());
        EXPECT_EQ(migrated.entry(1)->cardCount, version == 3 ? 2 : 1);
        for (const LedgerEntry& entry : migrated.entries()) {
            EXPECT_EQ(entry.replaces, 0);
            EXPECT_EQ(entry.replacedAt, 0);
        }
        EXPECT_EQ(firstColumn(file, "PRAGMA user_version"), std::vector<std::string>{"4"});
        std::size_t copies = 0;
        for (const auto& item : std::filesystem::directory_iterator(dir.path() / name)) {
            copies += item.path().filename().string().starts_with("ledger.db." + name + "-");
        }
        EXPECT_EQ(copies, 1u);
        // The consigned card of order 5001 may now be replaced.
        LedgerEntry replacement = *migrated.entry(1);
        replacement.replaces = 1;
        replacement.card = {"C9", "pw9", "t"};
        std::vector<LedgerEntry> entries{replacement};
        ASSERT_TRUE(run(migrated.reserve(&entries, 40), &migrated));
        ASSERT_TRUE(run(migrated.report(entries[0].id, 200, 41), &migrated));
        EXPECT_EQ(migrated.entry(1)->replacedAt, 41);
    }
}

// A change that fails half-way is undone whole: the ledger keeps its
// version and its entries, and no copy is left for it.
TEST_F(Ledger, AMigrationThatFailsLeavesTheLedgerAsItWas) {
    std::filesystem::create_directories(dir.path() / "broken");
    const std::string file = (dir.path() / "broken/ledger.db").string();
    writeFormatOneLedger(file);
    // The column is there already, so adding it fails.
    firstColumn(file, "ALTER TABLE entries ADD COLUMN last_status INTEGER NOT NULL DEFAULT 0");
    for (int attempt = 0; attempt < 2; ++attempt) {
        DeliveryLedger failing;
        const LedgerOpening opening = failing.open(path("broken/ledger.db"), {});
        EXPECT_EQ(opening.outcome, LedgerOpening::Outcome::Failed);
        EXPECT_NE(opening.error.find("duplicate column"), std::string::npos) << opening.error;
    }
    EXPECT_EQ(firstColumn(file, "PRAGMA user_version"), std::vector<std::string>{"1"});
    EXPECT_EQ(firstColumn(file, "SELECT count(*) FROM entries"), std::vector<std::string>{"3"});
    std::size_t files = 0;
    for (const auto& item : std::filesystem::directory_iterator(dir.path() / "broken")) {
        files += !item.path().filename().string().ends_with("-journal");
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(Ledger, ALedgerOfANewerVersionIsRefusedAndLeftAsItIs) {
    std::filesystem::create_directories(dir.path() / "v9");
    const std::string file = (dir.path() / "v9/ledger.db").string();
    writeFormatOneLedger(file);
    firstColumn(file, "PRAGMA user_version = 9");
    const auto bytes = std::filesystem::file_size(file);
    DeliveryLedger newer;
    EXPECT_EQ(newer.open(path("v9/ledger.db"), {}).outcome, LedgerOpening::Outcome::TooNew);
    EXPECT_FALSE(newer.isOpen());
    EXPECT_EQ(std::filesystem::file_size(file), bytes);
    EXPECT_EQ(firstColumn(file, "PRAGMA user_version"), std::vector<std::string>{"9"});
}

}  // namespace
}  // namespace zenvik::test
