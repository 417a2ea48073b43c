/*
 * Tests the product catalogue. It is a store at sp.edb that lists one product name per record,
 * with two card stores under sp/ for each product: a stock store NAME.edb and a discard store
 * NAME2.edb. Adding checks the name, creates both stores, and records the name only if both were
 * made, so a refused or failed add changes no file; byte snapshots of the directory check this.
 * Removing moves both stores into sp/deleted under time-stamped names, and a failed move keeps the
 * product listed. The catalogue works through the fixture's RecordDatabase and must be open, as at
 * start-up, before it takes a product.
 */
#include "store/catalogue.h"

#include "store/card_store.h"
#include "store/store_paths.h"
#include "temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>

namespace zenvik {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Turns a UTF-8 literal into the program's narrow Text; a Chinese name then has a different byte
// length than in UTF-8, as the LongChinese case relies on.
Text N(std::string_view utf8) { return text::narrow(utf8); }

// Concatenates the narrow form of utf8 times times; it builds the longest accepted multi-byte name
// and the first one refused.
Text repeated(std::string_view utf8, int times) {
    Text text;
    for (int i = 0; i < times; ++i) text += N(utf8);
    return text;
}

// Reads the whole file as raw bytes, so snapshots compare exact contents.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below dir with its bytes: compared before and after an action,
// it shows that nothing was created, removed or rewritten.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = readBytes(entry.path());
    }
    return files;
}

// Sorted names of dir's direct entries, directories included, so expectations do not depend on
// directory order.
std::vector<std::string> fileNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Converts a narrow store path back to UTF-8 for std::filesystem; the conversion must succeed for
// the test to go on.
fs::path fsPath(const Text& narrowPath) { return fs::path(text::toUtf8(narrowPath).value()); }

class CatalogueTest : public ::testing::Test {
protected:
    // The card stores go in sp, and the catalogue file sp.edb sits beside that directory in dir.
    void SetUp() override { fs::create_directories(dir.path() / "sp"); }

    // A catalogue open as at start-up, listing the given products (their
    // store files are not created).
    void makeCatalogue(const std::vector<Text>& listed = {}) {
        ASSERT_TRUE(db.createStore(cataloguePath(base), catalogueFields()));
        ASSERT_TRUE(db.openStore(cataloguePath(base)));
        // Names go in as plain records, without Catalogue::add's checks, so a test can list names
        // that add refuses.
        for (const Text& name : listed) ASSERT_TRUE(db.addRecord({name}));
    }

    // Only for names that must be accepted; a refusal fails the test at once.
    void add(const Text& name) { ASSERT_EQ(catalogue().add(name).outcome, AddOutcome::Added); }
    // A new Catalogue over db and the current base on each call, so a change to base applies to
    // every later call.
    Catalogue catalogue() { return Catalogue(db, base); }
    std::vector<Text> listed() { return catalogue().names(); }

    // The result of openStore is not checked, but the store must then be selectable; cards are
    // numbered card0, card1, and so on, each with password pw.
    void addCards(const Text& storePath, std::size_t count) {
        db.openStore(storePath);
        ASSERT_TRUE(db.selectStore(storePath));
        for (std::size_t i = 0; i < count; ++i) ASSERT_TRUE(db.addRecord({"card" + std::to_string(i), "pw"}));
    }

    // Opens the store the same way as addCards and counts its records.
    std::size_t cardCount(const Text& storePath) {
        db.openStore(storePath);
        EXPECT_TRUE(db.selectStore(storePath));
        return db.recordCount();
    }

    TempDir dir;
    Text base = dir.base();
    fs::path sp = dir.path() / "sp";
    RecordDatabase db;
};

// The field names that a store file declares, read straight from its table
// of field definitions.
std::vector<Text> fieldNames(const fs::path& file) {
    std::vector<Text> names;
    sqlite3* db = nullptr;
    // Read-only, so reading the definitions leaves the file as it was. The names are read as
    // blobs, so their bytes come back exactly as stored.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM fields ORDER BY number", -1, &select, nullptr) == SQLITE_OK) {
            while (sqlite3_step(select) == SQLITE_ROW) {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(select, 0));
                names.emplace_back(bytes, static_cast<std::size_t>(sqlite3_column_bytes(select, 0)));
            }
        }
        sqlite3_finalize(select);
    }
    // sqlite3_close runs even when the open failed, since sqlite3_open_v2 can hand back a handle
    // on failure, and closing a null handle does nothing.
    sqlite3_close(db);
    return names;
}

// Without sp.edb, add reports NoCatalogue and no regular file appears anywhere under dir.
TEST_F(CatalogueTest, WithoutACatalogueAddCreatesNothing) {
    EXPECT_FALSE(catalogue().exists());
    EXPECT_EQ(catalogue().add("A").outcome, AddOutcome::NoCatalogue);
    EXPECT_THAT(snapshot(dir.path()), IsEmpty());
    EXPECT_THAT(listed(), IsEmpty());
}

// create writes sp.edb with a single field and no card stores, but the catalogue refuses products
// until open() is called.
TEST_F(CatalogueTest, CreateMakesAnEmptyCatalogueThatIsNotOpenYet) {
    ASSERT_TRUE(catalogue().create());
    EXPECT_TRUE(catalogue().exists());
    EXPECT_THAT(fileNames(dir.path()), ElementsAre("sp", "sp.edb"));
    EXPECT_THAT(fileNames(sp), IsEmpty());
    EXPECT_THAT(fieldNames(dir.path() / "sp.edb"), ElementsAre(N("商品名称")));
    // The program opens the catalogue at its next start.
    EXPECT_EQ(catalogue().add("A").outcome, AddOutcome::CatalogueNotOpen);
    ASSERT_TRUE(catalogue().open());
    EXPECT_THAT(listed(), IsEmpty());
}

// base points into a directory that does not exist, so creation fails and does not make that
// directory.
TEST_F(CatalogueTest, CatalogueThatCannotBeWrittenIsNotCreated) {
    base = dir.base() + "missing/";
    EXPECT_FALSE(catalogue().create());
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST_F(CatalogueTest, CatalogueFileThatIsNotOpenTakesNoProduct) {
    // e.g. made by another program after this one started
    ASSERT_TRUE(db.createStore(cataloguePath(base), catalogueFields()));
    EXPECT_EQ(catalogue().add("A").outcome, AddOutcome::CatalogueNotOpen);
    EXPECT_THAT(fileNames(sp), IsEmpty());
}

// Each add creates a stock and a discard store, each with three card fields and no cards, and
// listing keeps the order of adding.
TEST_F(CatalogueTest, ProductsAreListedInOrderWithTwoEmptyCardStoresEach) {
    makeCatalogue();
    add("A");
    add("B");
    EXPECT_THAT(listed(), ElementsAre("A", "B"));
    EXPECT_THAT(fileNames(sp), ElementsAre("A.edb", "A2.edb", "B.edb", "B2.edb"));
    for (const std::string file : {"A.edb", "A2.edb", "B.edb", "B2.edb"}) {
        SCOPED_TRACE(file);
        EXPECT_THAT(fieldNames(sp / file), ElementsAre(N("卡号"), N("密码"), N("时间")));
        EXPECT_EQ(cardCount(base + "sp/" + file), 0u);
    }
}

TEST_F(CatalogueTest, NamesAreTakenAsTypedAndUsedForTheFiles) {
    // 231 bytes of UTF-8 make the longest name whose store files, and the
    // files SQLite writes beside them while creating them, fit a file name.
    const std::vector<Text> names = {" A ", N("测试 卡密"), "sp2", "SP x", std::string(231, 'x'), repeated("卡", 77)};
    makeCatalogue();
    for (const Text& name : names) add(name);
    EXPECT_EQ(listed(), names);
    for (const Text& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::exists(fsPath(stockStorePath(base, name))));
        // The stores take cards: the journal beside them fits too.
        addCards(discardStorePath(base, name), 1);
        EXPECT_EQ(cardCount(discardStorePath(base, name)), 1u);
    }
    EXPECT_TRUE(fs::exists(sp / " A .edb"));
    EXPECT_TRUE(fs::exists(sp / "测试 卡密2.edb"));
}

// Listing reads only the catalogue, so a card store left current in db does not make its cards
// look like products.
TEST_F(CatalogueTest, ProductListWithoutCatalogueIsEmptyWhateverStoreIsCurrent) {
    ASSERT_TRUE(db.createStore(base + "sp/A.edb", cardFields()));
    addCards(base + "sp/A.edb", 2);
    EXPECT_THAT(listed(), IsEmpty());
}

// A catalogue made by another program may list names that adding refuses.
// The catalogue is reached at its own path, never through the alias "sp"
// that a product "SP" shares with it.
TEST_F(CatalogueTest, IsReadAtItsOwnPathWhateverItsProductsAreNamed) {
    makeCatalogue({"x", "SP"});
    ASSERT_TRUE(db.createStore(stockStorePath(base, "SP"), cardFields()));
    addCards(stockStorePath(base, "SP"), 1);  // opened last, and current
    EXPECT_THAT(listed(), ElementsAre("x", "SP"));
    // holds looks only at the catalogue's names, matched exactly: card0, a record in the current
    // SP store, is not found, nor is sp, which differs from the listed SP in letter case.
    EXPECT_TRUE(catalogue().holds("x"));
    EXPECT_FALSE(catalogue().holds("card0"));
    EXPECT_FALSE(catalogue().holds("sp"));
}

// One refused add: the name, and the whole AddResult expected, whose second member names the
// listed product the name collides with.
struct Refusal {
    const char* label;
    Text name;
    AddResult result;
};
// gtest prints the case's label instead of the bytes of its name.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.label; }

class RefusedNameTest : public CatalogueTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedNameTest, CreatesNothing) {
    // Card and Gift2 have real stores, and Card's stock holds a card, so a refusal that recreated
    // or replaced a store would change the snapshot.
    makeCatalogue({"Card", "Gift2"});
    // Listed products with cards: a refusal must not replace their stores.
    for (const Text& product : {Text("Card"), Text("Gift2")}) {
        ASSERT_TRUE(db.createStore(stockStorePath(base, product), cardFields()));
        ASSERT_TRUE(db.createStore(discardStorePath(base, product), cardFields()));
        addCards(stockStorePath(base, product), 1);
    }
    const auto before = snapshot(dir.path());

    EXPECT_EQ(catalogue().add(GetParam().name), GetParam().result);
    EXPECT_THAT(listed(), ElementsAre("Card", "Gift2"));
    EXPECT_EQ(snapshot(dir.path()), before);
}

// When letter case is ignored, card meets Card's stock, CARD2 meets Card's discard Card2.edb, and
// gift's discard gift2.edb meets Gift2's stock Gift2.edb, so each result names the listed product.
// sp and SP meet the catalogue's own file. A name of 232 one-byte characters is one byte past the
// longest accepted.
INSTANTIATE_TEST_SUITE_P(Catalogue, RefusedNameTest,
                         ::testing::Values(Refusal{"Empty", "", {AddOutcome::EmptyName, {}}},
                                           Refusal{"Listed", "Card", {AddOutcome::AlreadyListed, {}}},
                                           Refusal{"Slash", "a/b", {AddOutcome::NotAFileName, {}}},
                                           Refusal{"ZeroByte", std::string("a\0b", 3), {AddOutcome::NotAFileName, {}}},
                                           Refusal{"Dot", ".", {AddOutcome::NotAFileName, {}}},
                                           Refusal{"DotDot", "..", {AddOutcome::NotAFileName, {}}},
                                           Refusal{"LongAscii", std::string(232, 'x'), {AddOutcome::NameTooLong, {}}},
                                           // 156 bytes of narrow text, but 234 bytes of UTF-8 on the disk
                                           Refusal{"LongChinese", repeated("卡", 78), {AddOutcome::NameTooLong, {}}},
                                           Refusal{"CatalogueAlias", "sp", {AddOutcome::CatalogueName, {}}},
                                           Refusal{"CatalogueAliasUpper", "SP", {AddOutcome::CatalogueName, {}}},
                                           Refusal{"ListedInOtherCase", "card", {AddOutcome::SharesStores, "Card"}},
                                           Refusal{"StockIsListedDiscard", "CARD2", {AddOutcome::SharesStores, "Card"}},
                                           Refusal{"DiscardIsListedStock", "gift", {AddOutcome::SharesStores, "Gift2"}},
                                           Refusal{"NotCodePage936", "\x81", {AddOutcome::UnstorableName, {}}}),
                         [](const auto& row) { return std::string(row.param.label); });

// The old file is closed first; adding Old then leaves Old.edb with zero cards where there were
// three.
TEST_F(CatalogueTest, LeftoverStoreOfAnUnlistedProductIsReplaced) {
    makeCatalogue();
    ASSERT_TRUE(db.createStore(base + "sp/Old.edb", cardFields()));
    addCards(base + "sp/Old.edb", 3);
    ASSERT_TRUE(db.closeStore(base + "sp/Old.edb"));
    add("Old");
    EXPECT_EQ(cardCount(base + "sp/Old.edb"), 0u);
}

// prepare breaks the sp directory before the add, and filesLeft is the sorted list of entries
// expected in sp afterwards.
struct CreationFailure {
    const char* label;
    std::function<void(const fs::path& sp)> prepare;
    std::vector<std::string> filesLeft;
};
void PrintTo(const CreationFailure& failure, std::ostream* out) { *out << failure.label; }

class StoreCreationFailureTest : public CatalogueTest, public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(StoreCreationFailureTest, AddsNoRecordAndLeavesNoStrayFile) {
    makeCatalogue({"Card"});
    GetParam().prepare(sp);
    EXPECT_EQ(catalogue().add("X").outcome, AddOutcome::StoresNotCreated);
    EXPECT_THAT(listed(), ElementsAre("Card"));
    // NoStoreDirectory removes sp, so there is no listing to compare.
    if (fs::exists(sp)) {
        EXPECT_EQ(fileNames(sp), GetParam().filesLeft);
    }
}

// A directory at a store file's path makes that store's creation fail, and afterwards only that
// directory is left in sp.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, StoreCreationFailureTest,
    ::testing::Values(CreationFailure{"NoStoreDirectory", [](const fs::path& dir) { fs::remove(dir); }, {}},
                      CreationFailure{"StockFileIsADirectory",
                                      [](const fs::path& dir) { fs::create_directory(dir / "X.edb"); },
                                      {"X.edb"}},
                      // The stock store is made first, so this one must be removed again.
                      CreationFailure{"DiscardFileIsADirectory",
                                      [](const fs::path& dir) { fs::create_directory(dir / "X2.edb"); },
                                      {"X2.edb"}}),
    [](const auto& row) { return std::string(row.param.label); });

// Two listed products with cards: A with two stock cards and one sold card, and B with four stock
// cards and none sold.
class RemoveProductTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        makeCatalogue();
        add("A");
        add("B");
        addCards(stockStorePath(base, "A"), 2);
        addCards(discardStorePath(base, "A"), 1);
        addCards(stockStorePath(base, "B"), 4);
    }

    fs::path deleted = sp / "deleted";
};

TEST_F(RemoveProductTest, MovesTheStoresAsideAndRemovesTheRecord) {
    // B's files are saved before removal, to show that removing A leaves B's stock file byte for
    // byte.
    const auto storesOfB = snapshot(sp);
    EXPECT_EQ(catalogue().remove("A"), RemoveOutcome::Removed);
    EXPECT_THAT(listed(), ElementsAre("B"));
    EXPECT_THAT(fileNames(sp), ElementsAre("B.edb", "B2.edb", "deleted"));
    EXPECT_EQ(readBytes(sp / "B.edb"), storesOfB.at("B.edb"));

    const std::vector<std::string> moved = fileNames(deleted);
    ASSERT_EQ(moved.size(), 2u);
    // Each moved name is the store's file name with a dash, eight digits, a dash and six digits
    // added before .edb.
    EXPECT_TRUE(std::regex_match(moved[0], std::regex(R"(A-\d{8}-\d{6}\.edb)"))) << moved[0];
    EXPECT_TRUE(std::regex_match(moved[1], std::regex(R"(A2-\d{8}-\d{6}\.edb)"))) << moved[1];
    // The cards are still there, in files any later run can open.
    EXPECT_EQ(cardCount(base + "sp/deleted/" + moved[0]), 2u);
    EXPECT_EQ(cardCount(base + "sp/deleted/" + moved[1]), 1u);
}

// Adding A again gives fresh empty stores, and removing it again keeps all four files in deleted,
// so the second pair did not replace the first.
TEST_F(RemoveProductTest, ProductCanBeAddedAgainAndDeletedAgain) {
    ASSERT_EQ(catalogue().remove("A"), RemoveOutcome::Removed);
    add("A");
    EXPECT_THAT(listed(), ElementsAre("B", "A"));
    EXPECT_EQ(cardCount(stockStorePath(base, "A")), 0u);
    addCards(stockStorePath(base, "A"), 5);
    ASSERT_EQ(catalogue().remove("A"), RemoveOutcome::Removed);
    EXPECT_EQ(fileNames(deleted).size(), 4u);
}

TEST_F(RemoveProductTest, NeverOverwritesAnEarlierDeletedFile) {
    // Files already named for this second and the next two, whichever
    // second the deletion runs in.
    fs::create_directories(deleted);
    const std::time_t now = std::time(nullptr);
    // Names for now, now plus one and now plus two are already taken, so whichever of those
    // seconds the removal runs in, it has to choose names not yet used.
    for (std::time_t t = now; t < now + 3; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        std::ofstream(deleted / ("A-" + std::string(stamp) + ".edb")) << "earlier";
        std::ofstream(deleted / ("A2-" + std::string(stamp) + ".edb")) << "earlier";
    }
    ASSERT_EQ(catalogue().remove("A"), RemoveOutcome::Removed);
    std::size_t earlier = 0;
    // All six earlier files still hold "earlier", and the two moved stores are extra files beside
    // them.
    for (const std::string& name : fileNames(deleted)) earlier += readBytes(deleted / name) == "earlier";
    EXPECT_EQ(earlier, 6u);
    EXPECT_EQ(fileNames(deleted).size(), 8u);
}

// The longest accepted name still fits once the time stamp is added; the counts are summed so the
// check does not depend on which moved file sorts first.
TEST_F(RemoveProductTest, LongestNameCanBeDeleted) {
    const Text name(231, 'x');
    add(name);
    addCards(stockStorePath(base, name), 1);
    ASSERT_EQ(catalogue().remove(name), RemoveOutcome::Removed);
    const std::vector<std::string> moved = fileNames(deleted);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(cardCount(base + "sp/deleted/" + moved[0]) + cardCount(base + "sp/deleted/" + moved[1]), 1u);
}

// A regular file named deleted stands where the directory must go, so the move fails, the product
// stays listed, and nothing under sp changes.
TEST_F(RemoveProductTest, FailureToMoveKeepsTheProduct) {
    std::ofstream(deleted) << "a file where the directory belongs";
    const auto before = snapshot(sp);
    EXPECT_EQ(catalogue().remove("A"), RemoveOutcome::FilesNotMoved);
    EXPECT_THAT(listed(), ElementsAre("A", "B"));
    EXPECT_EQ(snapshot(sp), before);
    EXPECT_EQ(cardCount(stockStorePath(base, "A")), 2u);
}

TEST_F(RemoveProductTest, EveryRecordOfAListedTwiceNameGoes) {
    // A second record for A makes the name listed twice, and one removal drops both records.
    ASSERT_TRUE(db.selectStore("sp"));
    ASSERT_TRUE(db.addRecord({"A"}));
    EXPECT_EQ(catalogue().remove("A"), RemoveOutcome::Removed);
    EXPECT_THAT(listed(), ElementsAre("B"));
}

// Removal matches names exactly, so neither the unlisted C nor lowercase a changes any file.
TEST_F(RemoveProductTest, UnlistedProductChangesNothing) {
    const auto before = snapshot(dir.path());
    EXPECT_EQ(catalogue().remove("C"), RemoveOutcome::NotListed);
    EXPECT_EQ(catalogue().remove("a"), RemoveOutcome::NotListed);
    EXPECT_EQ(snapshot(dir.path()), before);
}

// Products "abc" and "ABC" from a catalogue made elsewhere: removing one
// moves its own files only, and leaves the other's stores open and whole.
TEST_F(RemoveProductTest, RemovesOnlyTheNamedOneOfTwoNamesThatDifferInLetterCase) {
    ASSERT_TRUE(db.selectStore(cataloguePath(base)));
    for (const Text& name : {Text("abc"), Text("ABC")}) {
        ASSERT_TRUE(db.addRecord({name}));
        RecordDatabase maker;  // one engine takes the two names for one store
        ASSERT_TRUE(maker.createStore(stockStorePath(base, name), cardFields()));
        ASSERT_TRUE(maker.createStore(discardStorePath(base, name), cardFields()));
        ASSERT_TRUE(maker.openStore(stockStorePath(base, name)));
        ASSERT_TRUE(maker.addRecord({name + "-card", "pw"}));
    }
    // ABC's stores are open and reachable through db before abc is removed, so the test can see
    // that removal neither moves nor disturbs them.
    CardStore upper(db, base, "ABC");
    ASSERT_TRUE(upper.reachable());
    const auto storesOfUpper = std::map<std::string, std::string>{{"ABC.edb", readBytes(sp / "ABC.edb")},
                                                                  {"ABC2.edb", readBytes(sp / "ABC2.edb")}};

    EXPECT_EQ(catalogue().remove("abc"), RemoveOutcome::Removed);
    EXPECT_THAT(listed(), ElementsAre("A", "B", "ABC"));
    EXPECT_FALSE(fs::exists(sp / "abc.edb"));
    EXPECT_FALSE(fs::exists(sp / "abc2.edb"));
    EXPECT_EQ(readBytes(sp / "ABC.edb"), storesOfUpper.at("ABC.edb"));
    EXPECT_EQ(readBytes(sp / "ABC2.edb"), storesOfUpper.at("ABC2.edb"));
    const std::optional<std::vector<Card>> stock = upper.stockCards();
    ASSERT_TRUE(stock);
    ASSERT_EQ(stock->size(), 1u);
    EXPECT_EQ(stock->front().number, "ABC-card");
    // Only abc's two stores were moved into deleted.
    EXPECT_EQ(fileNames(deleted).size(), 2u);
}

}  // namespace
}  // namespace zenvik
