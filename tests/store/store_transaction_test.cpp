// Writes that land together: inTransaction on one store, and
// inTransactionWith on a store and SQL on another file in one step. Memory
// and files must agree afterwards, whether the step landed or not.

#include "sqlite_file.h"
#include "store_test_support.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

namespace zenvik::test {
namespace {

using Transaction = StoreTest;

TEST_F(Transaction, CommittedWritesLandInMemoryAndOnDisk) {
    const Text store = makeStore("s.edb", cards({"A", "B"}));
    // makeStore leaves the position on the last record, so goFirst makes the delete take A. After
    // commit the last added record is current.
    db.goFirst();
    EXPECT_TRUE(db.inTransaction([&] {
        return db.deleteRecord() && db.purgeDeleted() && db.addRecord({"C", "pw-C", "t"}) &&
               db.addRecord({"D", "pw-D", "t"});
    }));
    EXPECT_EQ(db.readField(1), "D");
    EXPECT_EQ(readAll(db), cards({"B", "C", "D"}));
    EXPECT_EQ(readFromDisk(store), cards({"B", "C", "D"}));
}

TEST_F(Transaction, ABodyThatFailsChangesNothing) {
    const Text store = makeStore("s.edb", cards({"A", "B", "C"}));
    makeStore("sp.edb", cards({"catalogue"}));
    // makeStore left "sp" current. Selecting "s" and skipping once puts every body's start on B,
    // at position 1.
    db.selectStore("s");
    db.goFirst();
    db.skipRecord();
    const std::vector<std::function<bool()>> bodies{
        [&] { return db.addRecord({"X"}) && false; },
        [&] { return db.deleteRecord() && db.purgeDeleted() && db.addRecord({"X"}) && false; },
        [&] { return db.addRecord({"X"}) && db.clearStore() && db.addRecord({"Y"}) && false; },
        [&] { return db.updateRecord({"X"}) && db.updateRecord({"Y"}) && false; },
        [&] {
            // This body moves, deletes, purges and switches to "sp". The rollback must also
            // restore the current store and the position.
            db.goFirst();
            db.deleteRecord();
            db.skipRecord();
            db.skipRecord();
            db.deleteRecord();
            db.purgeDeleted();
            return db.selectStore("sp") && false;
        },
    };
    for (const auto& body : bodies) {
        EXPECT_FALSE(db.inTransaction(body));
        EXPECT_EQ(db.currentAlias(), "s");
        EXPECT_EQ(db.position(), 1u);
        EXPECT_EQ(db.readField(1), "B");
        EXPECT_EQ(readAll(db), cards({"A", "B", "C"}));
        // Puts the position back on B before the next body, whatever readAll left.
        db.goFirst();
        db.skipRecord();
        EXPECT_EQ(readFromDisk(store), cards({"A", "B", "C"}));
    }
}

TEST_F(Transaction, OnlyTheStoreThatWasCurrentIsWritten) {
    const Text other = makeStore("other.edb", cards({"O"}));
    const Text store = makeStore("s.edb");
    // Once another store is selected inside the transaction, every write and transaction call is
    // refused. Selecting "s" again lets the body commit only "s".
    EXPECT_TRUE(db.inTransaction([&] {
        EXPECT_TRUE(db.addRecord({"A", "pw-A", "t"}));
        EXPECT_TRUE(db.selectStore("other"));
        EXPECT_FALSE(db.addRecord({"X"}));
        EXPECT_FALSE(db.clearStore());
        EXPECT_FALSE(db.closeStore(store));
        EXPECT_FALSE(db.inTransaction([] { return true; }));
        EXPECT_FALSE(db.inTransactionWith(
            other, [](sqlite3*, const std::string&) { return true; }, [] { return true; }));
        return db.selectStore("s");
    }));
    EXPECT_EQ(readFromDisk(store), cards({"A"}));
    EXPECT_EQ(readFromDisk(other), cards({"O"}));
}

TEST_F(Transaction, ManyWritesInOneTransaction) {
    const Text store = makeStore("s.edb");
    std::vector<Text> numbers;
    for (int i = 0; i < 5000; ++i) numbers.push_back(std::to_string(i));
    // All 5000 adds commit as one step and read back in order.
    EXPECT_TRUE(db.inTransaction([&] {
        for (const Text& number : numbers) {
            if (!db.addRecord({number, "pw-" + number, "t"})) return false;
        }
        return true;
    }));
    EXPECT_EQ(readFromDisk(store), cards(numbers));
}

using Prepend = StoreTest;

TEST_F(Prepend, PutsTheRecordFirstInMemoryAndOnDisk) {
    const Text store = makeStore("s.edb", cards({"A", "B"}));
    db.goFirst();
    db.skipRecord();
    // Prepending makes the new record current at position 0.
    EXPECT_TRUE(db.prependRecord({"N", "pw-N", "t"}));
    EXPECT_EQ(db.position(), 0u);
    EXPECT_EQ(db.readField(1), "N");
    EXPECT_EQ(readAll(db), cards({"N", "A", "B"}));
    EXPECT_EQ(readFromDisk(store), cards({"N", "A", "B"}));
    // Twice more, and after taking the first: the queue keeps its order.
    EXPECT_TRUE(db.prependRecord({"M", "pw-M", "t"}));
    // The queue goes M,N,A,B, then N,A,B after taking M, then L,N,A,B and finally L,N,A,B,Z.
    db.goFirst();
    EXPECT_TRUE(db.deleteRecord() && db.purgeDeleted());
    EXPECT_TRUE(db.prependRecord({"L", "pw-L", "t"}));
    EXPECT_TRUE(db.addRecord({"Z", "pw-Z", "t"}));
    EXPECT_EQ(readFromDisk(store), cards({"L", "N", "A", "B", "Z"}));
    // makeStore makes the empty store current, so the prepend lands there.
    const Text empty = makeStore("e.edb");
    EXPECT_TRUE(db.prependRecord({"only", "pw-only", "t"}));
    EXPECT_EQ(readFromDisk(empty), cards({"only"}));
}

TEST_F(Prepend, IsTakenBackWithItsTransaction) {
    const Text store = makeStore("s.edb", cards({"A", "B"}));
    db.goFirst();
    db.skipRecord();
    db.deleteRecord();  // marked, not yet purged: the marks must move along
    // Inside the transaction the prepend moves B's mark to index 2. The rollback must put the mark
    // back on B, so the purge removes B and leaves A.
    EXPECT_FALSE(db.inTransaction([&] { return db.prependRecord({"N", "pw-N", "t"}) && false; }));
    EXPECT_EQ(readAll(db), cards({"A", "B"}));
    EXPECT_TRUE(db.purgeDeleted());
    EXPECT_EQ(readAll(db), cards({"A"}));
    EXPECT_EQ(readFromDisk(store), cards({"A"}));
}

// A store's writes and SQL on a file of another kind, in one transaction.
class TransactionWith : public StoreTest {
protected:
    // Makes ledger.db with a one-column table through a raw connection that is closed at once.
    // Then it makes "s" with A and B as the current store.
    TransactionWith() {
        sqlite3* raw = nullptr;
        sqlite3_open(ledgerUtf8().c_str(), &raw);
        sqlite3_exec(raw, "CREATE TABLE entries(name TEXT)", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        store = makeStore("s.edb", cards({"A", "B"}));
    }

    std::string ledgerUtf8() const { return (dir.path() / "ledger.db").string(); }

    std::vector<std::string> entries() const {
        return firstColumn(ledgerUtf8(), "SELECT name FROM entries ORDER BY rowid");
    }

    static RecordDatabase::AttachedWork insert(const std::string& name) {
        // The table is qualified with schema, the name under which inTransactionWith makes the
        // other file visible on the connection it passes.
        return [name](sqlite3* connection, const std::string& schema) {
            const std::string sql = "INSERT INTO " + schema + ".entries VALUES('" + name + "')";
            return sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        };
    }

    Text store;
};

TEST_F(TransactionWith, BothFilesLandTogether) {
    db.goFirst();
    // The body deletes A and adds a record with a 600-character number and a fourth value. Both
    // are cut to the store's three fields of 512 characters.
    EXPECT_TRUE(db.inTransactionWith(dir.base() + "ledger.db", insert("took A"), [&] {
        return db.deleteRecord() && db.purgeDeleted() && db.addRecord({Text(600, 'n'), "pw", "t", "extra"});
    }));
    // Memory and file agree, the texts cut to the fields as every write cuts
    // them; the new record is current.
    const Records after{{"B", "pw-B", "t"}, {Text(512, 'n'), "pw", "t"}};
    EXPECT_EQ(db.currentAlias(), "s");
    EXPECT_EQ(db.readField(1), Text(512, 'n'));
    EXPECT_EQ(readAll(db), after);
    EXPECT_EQ(readFromDisk(store), after);
    EXPECT_EQ(entries(), std::vector<std::string>{"took A"});
    // Both files are let go afterwards: the store is written on its own, and
    // so is the other file.
    EXPECT_TRUE(db.addRecord({"C", "pw-C", "t"}));
    EXPECT_EQ(readFromDisk(store).back(), cards({"C"}).front());
    sqlite3* raw = nullptr;
    sqlite3_open(ledgerUtf8().c_str(), &raw);
    EXPECT_EQ(sqlite3_exec(raw, "DELETE FROM entries", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
}

TEST_F(TransactionWith, EitherSideFailingLandsNothing) {
    // Names a table that does not exist, so the ledger side fails after the store's body ran.
    const RecordDatabase::AttachedWork failing = [](sqlite3* connection, const std::string& schema) {
        const std::string sql = "INSERT INTO " + schema + ".missing VALUES(1)";
        return sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    // Another program replaced a file with something that is not a database.
    std::ofstream(dir.path() / "broken.db", std::ios::binary) << std::string(8192, 'x');
    struct Case {
        const char* name;
        Text other;
        RecordDatabase::AttachedWork alongside;
        bool bodySucceeds;
    };
    // The store's delete and insert come first: a failure after them takes
    // them back.
    for (const Case& c :
         {Case{"alongside fails", dir.base() + "ledger.db", failing, true},
          Case{"body fails", dir.base() + "ledger.db", insert("x"), false},
          Case{"no such file", dir.base() + "missing.db", insert("x"), true},
          Case{"not a database", dir.base() + "broken.db", insert("x"), true},
          Case{"no path", Text{}, insert("x"), true}, Case{"no work", dir.base() + "ledger.db", {}, true}}) {
        // Each case starts on B, deletes it and adds C before failing. The checks confirm that A,
        // B, position 1 and an empty ledger come back.
        SCOPED_TRACE(c.name);
        db.selectStore("s");
        db.goFirst();
        db.skipRecord();
        EXPECT_FALSE(db.inTransactionWith(c.other, c.alongside, [&] {
            return db.deleteRecord() && db.purgeDeleted() && db.addRecord({"C", "pw-C", "t"}) && c.bodySucceeds;
        }));
        EXPECT_EQ(db.currentAlias(), "s");
        EXPECT_EQ(db.position(), 1u);
        EXPECT_EQ(db.readField(1), "B");
        EXPECT_EQ(readAll(db), cards({"A", "B"}));
        EXPECT_EQ(readFromDisk(store), cards({"A", "B"}));
        EXPECT_TRUE(entries().empty());
    }
    // A missing other file is not created by the failed attempt.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.db"));
    // Nothing of a failed step stays pending or attached: the next one lands.
    db.goFirst();
    // A full step succeeds after all the failures. A goes, leaving B, with one ledger entry.
    EXPECT_TRUE(db.inTransactionWith(dir.base() + "ledger.db", insert("took A"),
                                     [&] { return db.deleteRecord() && db.purgeDeleted(); }));
    EXPECT_EQ(readAll(db), cards({"B"}));
    EXPECT_EQ(readFromDisk(store), cards({"B"}));
    EXPECT_EQ(entries(), std::vector<std::string>{"took A"});
}

}  // namespace
}  // namespace zenvik::test
