// Backups of a program directory: what they hold, how many are kept, a store
// written while it is copied, a store that cannot be read, and a backup cut
// off by a crash.

#include "store/store_backup.h"
#include "file_mode.h"
#include "log/log.h"
#include "program_directory.h"
#include "sqlite_file.h"
#include "store/card_store.h"
#include "store/crash_leftovers.h"

#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>

namespace zenvik::test {
namespace {

namespace fs = std::filesystem;
using backup::StoreBackup;

// 2026-08-06, some time in the afternoon: any fixed instant will do.
constexpr std::time_t kNow = 1786000000;
const std::vector<Text> kRecordFiles = {"delivered.edb", "ledger.db"};

// A plain SQLite file standing for the delivery ledger, in WAL mode, which a
// ledger may choose.
void makeLedger(const fs::path& path, int rows) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql = "PRAGMA journal_mode = WAL; CREATE TABLE entries(id INTEGER PRIMARY KEY, card TEXT);";
    for (int i = 0; i < rows; ++i) sql += "INSERT INTO entries(card) VALUES('card-" + std::to_string(i) + "');";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

std::vector<std::string> ledgerRows(const fs::path& path) {
    return firstColumn(path.string(), "SELECT card FROM entries ORDER BY id");
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

class StoreBackupTest : public ProgramDirectoryTest {
protected:
    fs::path root() const { return dir.path() / backup::kDirectory; }

    // A narrow program directory as the backup holds it, ending in "/".
    Text copyBase(const fs::path& published) const { return published.string() + "/"; }

    // The entries of the backup directory, by name.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        std::error_code error;
        for (fs::directory_iterator it(root(), error), end; !error && it != end; it.increment(error)) {
            names.push_back(it->path().filename().string());
        }
        return sorted(names);
    }

    StoreBackup::State runToEnd(StoreBackup& backup) {
        for (int slice = 0; slice < 100000; ++slice) {
            if (backup.runSlice() != StoreBackup::State::Running) break;
        }
        return backup.state();
    }
};

TEST_F(StoreBackupTest, HoldsEveryListedStoreAndTheRecordFilesWithTheSameRecords) {
    const Text chinese = text::narrow("测试");
    makeCatalogue({"A", chinese}, numberedCards("s-", 300), numberedCards("d-", 20));
    fillStore(base() + "delivered.edb", cards({"order-1", "order-2"}));
    makeLedger(dir.path() / "ledger.db", 50);
    // Neither listed nor a record file: not part of a backup.
    fillStore(base() + "sp/unlisted.edb", cards({"x"}));
    fs::create_directories(dir.path() / "sp/deleted");
    fillStore(base() + "sp/deleted/old.edb", cards({"y"}));

    StoreBackup backup(base(), kRecordFiles, kNow);
    ASSERT_EQ(runToEnd(backup), StoreBackup::State::Finished);

    EXPECT_EQ(backup.published(), root() / backup::nameFor(kNow));
    EXPECT_EQ(entries(), std::vector<std::string>{backup::nameFor(kNow)});
    EXPECT_TRUE(backup.failed().empty());
    const std::string chineseUtf8 = "测试";
    EXPECT_EQ(sorted(backup.copied()), sorted({"sp.edb", "sp/A.edb", "sp/A2.edb", "sp/" + chineseUtf8 + ".edb",
                                               "sp/" + chineseUtf8 + "2.edb", "delivered.edb", "ledger.db"}));

    const Text copy = copyBase(backup.published());
    EXPECT_EQ(readFromDisk(cataloguePath(copy), 1), readFromDisk(cataloguePath(base()), 1));
    for (const Text& product : {Text("A"), chinese}) {
        EXPECT_EQ(readFromDisk(stockStorePath(copy, product)), numberedCards("s-", 300));
        EXPECT_EQ(readFromDisk(discardStorePath(copy, product)), numberedCards("d-", 20));
    }
    EXPECT_EQ(readFromDisk(copy + "delivered.edb"), cards({"order-1", "order-2"}));
    EXPECT_EQ(ledgerRows(backup.published() / "ledger.db"), ledgerRows(dir.path() / "ledger.db"));
    EXPECT_EQ(ledgerRows(backup.published() / "ledger.db").size(), 50u);
    EXPECT_FALSE(fs::exists(backup.published() / "sp/unlisted.edb"));
    EXPECT_FALSE(fs::exists(backup.published() / "sp/deleted"));
}

// A backup holds every card: only its owner may read it, whatever the umask
// and the mode of the files it copies.
TEST_F(StoreBackupTest, OnlyItsOwnerReadsABackup) {
    UsualUmask umask;
    makeCatalogue({"A"}, cards({"s"}), cards({"d"}));
    makeLedger(dir.path() / "ledger.db", 3);
    ASSERT_EQ(modeOf(dir.path() / "ledger.db"), 0644u);

    StoreBackup backup(base(), kRecordFiles, kNow);
    ASSERT_EQ(runToEnd(backup), StoreBackup::State::Finished);
    ASSERT_FALSE(backup.published().empty());
    EXPECT_EQ(modeOf(root()), 0700u);
    EXPECT_EQ(modeOf(backup.published()), 0700u);
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(backup.published())) {
        EXPECT_EQ(modeOf(entry.path()), entry.is_directory() ? 0700u : 0600u) << entry.path();
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 4);  // the catalogue, A's two stores, the ledger
}

TEST_F(StoreBackupTest, NothingToCopyMakesNoBackup) {
    StoreBackup backup(base(), kRecordFiles, kNow);
    EXPECT_EQ(runToEnd(backup), StoreBackup::State::Finished);
    EXPECT_TRUE(backup.published().empty());
    EXPECT_TRUE(entries().empty());
}

struct KeepCase {
    const char* name;
    std::vector<std::string> existing;  // directories already in backup/
    std::time_t now;
    std::vector<std::string> left;  // backup/ afterwards, sorted
};

class KeepingTheNewest : public StoreBackupTest, public ::testing::WithParamInterface<KeepCase> {};

std::vector<std::string> dailyNames(int first, int count) {
    std::vector<std::string> names;
    for (int day = first; day < first + count; ++day) {
        names.push_back("202601" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "-120000");
    }
    return names;
}

std::vector<std::string> plus(std::vector<std::string> names, const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    return sorted(names);
}

TEST_P(KeepingTheNewest, RemovesOnlyOlderBackupsBeyondTen) {
    makeCatalogue({"A"}, cards({"1"}));
    for (const std::string& name : GetParam().existing) {
        fs::create_directories(root() / name / "sp");
        std::ofstream(root() / name / "sp.edb") << "old";
    }
    StoreBackup backup(base(), kRecordFiles, GetParam().now);
    ASSERT_EQ(runToEnd(backup), StoreBackup::State::Finished);
    EXPECT_EQ(entries(), GetParam().left);
}

const std::string kNowName = backup::nameFor(kNow);

INSTANTIATE_TEST_SUITE_P(
    StoreBackup, KeepingTheNewest,
    ::testing::Values(KeepCase{"FewerThanTen", dailyNames(1, 3), kNow, plus(dailyNames(1, 3), {kNowName})},
                      KeepCase{"TwelveOlder", dailyNames(1, 12), kNow, plus(dailyNames(4, 9), {kNowName})},
                      // Same-second backups are numbered and sort after the plain name.
                      KeepCase{"SameSecond", plus(dailyNames(1, 9), {kNowName}), kNow,
                               plus(dailyNames(2, 8), {kNowName, kNowName + "-2"})},
                      // Clock set back: the new backup is still the one kept for sure.
                      KeepCase{"ClockSetBack", dailyNames(1, 12), std::time_t{1000000000},
                               plus(dailyNames(4, 9), {backup::nameFor(1000000000)})},
                      // Entries of other names are never touched, nor counted.
                      KeepCase{"OtherEntries", plus(dailyNames(1, 10), {"notes", "2026-01-01", "20260101-1200"}), kNow,
                               plus(dailyNames(2, 9), {kNowName, "notes", "2026-01-01", "20260101-1200"})}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(StoreBackupTest, AStoreWrittenBetweenSlicesIsCopiedAtOneConsistentState) {
    makeCatalogue({"P"}, numberedCards("card-", 3000));
    // Every state the two stores pass through; the copy must be one of them.
    std::vector<Records> stockStates = {readFromDisk(stock("P"))};
    std::vector<Records> soldStates = {readFromDisk(sold("P"))};

    // One page per slice, so the stock store takes many slices; between the
    // first slices a delivery moves a card from stock to sold, through the
    // ledger as the program does.
    DeliveryLedger ledger;
    ASSERT_TRUE(ledger.open(ledgerPath(base()), {}));
    CardStore product(db, base(), "P");
    StoreBackup backup(base(), {}, kNow, 1);
    int moves = 0;
    while (backup.runSlice() == StoreBackup::State::Running) {
        if (moves == 25) continue;
        LedgerEntry order;
        order.orderNumber = std::to_string(moves);
        ASSERT_EQ(product.reserveFirstCard(ledger, order, 1), CardStoreOutcome::Done);
        ASSERT_EQ(product.recordReported(ledger, order, "t", 1), CardStoreOutcome::Done);
        ++moves;
        stockStates.push_back(readFromDisk(stock("P")));
        soldStates.push_back(readFromDisk(sold("P")));
    }
    ASSERT_EQ(backup.state(), StoreBackup::State::Finished);
    ASSERT_EQ(moves, 25);

    const Text copy = copyBase(backup.published());
    EXPECT_EQ(integrityOf((backup.published() / "sp/P.edb").string()), "ok");
    EXPECT_EQ(integrityOf((backup.published() / "sp/P2.edb").string()), "ok");
    const Records stockCopy = readFromDisk(stockStorePath(copy, "P"));
    const Records soldCopy = readFromDisk(discardStorePath(copy, "P"));
    EXPECT_NE(std::find(stockStates.begin(), stockStates.end(), stockCopy), stockStates.end())
        << stockCopy.size() << " cards";
    EXPECT_NE(std::find(soldStates.begin(), soldStates.end(), soldCopy), soldStates.end())
        << soldCopy.size() << " cards";
    // The moves fell while the stock store was being copied: SQLite started
    // its copy again, so it holds the state after the last move.
    EXPECT_EQ(stockCopy, stockStates.back());
}

class UnreadableStore : public StoreBackupTest, public ::testing::WithParamInterface<const char*> {
protected:
    ~UnreadableStore() override { log::close(); }

    std::string logText() const {
        std::ifstream in(dir.path() / log::kDirectory / log::kFileName, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_P(UnreadableStore, DoesNotStopTheBackupOfTheOthersAndIsLogged) {
    ASSERT_TRUE(log::open(dir.path().string() + "/"));
    makeCatalogue({"A", "B"}, cards({"1", "2"}), cards({"9"}));
    fillStore(base() + "delivered.edb", cards({"order-1"}));
    ASSERT_TRUE(db.closeStore(stock("B")));
    const fs::path broken = dir.path() / "sp/B.edb";
    fs::remove(broken);
    if (std::string(GetParam()) == "Garbage") {
        std::ofstream(broken, std::ios::binary) << std::string(8192, 'x');
    } else {
        fs::create_directory(broken);
    }

    StoreBackup backup(base(), kRecordFiles, kNow);
    ASSERT_EQ(runToEnd(backup), StoreBackup::State::Finished);

    EXPECT_EQ(backup.failed(), std::vector<std::string>{"sp/B.edb"});
    EXPECT_EQ(sorted(backup.copied()), sorted({"sp.edb", "sp/A.edb", "sp/A2.edb", "sp/B2.edb", "delivered.edb"}));
    const Text copy = copyBase(backup.published());
    EXPECT_EQ(readFromDisk(stockStorePath(copy, "A")), cards({"1", "2"}));
    EXPECT_EQ(readFromDisk(discardStorePath(copy, "B")), cards({"9"}));
    EXPECT_EQ(readFromDisk(copy + "delivered.edb"), cards({"order-1"}));
    EXPECT_FALSE(fs::exists(backup.published() / "sp/B.edb"));
    EXPECT_NE(logText().find("cannot copy sp/B.edb"), std::string::npos) << logText();
}

INSTANTIATE_TEST_SUITE_P(StoreBackup, UnreadableStore, ::testing::Values("Garbage", "Directory"));

// The child runs the given number of slices of a backup and is then killed.
void killAfterSlices(const Text& base, int slices) {
    const pid_t child = fork();
    if (child == 0) {
        StoreBackup backup(base, kRecordFiles, kNow, 4);
        for (int slice = 0; slice < slices; ++slice) backup.runSlice();
        std::raise(SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// Killed after this share (in percent) of the slices a whole backup takes.
class InterruptedBackup : public StoreBackupTest, public ::testing::WithParamInterface<int> {
protected:
    int slicesOfAWholeBackup() {
        StoreBackup backup(base(), kRecordFiles, kNow - 3600, 4);
        int slices = 1;
        while (backup.runSlice() == StoreBackup::State::Running) ++slices;
        fs::remove_all(root());
        return slices;
    }
};

TEST_P(InterruptedBackup, LeavesNoBackupThatLooksWholeButIsNot) {
    makeCatalogue({"A", "B"}, numberedCards("s-", 2000), numberedCards("d-", 500));
    fillStore(base() + "delivered.edb", cards({"order-1"}));
    const int total = slicesOfAWholeBackup();
    ASSERT_GT(total, 15);
    killAfterSlices(base(), std::max(1, total * GetParam() / 100));

    for (const std::string& name : entries()) {
        if (backup::isPartialName(name)) continue;
        ASSERT_EQ(name, kNowName);
        const Text copy = copyBase(root() / name);
        EXPECT_EQ(readFromDisk(cataloguePath(copy), 1), readFromDisk(cataloguePath(base()), 1));
        for (const Text product : {"A", "B"}) {
            EXPECT_EQ(readFromDisk(stockStorePath(copy, product)), numberedCards("s-", 2000));
            EXPECT_EQ(readFromDisk(discardStorePath(copy, product)), numberedCards("d-", 500));
        }
        EXPECT_EQ(readFromDisk(copy + "delivered.edb"), cards({"order-1"}));
    }

    // The next start clears what the crash left; the next backup is whole.
    removeCrashLeftovers(base(), {});
    for (const std::string& name : entries()) EXPECT_FALSE(backup::isPartialName(name)) << name;
    StoreBackup next(base(), kRecordFiles, kNow + 60);
    ASSERT_EQ(runToEnd(next), StoreBackup::State::Finished);
    EXPECT_EQ(next.copied().size(), 6u);
}

// From the first slice to the last (publishing, then pruning) and past it.
INSTANTIATE_TEST_SUITE_P(StoreBackup, InterruptedBackup, ::testing::Values(0, 10, 30, 60, 90, 97, 100),
                         [](const auto& row) { return "After" + std::to_string(row.param) + "Percent"; });

TEST_F(StoreBackupTest, AnAbandonedBackupRemovesItsTemporaryDirectory) {
    makeCatalogue({"A"}, numberedCards("s-", 2000));
    {
        StoreBackup backup(base(), kRecordFiles, kNow, 4);
        for (int slice = 0; slice < 5; ++slice) ASSERT_EQ(backup.runSlice(), StoreBackup::State::Running);
        EXPECT_EQ(entries(), std::vector<std::string>{kNowName + backup::kPartialSuffix});
    }
    EXPECT_TRUE(entries().empty());
}

TEST(BackupNames, SortByTimeAndAreTellableFromTemporaries) {
    EXPECT_EQ(backup::nameFor(kNow).size(), 15u);
    EXPECT_LT(backup::nameFor(kNow), backup::nameFor(kNow + 1));
    EXPECT_LT(backup::nameFor(kNow + 59), backup::nameFor(kNow + 60));
    for (const char* name : {"20260806-143005", "20260806-143005-2", "20260806-143005-10"}) {
        EXPECT_TRUE(backup::isBackupName(name)) << name;
        EXPECT_FALSE(backup::isPartialName(name)) << name;
        EXPECT_TRUE(backup::isPartialName(std::string(name) + ".partial")) << name;
    }
    for (const char* name : {"", "notes", "2026-08-06", "20260806-1430", "20260806-143005-", "20260806_143005",
                             "20260806-143005.partial", "x20260806-143005"}) {
        EXPECT_FALSE(backup::isBackupName(name)) << name;
    }
    EXPECT_FALSE(backup::isPartialName(".partial"));
    EXPECT_FALSE(backup::isPartialName("notes.partial"));
}

}  // namespace
}  // namespace zenvik::test
