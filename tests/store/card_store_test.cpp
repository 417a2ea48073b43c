/*
 * Tests a product's two card stores, a stock store and a sold (discard) store under sp/, reached
 * through the fixture's shared RecordDatabase engine while another store is left current. The
 * tests check reading, importing, clearing, and finding a card by its texts. They then follow the
 * paths that move a card out of stock together with a DeliveryLedger entry: reserve, report,
 * return and sell by hand. Next comes reserveOrderCards, which must take every card of a
 * several-product order or none. Most checks read the files back with readFromDisk and compare
 * them with what a fresh CardStore reports, so disk and memory are checked apart. The last test
 * shows that two names differing only in letter case never reach each other's stores.
 */
#include "store/card_store.h"

#include "sqlite_file.h"
#include "store/store_paths.h"
#include "store_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace zenvik::test {
namespace {

namespace fs = std::filesystem;

// Takes the first three fields of each record, in order, as a Card's number, password and time, so
// store results can be compared with the records written.
std::vector<Card> asCards(const Records& records) {
    std::vector<Card> shown;
    for (const auto& r : records) shown.push_back({r[0], r[1], r[2]});
    return shown;
}

// A product "P" with stock c1, c2, c3 and one sold card, its stores made on
// disk and not yet open; another store is current, as another handler may
// leave it.
class CardStoreTest : public StoreTest {
protected:
    // The sp directory must exist before any store file is filled; other.edb is made last, so it
    // is the store left current when each test begins.
    void SetUp() override {
        fs::create_directory(dir.path() / "sp");
        fill(stockStorePath(base, "P"), cards({"c1", "c2", "c3"}));
        // The discard store of P is the file sp/P2.edb, which the later tests delete to make the
        // product unreachable.
        fill(discardStorePath(base, "P"), cards({"s1"}));
        makeStore("other.edb", cards({"o1"}));
    }

    // A card store made and filled by an engine of its own.
    static void fill(const Text& path, const Records& records) {
        // A separate engine fills the file, so the fixture's db does not start with these stores
        // already open or current.
        RecordDatabase maker;
        ASSERT_TRUE(maker.createStore(path, cardFields()));
        ASSERT_TRUE(maker.openStore(path));
        for (const auto& record : records) ASSERT_TRUE(maker.addRecord(record));
    }

    // Each call builds a new CardStore over the fixture's engine; tests that call store() several
    // times show what a store sees afresh from disk.
    CardStore store(const Text& product = "P") { return CardStore(db, base, product); }
    // The shape of a stock card in these tests: card("c2") is {c2, pw-c2, t}.
    Card card(const Text& number) { return {number, "pw-" + number, "t"}; }

    const Text base = dir.base();
};

// Both stores are read in row order, and reading P leaves the current store other.edb with its one
// card.
TEST_F(CardStoreTest, ReadsBothStoresInOrder) {
    CardStore p = store();
    EXPECT_EQ(p.stockCards(), asCards(cards({"c1", "c2", "c3"})));
    EXPECT_EQ(p.soldCards(), asCards(cards({"s1"})));
    EXPECT_EQ(p.stockCount(), 3u);
    EXPECT_EQ(p.soldCount(), 1u);
    EXPECT_TRUE(p.reachable());
    EXPECT_EQ(readStore(db, path("other.edb")), cards({"o1"}));
}

// Losing only the discard file makes the whole product unreachable: the sold side gives empty
// optionals, and clearing reports Unreachable without creating the file again.
TEST_F(CardStoreTest, MissingFilesAreUnreachable) {
    fs::remove(dir.path() / "sp" / "P2.edb");
    CardStore p = store();
    EXPECT_FALSE(p.reachable());
    EXPECT_FALSE(p.soldCards());
    EXPECT_FALSE(p.soldCount());
    EXPECT_EQ(p.clearSold(), CardStoreOutcome::Unreachable);
    EXPECT_EQ(p.stockCount(), 3u);  // the stock is still there
    EXPECT_FALSE(fs::exists(dir.path() / "sp" / "P2.edb"));
}

TEST_F(CardStoreTest, ImportAppendsAfterTheStockInOneTransaction) {
    CardStore p = store();
    // Both imported records take the import time "now" in place of whatever third field they
    // carried, whether "ignored" or empty.
    ASSERT_EQ(p.addToStock({{"a", "b", "ignored"}, {Text(600, '1'), "d", {}}}, "now"), CardStoreOutcome::Done);
    Records expected = cards({"c1", "c2", "c3"});
    expected.push_back({"a", "b", "now"});
    expected.push_back({Text(512, '1'), "d", "now"});  // cut as any record is
    EXPECT_EQ(readFromDisk(stockStorePath(base, "P")), expected);
    EXPECT_EQ(readFromDisk(path("other.edb")), cards({"o1"}));

    // Another program holding the store: nothing of the import lands.
    RecordDatabase holder;
    ASSERT_TRUE(holder.openStore(stockStorePath(base, "P")));
    // A second engine holds a transaction on the stock file, and returning false rolls it back;
    // inside it the import can only fail, and afterwards neither the file nor the store's count
    // shows any part of it.
    holder.inTransaction([&] {
        EXPECT_EQ(p.addToStock({{"x", "y", {}}}, "later"), CardStoreOutcome::WriteFailed);
        return false;
    });
    EXPECT_EQ(readFromDisk(stockStorePath(base, "P")), expected);
    EXPECT_EQ(p.stockCount(), expected.size());
}

// Clearing empties only the discard store; the stock file keeps all three cards.
TEST_F(CardStoreTest, ClearSoldEmptiesTheSoldCardsOnly) {
    EXPECT_EQ(store().clearSold(), CardStoreOutcome::Done);
    EXPECT_TRUE(readFromDisk(discardStorePath(base, "P")).empty());
    EXPECT_EQ(readFromDisk(stockStorePath(base, "P")), cards({"c1", "c2", "c3"}));
}

TEST_F(CardStoreTest, AStockCardIsFoundByItsTextsNotItsRow) {
    CardStore p = store();
    ASSERT_EQ(p.addToStock({{"c2", "pw-c2", {}}}, "t"), CardStoreOutcome::Done);  // the same card twice
    // A delivery took the first card since c2 was shown in row 2.
    ASSERT_TRUE(db.selectStore(stockStorePath(base, "P")));
    db.goFirst();
    ASSERT_TRUE(db.deleteRecord() && db.purgeDeleted());
    makeStore("elsewhere.edb");  // and left another store current

    ASSERT_EQ(p.replaceStockCard(card("c3"), {"n3", "q3", "t"}), CardStoreOutcome::Done);
    ASSERT_EQ(p.removeStockCard(card("c2")), CardStoreOutcome::Done);
    // Trace: after the delete the stock is c2, c3, c2; replacing c3 gives c2, n3, c2, and removing
    // c2 takes only the first match, which leaves n3 and the second c2.
    EXPECT_EQ(readFromDisk(stockStorePath(base, "P")), (Records{{"n3", "q3", "t"}, {"c2", "pw-c2", "t"}}));

    const auto before = readFromDisk(stockStorePath(base, "P"));
    // c1 is gone, and {n3, q3, other time} differs from the stored {n3, q3, t} only in its time,
    // so a card matches on all three texts; NoSuchCard leaves the file byte-for-byte as before.
    EXPECT_EQ(p.removeStockCard(card("c1")), CardStoreOutcome::NoSuchCard);
    EXPECT_EQ(p.replaceStockCard({"n3", "q3", "other time"}, card("x")), CardStoreOutcome::NoSuchCard);
    EXPECT_EQ(readFromDisk(stockStorePath(base, "P")), before);
}

// An entry for product P whose consign id is the number with a 5 in front: 9001 gives 59001. The
// id and card are filled in by the store operations.
LedgerEntry orderFor(const Text& number) {
    LedgerEntry order;
    order.orderNumber = number;
    order.consignId = "5" + number;
    order.product = "P";
    order.buyer = "buyer";
    return order;
}

TEST_F(CardStoreTest, ACardsRoadMovesItTogetherWithItsLedgerEntry) {
    DeliveryLedger ledger;
    ASSERT_TRUE(ledger.open(ledgerPath(base), deliveredStorePath(base)));
    CardStore p = store();

    LedgerEntry first = orderFor("9001");
    // Reserving puts the first stock card into the entry and a Reserved ledger entry, and the
    // stock file loses c1 at once.
    ASSERT_EQ(p.reserveFirstCard(ledger, first, 100), CardStoreOutcome::Done);
    EXPECT_EQ(first.card, card("c1"));
    EXPECT_EQ(readFromDisk(stockStorePath(base, "P")), cards({"c2", "c3"}));
    EXPECT_EQ(ledger.entryFor("9001")->state, LedgerState::Reserved);
    EXPECT_EQ(ledger.entryFor("9001")->card, card("c1"));

    // Reporting appends the reserved card to the discard store, with the given text as its time,
    // and moves the entry to Reported.
    ASSERT_EQ(p.recordReported(ledger, first, "sold", 200), CardStoreOutcome::Done);
    EXPECT_EQ(readFromDisk(discardStorePath(base, "P")), (Records{cards({"s1"})[0], {"c1", "pw-c1", "sold"}}));
    EXPECT_EQ(ledger.entryFor("9001")->state, LedgerState::Reported);
    // Reported once only: a second record would sell the card twice.
    EXPECT_EQ(p.recordReported(ledger, first, "again", 300), CardStoreOutcome::WriteFailed);
    EXPECT_EQ(readFromDisk(discardStorePath(base, "P")).size(), 2u);

    // The seller's decisions on reserved cards whose orders left the list.
    LedgerEntry back = orderFor("9002");
    LedgerEntry kept = orderFor("9003");
    // back takes c2 and kept takes c3, which empties the stock. Returning back puts c2 at the end
    // of the stock, and selling kept by hand appends c3 to the sold cards with the given text.
    ASSERT_EQ(p.reserveFirstCard(ledger, back, 400), CardStoreOutcome::Done);
    ASSERT_EQ(p.reserveFirstCard(ledger, kept, 400), CardStoreOutcome::Done);
    EXPECT_TRUE(readFromDisk(stockStorePath(base, "P")).empty());
    ASSERT_EQ(p.returnReserved(ledger, back, 500), CardStoreOutcome::Done);
    ASSERT_EQ(p.recordReservedAsSold(ledger, kept, "by hand", 500), CardStoreOutcome::Done);
    EXPECT_EQ(readFromDisk(stockStorePath(base, "P")), cards({"c2"}));  // back with its own time
    EXPECT_EQ(readFromDisk(discardStorePath(base, "P")).back(), (Records::value_type{"c3", "pw-c3", "by hand"}));
    EXPECT_EQ(ledger.entry(back.id)->state, LedgerState::Returned);
    EXPECT_EQ(ledger.entry(kept.id)->state, LedgerState::SoldByHand);
    // kept is now SoldByHand, so returning it is refused and the stock stays c2 alone.
    EXPECT_EQ(p.returnReserved(ledger, kept, 600), CardStoreOutcome::WriteFailed);
    EXPECT_EQ(readFromDisk(stockStorePath(base, "P")), cards({"c2"}));
}

// Both cases give NoCard without writing the ledger. One is an empty stock. In the other, the
// first record has an empty number and is not skipped to reach n, so both records stay.
TEST_F(CardStoreTest, AnIncompleteFirstCardIsNoCardAndStaysFirst) {
    DeliveryLedger ledger;
    ASSERT_TRUE(ledger.open(ledgerPath(base), {}));
    fill(stockStorePath(base, "E"), {});
    fill(discardStorePath(base, "E"), {});
    EXPECT_EQ(store("E").stockCards(), std::vector<Card>{});
    EXPECT_EQ(store("E").stockCount(), 0u);
    LedgerEntry order = orderFor("1");
    EXPECT_EQ(store("E").reserveFirstCard(ledger, order, 1), CardStoreOutcome::NoCard);
    fill(stockStorePath(base, "H"), {{"", "pw", "t"}, {"n", "pw", "t"}});
    fill(discardStorePath(base, "H"), {});
    EXPECT_EQ(store("H").reserveFirstCard(ledger, order, 1), CardStoreOutcome::NoCard);
    EXPECT_EQ(readFromDisk(stockStorePath(base, "H")).size(), 2u);
    EXPECT_TRUE(ledger.entries().empty());
}

// A ledger that was never opened, or a missing discard store, stops the reservation before any
// card leaves the stock or any entry is written.
TEST_F(CardStoreTest, NoCardLeavesTheStockWithoutItsLedgerOrItsSoldStore) {
    DeliveryLedger closed;
    LedgerEntry order = orderFor("9001");
    EXPECT_EQ(store().reserveFirstCard(closed, order, 1), CardStoreOutcome::Unreachable);
    DeliveryLedger ledger;
    ASSERT_TRUE(ledger.open(ledgerPath(base), {}));
    fs::remove(dir.path() / "sp" / "P2.edb");
    EXPECT_EQ(store().reserveFirstCard(ledger, order, 1), CardStoreOutcome::Unreachable);
    EXPECT_EQ(readFromDisk(stockStorePath(base, "P")), cards({"c1", "c2", "c3"}));
    EXPECT_TRUE(ledger.entries().empty());
}

// An order of two products takes every card it needs from both stocks in
// one transaction, or none: a short stock, or a ledger that refuses the
// write, leaves both stocks as they were, on disk and in memory.
TEST_F(CardStoreTest, AnOrdersCardsLeaveEveryStockTogetherOrNotAtAll) {
    fill(stockStorePath(base, "Q"), cards({"q1", "q2"}));
    fill(discardStorePath(base, "Q"), {});
    DeliveryLedger ledger;
    ASSERT_TRUE(ledger.open(ledgerPath(base), {}));
    // Builds one entry per card, all under order 9100, indexed from 1 in item order and each
    // carrying the order's total: {{P,2},{Q,1}} gives indexes 1, 2, 3, each with count 3.
    const auto orderOf = [&](const std::vector<std::pair<Text, int>>& items) {
        std::vector<LedgerEntry> entries;
        int count = 0;
        for (const auto& item : items) count += item.second;
        for (const auto& [product, quantity] : items) {
            for (int k = 0; k < quantity; ++k) {
                LedgerEntry entry = orderFor("9100");
                entry.product = product;
                entry.cardIndex = static_cast<int>(entries.size()) + 1;
                entry.cardCount = count;
                entries.push_back(entry);
            }
        }
        return entries;
    };
    // Checks the files, the counts of fresh stores, and the ledger, so an undone reservation
    // leaves no trace in any of them.
    const auto unchanged = [&] {
        EXPECT_EQ(readFromDisk(stockStorePath(base, "P")), cards({"c1", "c2", "c3"}));
        EXPECT_EQ(readFromDisk(stockStorePath(base, "Q")), cards({"q1", "q2"}));
        EXPECT_EQ(store("P").stockCount(), 3u);
        EXPECT_EQ(store("Q").stockCount(), 2u);
        EXPECT_TRUE(ledger.entries().empty());
    };

    std::vector<LedgerEntry> tooMany = orderOf({{"P", 2}, {"Q", 3}});
    Text shortProduct;
    // P could give its two cards, but Q has two where three are asked; the result is NoCard with Q
    // named, and P keeps its cards as well.
    EXPECT_EQ(reserveOrderCards(db, base, ledger, tooMany, 10, &shortProduct), CardStoreOutcome::NoCard);
    EXPECT_EQ(shortProduct, "Q");
    unchanged();

    // A ledger that takes no write undoes the stocks' part too.
    const std::string ledgerFile = (dir.path() / "ledger.db").string();
    // This trigger in the ledger file makes every insert into entries abort with the message
    // "full", so the ledger write fails after the stock part.
    firstColumn(ledgerFile, "CREATE TRIGGER refuse BEFORE INSERT ON entries BEGIN SELECT RAISE(ABORT, 'full'); END");
    std::vector<LedgerEntry> refused = orderOf({{"P", 2}, {"Q", 1}});
    const CardStoreResult failed = reserveOrderCards(db, base, ledger, refused, 10);
    EXPECT_EQ(failed.outcome, CardStoreOutcome::WriteFailed);
    EXPECT_NE(failed.error.find("full"), std::string::npos) << failed.error;
    // The engine's message reaches the result's error text, and the first entry keeps id 0, so no
    // id was handed out.
    EXPECT_EQ(refused[0].id, 0);
    unchanged();
    firstColumn(ledgerFile, "DROP TRIGGER refuse");

    std::vector<LedgerEntry> order = orderOf({{"P", 2}, {"Q", 1}});
    // Cards come from the front of each stock in entry order, and the ledger returns the entries
    // of 9100 in the same order with the ids written into order.
    ASSERT_EQ(reserveOrderCards(db, base, ledger, order, 10), CardStoreOutcome::Done);
    EXPECT_EQ(order[0].card, card("c1"));
    EXPECT_EQ(order[1].card, card("c2"));
    EXPECT_EQ(order[2].card, card("q1"));
    EXPECT_EQ(readFromDisk(stockStorePath(base, "P")), cards({"c3"}));
    EXPECT_EQ(readFromDisk(stockStorePath(base, "Q")), cards({"q2"}));
    // A fresh Q store reads q2 alone, so what it reports agrees with the file.
    EXPECT_EQ(store("Q").stockCards(), asCards(cards({"q2"})));
    const std::vector<LedgerEntry> entries = ledger.entriesOf("9100").value();
    ASSERT_EQ(entries.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(entries[k].id, order[k].id);
        EXPECT_EQ(entries[k].card, order[k].card);
        EXPECT_EQ(entries[k].cardIndex, static_cast<int>(k) + 1);
        EXPECT_EQ(entries[k].cardCount, 3);
    }
}

// Maps each regular file at any depth under dir to its bytes, keyed by file name; comparing two
// maps shows whether any file changed.
std::map<std::string, std::string> filesBelow(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
    }
    return files;
}

// Products "abc" and "ABC": the engine matches their paths to each other,
// so once "ABC"'s stores are open, "abc"'s cannot be, and no operation of
// "abc" may reach "ABC"'s stores in their place.
TEST_F(CardStoreTest, AProductNeverReachesTheStoresOfANameThatDiffersInLetterCase) {
    fill(stockStorePath(base, "abc"), cards({"own"}));
    fill(discardStorePath(base, "abc"), cards({"own-sold"}));
    fill(stockStorePath(base, "ABC"), cards({"B1", "B2"}));
    fill(discardStorePath(base, "ABC"), cards({"B-sold"}));
    // ABC's stores are opened first through db; from then on abc's stores cannot be opened through
    // it.
    ASSERT_TRUE(store("ABC").reachable());
    DeliveryLedger ledger;
    ASSERT_TRUE(ledger.open(ledgerPath(base), {}));
    LedgerEntry order = orderFor("1");
    // The entry has an id and ABC's card B1, so the report, return and sold-by-hand steps would
    // have a card and an entry to act on if they reached ABC's stores.
    order.id = 1;
    order.card = card("B1");
    const auto before = filesBelow(dir.path() / "sp");

    CardStore abc = store("abc");
    const Card theirs = card("B1");
    // Each step returns true when abc's operation is refused, and a failing step is reported under
    // its name.
    struct Step {
        const char* name;
        std::function<bool()> refused;
    } const steps[] = {
        {"reachable", [&] { return !abc.reachable(); }},
        {"stock", [&] { return !abc.stockCards() && !abc.stockCount(); }},
        {"sold", [&] { return !abc.soldCards() && !abc.soldCount(); }},
        {"import", [&] { return abc.addToStock({card("x")}, "t") == CardStoreOutcome::Unreachable; }},
        {"clear", [&] { return abc.clearSold() == CardStoreOutcome::Unreachable; }},
        {"remove", [&] { return abc.removeStockCard(theirs) == CardStoreOutcome::Unreachable; }},
        {"replace", [&] { return abc.replaceStockCard(theirs, card("x")) == CardStoreOutcome::Unreachable; }},
        {"reserve", [&] { return abc.reserveFirstCard(ledger, order, 1) == CardStoreOutcome::Unreachable; }},
        {"report", [&] { return abc.recordReported(ledger, order, "t", 1) == CardStoreOutcome::Unreachable; }},
        {"return", [&] { return abc.returnReserved(ledger, order, 1) == CardStoreOutcome::Unreachable; }},
        {"sold by hand",
         [&] { return abc.recordReservedAsSold(ledger, order, "t", 1) == CardStoreOutcome::Unreachable; }},
    };
    for (const Step& step : steps) EXPECT_TRUE(step.refused()) << step.name;
    // The byte comparison of every file under sp shows that no step wrote to either product's
    // stores; ABC still reads its two cards, and no entry reached the ledger.
    EXPECT_EQ(filesBelow(dir.path() / "sp"), before);
    EXPECT_EQ(store("ABC").stockCards(), asCards(cards({"B1", "B2"})));
    EXPECT_TRUE(ledger.entries().empty());
}

}  // namespace
}  // namespace zenvik::test
