// What a crash leaves in the program's directory, removed at the next start:
// every kind of leftover made by hand, and real super-journals left by a
// process killed inside a commit across a product's stock and the delivery
// ledger.

#include "store/crash_leftovers.h"
#include "kill_point_vfs.h"
#include "program_directory.h"
#include "store/card_store.h"

#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <fstream>

namespace zenvik::test {
namespace {

namespace fs = std::filesystem;

TEST(LeftoverNames, AreNeverTheNamesOfStoresOrTheirJournals) {
    struct Case {
        const char* name;
        bool storeTemporary;
        bool superJournal;
    };
    const Case cases[] = {
        {"sp.edb.new-Ab3dE9", true, false},
        {"sp.edb.new-Ab3dE9-journal", true, false},
        {"测试2.edb.new-000000", true, false},
        {"sp.edb.new-Ab3d", false, false},  // too short for mkstemp's six
        {"sp.edb.new-Ab3dE9x", false, false},
        {"sp.edb.new-Ab.dE9", false, false},
        {"x.new-abcdef.edb", false, false},          // a product "x.new-abcdef"
        {"x.new-abcdef.edb-journal", false, false},  // its hot journal
        {".new-abcdef", false, false},
        {"sp.edb", false, false},
        {"A.edb-journal", false, false},
        {"A.edb-mj0A1B2C93F", false, true},
        {"delivered.edb-mjabc", false, true},
        {"A-mjAB.edb", false, false},  // a product "A-mjAB"
        {"A.edb-mj", false, false},
        {"A.edb-mjXYZ", false, false},
        {"-mj12", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isStoreTemporaryName(c.name), c.storeTemporary) << c.name;
        EXPECT_EQ(isSuperJournalName(c.name), c.superJournal) << c.name;
    }
}

class CrashLeftovers : public ProgramDirectoryTest {
protected:
    fs::path at(const std::string& relative) const { return dir.path() / relative; }

    void write(const std::string& relative, const std::string& bytes = "x") const {
        fs::create_directories(at(relative).parent_path());
        std::ofstream(at(relative), std::ios::binary) << bytes;
    }

    // The super-journals in "sp/".
    std::vector<std::string> superJournals() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(at("sp"))) {
            const std::string name = entry.path().filename().string();
            if (isSuperJournalName(name)) names.push_back(name);
        }
        return names;
    }
};

TEST_F(CrashLeftovers, RemovesTheProgramsOwnTemporariesAndNothingElse) {
    const std::vector<std::string> leftovers = {"sp.edb.new-Ab3dE9",
                                                "sp.edb.new-Ab3dE9-journal",
                                                "delivered.edb.new-x0Y1z2",
                                                "sp/A.edb.new-QWErty",
                                                "sp/A2.edb.new-123456-journal",
                                                "server.ini.tmp",
                                                "backup/20260101-120000.partial/sp/A.edb",
                                                "backup/20260101-120000-2.partial/sp.edb"};
    const std::vector<std::string> kept = {"sp.edb",
                                           "sp/A.edb",
                                           "sp/A.edb-journal",
                                           "sp/A2.edb",
                                           "server.ini",
                                           "delivered.edb-journal",
                                           "backup/20260101-120000/sp.edb",
                                           "backup/notes.partial/x",
                                           "sp/deleted/A.edb.new-QWErty",
                                           "sp/x.new-abc.edb",
                                           "other/sp.edb.new-Ab3dE9"};
    for (const std::string& file : leftovers) write(file);
    for (const std::string& file : kept) write(file);

    const std::vector<fs::path> removed = removeCrashLeftovers(base(), {"server.ini.tmp"});

    for (const std::string& file : leftovers) EXPECT_FALSE(fs::exists(at(file))) << file;
    for (const std::string& file : kept) EXPECT_TRUE(fs::exists(at(file))) << file;
    EXPECT_FALSE(fs::exists(at("backup/20260101-120000.partial")));
    EXPECT_EQ(removed.size(), leftovers.size());
}

// The end of a rollback journal that names its super-journal, as SQLite
// writes it: lock page number, the name, its length, checksum, magic.
std::string journalNaming(const std::string& superJournal) {
    std::string bytes(512, '\0');  // a header never written: SQLite leaves such a journal alone
    auto put32 = [&](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xff);
    };
    std::uint32_t checksum = 0;
    for (const char c : superJournal) checksum += static_cast<std::uint32_t>(static_cast<signed char>(c));
    put32(0x40000000 / 4096 + 1);
    bytes += superJournal;
    put32(static_cast<std::uint32_t>(superJournal.size()));
    put32(checksum);
    bytes += std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    return bytes;
}

struct SuperJournalCase {
    const char* name;
    std::string superJournal;              // relative to the program's directory
    std::vector<std::string> listed;       // journal paths it names; "@" stands for the directory
    std::vector<std::string> namingIt;     // journals that are there and name it, relative
    std::vector<std::string> notNamingIt;  // journals that are there and name none
    bool kept;
};

class SuperJournalLeftover : public CrashLeftovers, public ::testing::WithParamInterface<SuperJournalCase> {};

TEST_P(SuperJournalLeftover, GoesOnlyWhenNoJournalItListsNamesItBack) {
    const SuperJournalCase& c = GetParam();
    auto full = [&](std::string path) { return path.rfind('@', 0) == 0 ? dir.path().string() + path.substr(1) : path; };
    std::string contents;
    for (const std::string& listed : c.listed) {
        contents += full(listed);
        contents += '\0';
    }
    write(c.superJournal, contents);
    for (const std::string& journal : c.namingIt) write(journal, journalNaming(full("@/" + c.superJournal)));
    for (const std::string& journal : c.notNamingIt) write(journal, std::string(512, '\0'));

    removeCrashLeftovers(base(), {});

    EXPECT_EQ(fs::exists(at(c.superJournal)), c.kept);
    for (const auto* journals : {&c.namingIt, &c.notNamingIt}) {
        for (const std::string& journal : *journals) EXPECT_TRUE(fs::exists(at(journal))) << journal;
    }
}

const std::vector<std::string> kThreeJournals = {"@/sp/A.edb-journal", "@/sp/A2.edb-journal",
                                                 "@/delivered.edb-journal"};

INSTANTIATE_TEST_SUITE_P(
    CrashLeftovers, SuperJournalLeftover,
    ::testing::Values(SuperJournalCase{"NoListedJournalLeft", "sp/A.edb-mj1A2B3C9D4", kThreeJournals, {}, {}, false},
                      SuperJournalCase{"OneListedJournalNamesIt",
                                       "sp/A.edb-mj1A2B3C9D4",
                                       kThreeJournals,
                                       {"delivered.edb-journal"},
                                       {"sp/A2.edb-journal"},
                                       true},
                      // Killed before any journal was told of it: each rolls back alone.
                      SuperJournalCase{"ListedJournalsNameNone",
                                       "sp/A.edb-mj1A2B3C9D4",
                                       kThreeJournals,
                                       {},
                                       {"sp/A.edb-journal", "sp/A2.edb-journal", "delivered.edb-journal"},
                                       false},
                      SuperJournalCase{"OnlyAnUnlistedJournalNamesIt",
                                       "sp/A.edb-mj1A2B3C9D4",
                                       {"@/sp/A.edb-journal"},
                                       {"sp/B.edb-journal"},
                                       {},
                                       false},
                      SuperJournalCase{"EmptyAsWrittenByACrash", "sp/A.edb-mj1A2B3C9D4", {}, {}, {}, false},
                      // Written from where the program's directory lay before it was moved.
                      SuperJournalCase{"DirectoryMovedSince",
                                       "sp/A.edb-mj1A2B3C9D4",
                                       {"/old/place/sp/A.edb-journal", "/old/place/sp/A2.edb-journal"},
                                       {"sp/A2.edb-journal"},
                                       {},
                                       true},
                      SuperJournalCase{
                          "BesideTheCatalogue", "sp.edb-mj0000009FF", {"@/sp.edb-journal"}, {}, {}, false}),
    [](const auto& row) { return std::string(row.param.name); });

// A delivery's first step, the card reserved for its order (one commit
// across the product's stock and the ledger), killed with SIGKILL at one
// instant of its commit.
struct KilledCommit {
    const char* name;
    KillPoint point;
    bool superJournalLeft;  // right after the kill
    bool keptAtStart;       // by the cleanup before any store is opened
    bool whole;             // the card was reserved (else nothing happened)
};

class KilledMultiFileCommit : public CrashLeftovers, public ::testing::WithParamInterface<KilledCommit> {
protected:
    void SetUp() override {
        fillStore(stock("P"), cards({"A", "B"}));
        fillStore(sold("P"), cards({"Z"}));
        for (const Text& path : {stock("P"), sold("P")}) ASSERT_TRUE(db.closeStore(path));
        ASSERT_TRUE(DeliveryLedger().open(ledgerPath(base()), {}));
    }

    void expectFiles(bool whole) {
        EXPECT_EQ(readFromDisk(stock("P")), whole ? cards({"B"}) : cards({"A", "B"}));
        EXPECT_EQ(readFromDisk(sold("P")), cards({"Z"}));
        DeliveryLedger ledger;
        ASSERT_TRUE(ledger.open(ledgerPath(base()), {}));
        const std::vector<LedgerEntry> entries = ledger.entries();
        ASSERT_EQ(entries.size(), whole ? 1u : 0u);
        if (whole) {
            EXPECT_EQ(entries[0].orderNumber, "order-1");
            EXPECT_EQ(entries[0].state, LedgerState::Reserved);
            EXPECT_EQ(entries[0].card, (Card{"A", "pw-A", "t"}));
        }
    }
};

TEST_P(KilledMultiFileCommit, LeavesStoresWholeOrAbsentAndNoSuperJournalInTheEnd) {
    const KilledCommit& c = GetParam();
    const pid_t child = fork();
    if (child == 0) {
        installKillPoint(c.point);
        RecordDatabase killed;
        DeliveryLedger ledger;
        LedgerEntry order;
        order.orderNumber = "order-1";
        order.product = "P";
        const bool opened = static_cast<bool>(ledger.open(ledgerPath(base()), {}));
        if (opened) CardStore(killed, base(), "P").reserveFirstCard(ledger, order, 1);
        _exit(opened ? 0 : 1);  // not killed: the test fails below
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    ASSERT_EQ(superJournals().size(), c.superJournalLeft ? 1u : 0u);

    // At start, before any store is opened: a super-journal that a journal
    // names is kept, for SQLite to roll the files back together.
    removeCrashLeftovers(base(), {});
    EXPECT_EQ(superJournals().size(), c.keptAtStart ? 1u : 0u);

    expectFiles(c.whole);

    // Once the files have been opened, no journal is left; the next start
    // removes a super-journal that SQLite did not remove itself.
    removeCrashLeftovers(base(), {});
    EXPECT_TRUE(superJournals().empty());
    expectFiles(c.whole);
}

INSTANTIATE_TEST_SUITE_P(
    CrashLeftovers, KilledMultiFileCommit,
    ::testing::Values(KilledCommit{"SuperJournalWritten", KillPoint::SuperJournalWritten, true, false, false},
                      KilledCommit{"FirstStoreWritten", KillPoint::FirstStoreWritten, true, true, false},
                      KilledCommit{"BeforeCommitPoint", KillPoint::BeforeCommitPoint, true, true, false},
                      KilledCommit{"AfterCommitPoint", KillPoint::AfterCommitPoint, false, false, true}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zenvik::test
