// Installing keeps every card. The data lies either in an older install
// (an update) or in the build tree where the program ran before (the first
// install, which moves it in); a real run of the program made it: a
// catalogue, a product's stores, server.ini, a delivery in the ledger, the
// browser profile signed in to the fake shop and its cookies.txt; while it
// runs, the install is refused. Then scripts/install puts the new build in
// place on a temporary HOME, and the program starts on the installed
// directory: its first poll carries the kept sign-in, it delivers the next
// card, and every card and ledger entry is there.
//
// The program reads no command line, so the runs go through
// program_instance (the program's own start sequence with the test's shop);
// the installed program file is checked to be the new build byte for byte.
#include "fake_delivery_server.h"
#include "fake_shop.h"
#include "program_process.h"
#include "store/card_store.h"
#include "store/catalogue.h"
#include "store/delivery_ledger.h"
#include "store/store_paths.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace zenvik::test {
namespace {

namespace fs = std::filesystem;

const std::string kSignedIn = "zsid=signed-in";
const Text kProduct = text::narrow("测试卡");

enum class DataBefore { InAnOlderInstall, InTheBuildTree };

void PrintTo(DataBefore before, std::ostream* out) {
    *out << (before == DataBefore::InAnOlderInstall ? "in an older install" : "in the build tree");
}

Text base(const fs::path& directory) { return directory.string() + "/"; }

// The files that hold the seller's cards, settings and sign-in, by their
// path below the directory, with their bytes.
std::map<std::string, std::string> keptFiles(const fs::path& directory) {
    std::map<std::string, std::string> files;
    for (const char* name : {"sp.edb", "ledger.db", "server.ini", "browser/cookies.txt"})
        if (fs::exists(directory / name)) files[name] = fileText(directory / name);
    for (const auto& entry : fs::directory_iterator(directory / "sp"))
        if (entry.is_regular_file()) files["sp/" + entry.path().filename().string()] = fileText(entry.path());
    return files;
}

std::vector<Text> numbers(const std::optional<std::vector<Card>>& cards) {
    std::vector<Text> result;
    for (const Card& card : cards.value_or(std::vector<Card>{})) result.push_back(card.number);
    return result;
}

class InstallKeepsTheData : public ::testing::TestWithParam<DataBefore> {
protected:
    InstallKeepsTheData() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The seller's HOME and XDG directories are the test's own.
        for (const char* name :
             {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
            const char* value = std::getenv(name);
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
            const fs::path place = scratch_.path() / name;
            fs::create_directories(place);
            fs::permissions(place, fs::perms::owner_all);
            setenv(name, place.c_str(), 1);
        }
        installed_ = scratch_.path() / "HOME" / ".local" / "opt" / "zenvik";
        build_ = scratch_.path() / "build";
        fs::create_directories(build_ / "src");
        fs::create_directories(build_ / "tools");
        fs::create_symlink(fs::path(ZENVIK_BUILD_DIR) / "src" / "zenvik", build_ / "src" / "zenvik");
        fs::create_symlink(fs::path(ZENVIK_BUILD_DIR) / "tools" / "zenvik_desktop_entry",
                           build_ / "tools" / "zenvik_desktop_entry");
        shop_.requireCookie(kSignedIn);
        shop_.signInBrowsers(kSignedIn + "; Max-Age=31536000; Path=/");
    }
    ~InstallKeepsTheData() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    fs::path dataDirectory() const { return GetParam() == DataBefore::InAnOlderInstall ? installed_ : build_ / "src"; }

    // A catalogue with one product of three cards, and the delivery
    // server's address.
    void fillStores(const fs::path& directory) {
        fs::create_directories(directory / "sp");
        RecordDatabase db;
        Catalogue catalogue(db, base(directory));
        ASSERT_TRUE(catalogue.create());
        ASSERT_TRUE(catalogue.open());
        ASSERT_EQ(catalogue.add(kProduct).outcome, AddOutcome::Added);
        ASSERT_EQ(CardStore(db, base(directory), kProduct)
                      .addToStock({{"c1", "pw1", ""}, {"c2", "pw2", ""}, {"c3", "pw3", ""}}, "t"),
                  CardStoreOutcome::Done);
        std::ofstream(directory / "server.ini", std::ios::binary) << delivery_.address();
    }

    // A run of the program on the directory: the browser signs in, order 51
    // gets card c1 and is consigned, and the seller quits. While it runs,
    // the install is refused and says to quit from the tray first.
    void runBefore(const fs::path& directory) {
        shop_.setOrders({{"51", kProduct, "a", "61"}});
        ProgramInstance program(base(directory), scratch_.path(), shop_.host(), "before");
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(waitFor([&] { return shop_.signIns() == 1 && program.told("loaded") >= 1; }));
        EXPECT_NE(install(), 0);
        EXPECT_NE(installOutput().find("choose 退出"), std::string::npos) << installOutput();
        // From now on only what the program kept can sign it in.
        shop_.signInBrowsers("");
        program.command("deliver");
        ASSERT_TRUE(waitFor([&] { return shop_.consignedOrderIds() == std::vector<std::string>{"61"}; }));
        ASSERT_TRUE(program.quit());
    }

    // scripts/install on the build directory; its exit status.
    int install() {
        const std::string command = "bash '" + std::string(ZENVIK_SOURCE_DIR) + "/scripts/install' '" +
                                    build_.string() + "' >'" + (scratch_.path() / "install.out").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string installOutput() const { return fileText(scratch_.path() / "install.out"); }

    TempDir scratch_;
    std::map<std::string, std::optional<std::string>> saved_;
    fs::path installed_;
    fs::path build_;
    FakeShop shop_;
    FakeDeliveryServer delivery_;
};

TEST_P(InstallKeepsTheData, TheInstalledProgramStartsSignedInOnEveryCard) {
    const fs::path before = dataDirectory();
    if (GetParam() == DataBefore::InAnOlderInstall) {
        fs::create_directories(installed_);
        std::ofstream(installed_ / "zenvik") << "an older build";
    }
    ASSERT_NO_FATAL_FAILURE(fillStores(before));
    ASSERT_NO_FATAL_FAILURE(runBefore(before));
    const std::map<std::string, std::string> kept = keptFiles(before);
    ASSERT_EQ(kept.count("browser/cookies.txt"), 1u);
    ASSERT_EQ(kept.count("ledger.db"), 1u);

    ASSERT_EQ(install(), 0) << installOutput();
    EXPECT_EQ(fileText(installed_ / "zenvik"), fileText(fs::path(ZENVIK_BUILD_DIR) / "src" / "zenvik"));
    EXPECT_EQ(keptFiles(installed_), kept);
    if (GetParam() == DataBefore::InTheBuildTree) {
        EXPECT_NE(installOutput().find("Moved Zenvik's data"), std::string::npos) << installOutput();
        EXPECT_FALSE(fs::exists(before / "sp.edb"));
    }

    shop_.addOrder({"52", kProduct, "b", "62"});
    const std::size_t from = shop_.requests().size();
    ProgramInstance program(base(installed_), scratch_.path(), shop_.host(), "after");
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitFor([&] { return program.told("shown") == 1; })) << program.errors();
    program.command("deliver");
    const auto firstPoll = [&]() -> std::optional<RecordedRequest> {
        const auto requests = shop_.requests();
        for (std::size_t i = from; i < requests.size(); ++i)
            if (isPoll(requests[i])) return requests[i];
        return std::nullopt;
    };
    ASSERT_TRUE(waitFor([&] { return firstPoll().has_value(); }));
    EXPECT_NE(firstPoll()->cookie.find(kSignedIn), std::string::npos) << firstPoll()->cookie;
    EXPECT_TRUE(waitFor([&] { return shop_.consignedOrderIds() == std::vector<std::string>{"61", "62"}; }));
    EXPECT_TRUE(program.quit());
    EXPECT_EQ(shop_.signIns(), 1u);

    RecordDatabase db;
    CardStore store(db, base(installed_), kProduct);
    EXPECT_EQ(numbers(store.soldCards()), (std::vector<Text>{"c1", "c2"}));
    EXPECT_EQ(numbers(store.stockCards()), std::vector<Text>{"c3"});
    DeliveryLedger ledger;
    ASSERT_TRUE(ledger.open(ledgerPath(base(installed_)), deliveredStorePath(base(installed_))));
    std::vector<std::pair<Text, Text>> entries;
    for (const LedgerEntry& entry : ledger.entries()) entries.emplace_back(entry.orderNumber, entry.card.number);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::pair<Text, Text>>{{"51", "c1"}, {"52", "c2"}}));
}

INSTANTIATE_TEST_SUITE_P(Install, InstallKeepsTheData,
                         ::testing::Values(DataBefore::InAnOlderInstall, DataBefore::InTheBuildTree),
                         [](const auto& test) {
                             return test.param == DataBefore::InAnOlderInstall ? "OverAnOlderInstall"
                                                                               : "MovingInFromTheBuildTree";
                         });

}  // namespace
}  // namespace zenvik::test
