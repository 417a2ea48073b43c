// The current record, adding, deleting and finding records, and selecting
// stores by alias and path.

#include "store_test_support.h"

#include <string>

namespace zenvik::test {
namespace {

using RecordNavigation = StoreTest;

// goFirst on an empty store lands on the end position, 0. Reading there gives "", and skipping or
// deleting there fails.
TEST_F(RecordNavigation, EmptyStoreHasOnlyTheEndPosition) {
    makeStore("empty.edb");
    db.goFirst();
    EXPECT_EQ(db.recordCount(), 0u);
    EXPECT_EQ(db.position(), 0u);
    EXPECT_EQ(db.readField(1), "");
    EXPECT_FALSE(db.skipRecord());
    EXPECT_FALSE(db.deleteRecord());
}

// The end position equals recordCount (2 here). A skip from it returns false and leaves the
// position unchanged.
TEST_F(RecordNavigation, SkipWalksToTheEndPositionAndStops) {
    makeStore("s.edb", cards({"A", "B"}));
    db.goFirst();
    EXPECT_EQ(db.readField(1), "A");
    EXPECT_TRUE(db.skipRecord());
    EXPECT_EQ(db.readField(2), "pw-B");
    EXPECT_TRUE(db.skipRecord());
    EXPECT_EQ(db.position(), 2u);
    EXPECT_EQ(db.readField(1), "");
    EXPECT_FALSE(db.skipRecord());
    EXPECT_EQ(db.position(), 2u);
}

// Fields are numbered from 1 and these stores have three, so 0 and 4 are outside and read "".
TEST_F(RecordNavigation, FieldNumbersOutsideTheStoreReadEmpty) {
    makeStore("s.edb", cards({"A"}));
    db.goFirst();
    EXPECT_EQ(db.readField(0), "");
    EXPECT_EQ(db.readField(4), "");
}

// With no store open, every read is empty and every change or transaction reports false.
TEST(RecordDatabaseWithoutStore, ReadsNothingAndWritesNothing) {
    RecordDatabase db;
    db.goFirst();
    EXPECT_EQ(db.recordCount(), 0u);
    EXPECT_EQ(db.position(), 0u);
    EXPECT_EQ(db.readField(1), "");
    EXPECT_EQ(db.currentPath(), "");
    EXPECT_EQ(db.currentAlias(), "");
    EXPECT_FALSE(db.skipRecord());
    EXPECT_FALSE(db.findRecord([] { return true; }));
    EXPECT_FALSE(db.addRecord({"A"}));
    EXPECT_FALSE(db.deleteRecord());
    EXPECT_FALSE(db.purgeDeleted());
    EXPECT_FALSE(db.clearStore());
    EXPECT_FALSE(db.inTransaction([] { return true; }));
    EXPECT_FALSE(db.inTransactionWith(
        "x", [](sqlite3*, const std::string&) { return true; }, [] { return true; }));
}

using AddAndDelete = StoreTest;

// The new record goes after the last one, so the position becomes the old count, 2.
TEST_F(AddAndDelete, AddAppendsAndMakesTheNewRecordCurrent) {
    const Text store = makeStore("s.edb", cards({"A", "B"}));
    db.goFirst();
    EXPECT_TRUE(db.addRecord({"N", "pw-N", "t"}));
    EXPECT_EQ(db.position(), 2u);
    EXPECT_EQ(db.readField(1), "N");
    EXPECT_EQ(readAll(db), cards({"A", "B", "N"}));
    EXPECT_EQ(readFromDisk(store), cards({"A", "B", "N"}));
}

// The store has three fields: a fourth text is dropped, and fields given no text are stored as "".
TEST_F(AddAndDelete, ExtraTextsAreIgnoredAndMissingOnesStayEmpty) {
    const Text store = makeStore("s.edb");
    EXPECT_TRUE(db.addRecord({"1", "2", "3", "4"}));
    EXPECT_TRUE(db.addRecord({"only"}));
    const Records expected{{"1", "2", "3"}, {"only", "", ""}};
    EXPECT_EQ(readAll(db), expected);
    EXPECT_EQ(readFromDisk(store), expected);
}

// All 256 byte values, including NUL, must survive the write and the reread; only the first field
// is compared.
TEST_F(AddAndDelete, EveryByteValueRoundTrips) {
    Text bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    const Text store = makeStore("s.edb");
    // The text as a whole must not be cut: its last byte is 0xFF, which would
    // be a lone lead byte, so give it a trailing ASCII byte.
    EXPECT_TRUE(db.addRecord({bytes + "x"}));
    EXPECT_EQ(readFromDisk(store, 1), Records{{bytes + "x"}});
}

// name labels the generated test; input is the text added; stored is what the first field must
// hold afterwards.
struct CutCase {
    const char* name;
    Text input;
    Text stored;
};

// Makes gtest print the case name instead of the long texts.
void PrintTo(const CutCase& cut, std::ostream* out) { *out << cut.name; }

class TextCutting : public StoreTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(TextCutting, TextsAreCutToTheFieldLengthOnWholeCharacters) {
    const Text store = makeStore("s.edb");
    EXPECT_TRUE(db.addRecord({GetParam().input}));
    EXPECT_EQ(db.readField(1), GetParam().stored);
    EXPECT_EQ(readFromDisk(store, 1), Records{{GetParam().stored}});
}

const Text kHan = text::narrow("卡");  // two bytes

// The limit is 512 bytes. 511 'a' plus the two-byte character would end at byte 513, so the whole
// character and the "b" are dropped. 510 'a' plus the character ends exactly at 512, so the
// character is kept and only the "b" is cut.
INSTANTIATE_TEST_SUITE_P(
    RecordDatabase, TextCutting,
    ::testing::Values(CutCase{"Exactly512", Text(512, 'a'), Text(512, 'a')},
                      CutCase{"Ascii600", Text(600, 'a'), Text(512, 'a')},
                      CutCase{"DoubleByteAcrossTheLimit", Text(511, 'a') + kHan + "b", Text(511, 'a')},
                      CutCase{"DoubleByteEndingAtTheLimit", Text(510, 'a') + kHan + "b", Text(510, 'a') + kHan}),
    [](const auto& row) { return row.param.name; });

// The limit comes from the store's own field spec, here 3: "abcdef" becomes "abc", and "a" plus
// the two-byte character is exactly 3 bytes, so it stays whole.
TEST_F(AddAndDelete, FieldLengthsOfTheStoreFileApply) {
    const Text store = path("short.edb");
    ASSERT_TRUE(db.createStore(store, {{"code", FieldSpec::Type::Characters, 3}}));
    ASSERT_TRUE(db.openStore(store));
    EXPECT_TRUE(db.addRecord({"abcdef"}));
    EXPECT_TRUE(db.addRecord({"a" + kHan}));
    EXPECT_EQ(readFromDisk(store, 1), (Records{{"abc"}, {"a" + kHan}}));
}

// deleteRecord only marks the record, and the position stays 0 until purgeDeleted. After the
// purge, position 0 holds B.
TEST_F(AddAndDelete, DeletingTheFirstRecordLeavesTheRestInOrder) {
    const Text store = makeStore("s.edb", cards({"A", "B", "C"}));
    db.goFirst();
    EXPECT_TRUE(db.deleteRecord());
    EXPECT_EQ(db.position(), 0u);
    EXPECT_TRUE(db.purgeDeleted());
    EXPECT_EQ(db.position(), 0u);
    EXPECT_EQ(db.readField(1), "B");
    EXPECT_EQ(readAll(db), cards({"B", "C"}));
    EXPECT_EQ(readFromDisk(store), cards({"B", "C"}));
}

// After a purge the position is reset to 0, even though the deleted record was at 1.
TEST_F(AddAndDelete, DeletingAMiddleRecordSetsThePositionToTheFirst) {
    const Text store = makeStore("s.edb", cards({"A", "B", "C"}));
    db.goFirst();
    db.skipRecord();
    EXPECT_TRUE(db.deleteRecord());
    EXPECT_TRUE(db.purgeDeleted());
    EXPECT_EQ(db.position(), 0u);
    EXPECT_EQ(readAll(db), cards({"A", "C"}));
    EXPECT_EQ(readFromDisk(store), cards({"A", "C"}));
}

// A is marked twice, then C after two skips. recordCount still counts marked records until the
// purge removes them.
TEST_F(AddAndDelete, SeveralMarkedRecordsArePurgedTogether) {
    const Text store = makeStore("s.edb", cards({"A", "B", "C", "D"}));
    db.goFirst();
    EXPECT_TRUE(db.deleteRecord());
    EXPECT_TRUE(db.deleteRecord());  // marking twice is harmless
    db.skipRecord();
    db.skipRecord();
    EXPECT_TRUE(db.deleteRecord());
    EXPECT_EQ(db.recordCount(), 4u);
    EXPECT_TRUE(db.purgeDeleted());
    EXPECT_EQ(readAll(db), cards({"B", "D"}));
    EXPECT_EQ(readFromDisk(store), cards({"B", "D"}));
}

// Nothing was marked, so the purge succeeds without removing anything.
TEST_F(AddAndDelete, DeleteFailsAtTheEndPosition) {
    makeStore("s.edb", cards({"A"}));
    db.goFirst();
    db.skipRecord();
    EXPECT_FALSE(db.deleteRecord());
    EXPECT_TRUE(db.purgeDeleted());
    EXPECT_EQ(readAll(db), cards({"A"}));
}

// After clearing, adds append from an empty store, and the old records do not come back.
TEST_F(AddAndDelete, ClearRemovesEveryRecordAndLaterAddsStillAppend) {
    const Text store = makeStore("s.edb", cards({"A", "B", "C"}));
    EXPECT_TRUE(db.clearStore());
    EXPECT_EQ(db.recordCount(), 0u);
    EXPECT_EQ(db.position(), 0u);
    EXPECT_EQ(readFromDisk(store), Records{});
    EXPECT_TRUE(db.addRecord({"D", "pw-D", "t"}));
    EXPECT_TRUE(db.addRecord({"E", "pw-E", "t"}));
    EXPECT_EQ(readFromDisk(store), cards({"D", "E"}));
}

// The update keeps position 1. "N" plus 600 'n' is cut to 512 bytes ("N" plus 511), and the third
// field becomes "" because only two texts were given.
TEST_F(AddAndDelete, UpdateRewritesTheCurrentRecordInItsPlace) {
    const Text store = makeStore("s.edb", cards({"A", "B", "C"}));
    db.goFirst();
    db.skipRecord();
    EXPECT_TRUE(db.updateRecord({Text("N").append(600, 'n'), "pw-N"}));
    EXPECT_EQ(db.position(), 1u);
    const Records expected{cards({"A"})[0], {Text("N").append(511, 'n'), "pw-N", ""}, cards({"C"})[0]};
    EXPECT_EQ(readAll(db), expected);
    EXPECT_EQ(readFromDisk(store), expected);
    // The rewritten record still comes second in the queue after a later add.
    EXPECT_TRUE(db.addRecord({"D"}));
    // The record at index 1 is still the updated one after the add, so updating did not move it to
    // the end.
    EXPECT_EQ(readFromDisk(store)[1][1], "pw-N");
    db.skipRecord();
    // At the end position there is no current record to rewrite.
    EXPECT_FALSE(db.updateRecord({"at the end"}));
}

using FindRecord = StoreTest;

// The scan starts at position 2 (B) and calls the predicate there and at each record after it,
// stopping on the X at position 3. The X at position 1, before the start, is never checked.
TEST_F(FindRecord, ScansFromTheCurrentRecordAndStopsAtTheFirstMatch) {
    makeStore("s.edb", cards({"A", "X", "B", "X"}));
    db.goFirst();
    db.skipRecord();
    db.skipRecord();
    std::vector<Text> seen;
    EXPECT_TRUE(db.findRecord([&] {
        seen.push_back(db.readField(1));
        return db.readField(1) == "X";
    }));
    EXPECT_EQ(seen, (std::vector<Text>{"B", "X"}));
    EXPECT_EQ(db.position(), 3u);
}

// From position 1 the predicate sees B and C (2 calls); on failure the position goes back to 1.
TEST_F(FindRecord, NothingFoundLeavesThePositionWhereItWas) {
    makeStore("s.edb", cards({"A", "B", "C"}));
    db.goFirst();
    db.skipRecord();
    int evaluated = 0;
    EXPECT_FALSE(db.findRecord([&] { return ++evaluated, false; }));
    EXPECT_EQ(evaluated, 2);
    EXPECT_EQ(db.position(), 1u);
    EXPECT_EQ(db.readField(1), "B");
}

// Both an end position in a non-empty store and an empty store return false without calling the
// predicate.
TEST_F(FindRecord, AtTheEndPositionThePredicateIsNotEvaluated) {
    makeStore("s.edb", cards({"A"}));
    db.goFirst();
    db.skipRecord();
    int evaluated = 0;
    EXPECT_FALSE(db.findRecord([&] { return ++evaluated, true; }));
    EXPECT_EQ(evaluated, 0);

    makeStore("empty.edb");
    EXPECT_FALSE(db.findRecord([&] { return ++evaluated, true; }));
    EXPECT_EQ(evaluated, 0);
}

class SelectStore : public StoreTest {
protected:
    // The catalogue, then two stores named "x" in different directories, and
    // a product whose name is a two-byte character with an ASCII trail byte.
    void SetUp() override {
        std::filesystem::create_directories(dir.path() / "a");
        std::filesystem::create_directories(dir.path() / "b");
        catalogue = makeStore("sp.edb", cards({"catalogue"}));
        olderX = makeStore("a/x.edb", cards({"older"}));
        newerX = makeStore("b/x.edb", cards({"newer"}));
        // The file name is built from two raw bytes, used as the product name in the alias cases
        // below.
        product = makeStore("\x81\x41.edb", cards({"product"}));
    }

    // Which store the key selects, told by its only record; "" when none.
    Text selected(const Text& key) {
        db.selectStore(newerX);
        db.goFirst();
        db.skipRecord();  // the end position tells "nothing changed"
        if (!db.selectStore(key)) return db.position() == 1 && db.currentPath() == newerX ? "" : "moved";
        db.goFirst();
        return db.readField(1);
    }

    Text catalogue, olderX, newerX, product;
};

// Aliases are file names without their extension, matched without regard to case, and "x" picks
// b/x, the store opened later. A full path selects the older store even in other case, while
// "x.edb" is neither an alias nor a path. The "\x81\x61" case shows that only ASCII letters
// compare without regard to case.
TEST_F(SelectStore, ByAliasNewestFirstThenByPathWithoutRegardToCase) {
    struct Case {
        Text key;
        Text store;
    };
    const std::vector<Case> cases{
        {"sp", "catalogue"},
        {"SP", "catalogue"},
        {"x", "newer"},
        {"X", "newer"},
        {olderX, "older"},
        {dir.base() + "A/X.EDB", "older"},
        {"\x81\x41", "product"},
        {"\x81\x61", ""},  // the trail byte of a two-byte character is not a letter
        {"", ""},
        {"nothing", ""},
        {"x.edb", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(selected(c.key), c.store) << "key " << c.key;
}

// Switching stores does not reset positions: sp keeps 0 and x keeps 1 when selected again.
TEST_F(SelectStore, EachStoreKeepsItsOwnPosition) {
    db.selectStore("sp");
    db.goFirst();
    db.selectStore("x");
    db.goFirst();
    db.skipRecord();
    db.selectStore("sp");
    EXPECT_EQ(db.position(), 0u);
    db.selectStore("x");
    EXPECT_EQ(db.position(), 1u);
    EXPECT_EQ(db.currentAlias(), "x");
    EXPECT_EQ(db.currentPath(), newerX);
}

}  // namespace
}  // namespace zenvik::test
