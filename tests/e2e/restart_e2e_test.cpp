// The seller's sign-in and deliveries across restarts of the program, with
// the real browser profile on disk. The browser engine runs once per
// process, so every start of the program is a child process
// (program_instance, through ProgramInstance) on the same program
// directory; the fake shop and the delivery server run in this process.
#include "fake_delivery_server.h"
#include "fake_shop.h"
#include "fault_server.h"
#include "platform/instance_lock.h"
#include "program_process.h"
#include "store/card_store.h"
#include "store/catalogue.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

namespace zenvik::test {
namespace {

using namespace std::chrono_literals;

const std::string kSignedIn = "zsid=signed-in";
const Text kProduct = text::narrow("测试卡");

class RestartE2e : public ::testing::Test {
protected:
    RestartE2e() {
        // Widgets without a display, whoever runs the test.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        shop.requireCookie(kSignedIn);
        shop.signInBrowsers(kSignedIn + "; Max-Age=31536000; Path=/");
    }
    // The instances go before the servers they talk to.
    ~RestartE2e() override { instance.reset(); }

    ProgramInstance& start(const std::string& name) {
        instance.reset();
        instance = std::make_unique<ProgramInstance>(dir, shop.host(), name);
        EXPECT_TRUE(instance->started());
        EXPECT_TRUE(waitFor([&] { return instance->told("shown") == 1; })) << name << " did not start";
        return *instance;
    }

    // The first instance: its order-list browser loads the order list at
    // start, and the shop signs it in.
    void signInOnFirstStart() {
        start("first");
        ASSERT_TRUE(waitFor([&] { return shop.signIns() == 1 && instance->told("loaded") >= 1; }));
        // From now on only what the program kept can sign it in.
        shop.signInBrowsers("");
    }

    std::vector<RecordedRequest> requests(bool polls, std::size_t from = 0) const {
        std::vector<RecordedRequest> chosen;
        const auto all = shop.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            if (isPoll(all[i]) == polls && all[i].target.starts_with("/user/order_list_new.htm"))
                chosen.push_back(all[i]);
        return chosen;
    }
    std::vector<RecordedRequest> polls(std::size_t from = 0) const { return requests(true, from); }
    std::vector<RecordedRequest> browserLoads(std::size_t from = 0) const { return requests(false, from); }

    static bool signedIn(const RecordedRequest& request) { return request.cookie.find(kSignedIn) != std::string::npos; }

    TempDir dir;
    FakeShop shop;
    std::unique_ptr<ProgramInstance> instance;
};

enum class FirstEnd { Quit, KilledAfter30s };
void PrintTo(FirstEnd end, std::ostream* out) { *out << (end == FirstEnd::Quit ? "quit" : "killed after 30 s"); }

class SignInAcrossRestarts : public RestartE2e, public ::testing::WithParamInterface<FirstEnd> {};

// The browser signed in once; after a restart, whether the first run was
// quit or killed, the very first poll carries the sign-in, and so does the
// browser's first page.
TEST_P(SignInAcrossRestarts, FirstPollOfTheNextRunCarriesTheSignIn) {
    signInOnFirstStart();
    if (GetParam() == FirstEnd::Quit) {
        ASSERT_TRUE(instance->quit());
    } else {
        std::this_thread::sleep_for(30s);
        instance->kill();
    }
    const std::size_t before = shop.requests().size();

    start("second");
    instance->command("deliver");
    ASSERT_TRUE(waitFor([&] { return !polls(before).empty() && !browserLoads(before).empty(); }));
    EXPECT_TRUE(signedIn(polls(before).front())) << polls(before).front().cookie;
    EXPECT_TRUE(signedIn(browserLoads(before).front())) << browserLoads(before).front().cookie;
    EXPECT_EQ(shop.signIns(), 1u);
    EXPECT_TRUE(instance->quit());
}

INSTANTIATE_TEST_SUITE_P(RestartE2e, SignInAcrossRestarts, ::testing::Values(FirstEnd::Quit, FirstEnd::KilledAfter30s),
                         [](const auto& test) { return test.param == FirstEnd::Quit ? "Quit" : "KilledAfter30s"; });

// The shop signs the seller out in its answer to a poll: the next poll goes
// without the cookie, the browser has lost it too, and so has the next run.
TEST_F(RestartE2e, SignOutInAPollsAnswerReachesTheBrowserAndTheNextRun) {
    signInOnFirstStart();
    instance->command("deliver");
    ASSERT_TRUE(waitFor([&] { return !polls().empty(); }));
    EXPECT_TRUE(signedIn(polls().front()));

    const std::size_t signOutFrom = shop.requests().size();
    shop.setCookieOnOrderList("zsid=; Max-Age=0; Path=/");
    // The first poll after this carries the cookie and is answered with the
    // sign-out (unless one on its way was answered so already); every poll
    // after it goes without.
    ASSERT_TRUE(waitFor([&] { return polls(signOutFrom).size() >= 3; }));
    const auto after = polls(signOutFrom);
    std::size_t signedOut = 0;
    while (signedOut < after.size() && signedIn(after[signedOut])) ++signedOut;
    EXPECT_LE(signedOut, 1u) << "polls that carried the cookie after the sign-out";
    for (std::size_t i = signedOut; i < after.size(); ++i) EXPECT_FALSE(signedIn(after[i])) << i << after[i].cookie;

    const std::size_t reloadFrom = shop.requests().size();
    instance->command("reload");
    ASSERT_TRUE(waitFor([&] { return !browserLoads(reloadFrom).empty(); }));
    EXPECT_FALSE(signedIn(browserLoads(reloadFrom).front())) << browserLoads(reloadFrom).front().cookie;
    ASSERT_TRUE(instance->quit());

    const std::size_t restartFrom = shop.requests().size();
    start("second");
    instance->command("deliver");
    ASSERT_TRUE(waitFor([&] { return !polls(restartFrom).empty() && !browserLoads(restartFrom).empty(); }));
    EXPECT_FALSE(signedIn(polls(restartFrom).front())) << polls(restartFrom).front().cookie;
    EXPECT_FALSE(signedIn(browserLoads(restartFrom).front())) << browserLoads(restartFrom).front().cookie;
    EXPECT_TRUE(instance->quit());
}

// The whole loop across a restart: the first run delivers the first order
// and quits, the second run delivers the order that came meanwhile.
TEST_F(RestartE2e, EachRunDeliversItsOrder) {
    {
        RecordDatabase db;
        Catalogue catalogue(db, dir.base());
        std::filesystem::create_directories(dir.path() / "sp");
        ASSERT_TRUE(catalogue.create());
        ASSERT_TRUE(catalogue.open());
        ASSERT_EQ(catalogue.add(kProduct).outcome, AddOutcome::Added);
        ASSERT_EQ(CardStore(db, dir.base(), kProduct).addToStock({{"c1", "pw", ""}, {"c2", "pw", ""}}, "t"),
                  CardStoreOutcome::Done);
    }
    FakeDeliveryServer delivery;
    std::ofstream(dir.path() / "server.ini", std::ios::binary) << delivery.address();
    shop.setOrders({{"51", kProduct, "a", "61"}});

    signInOnFirstStart();
    instance->command("deliver");
    ASSERT_TRUE(waitFor([&] { return shop.consignedOrderIds() == std::vector<std::string>{"61"}; }));
    ASSERT_TRUE(instance->quit());

    shop.addOrder({"52", kProduct, "b", "62"});
    start("second");
    instance->command("deliver");
    EXPECT_TRUE(waitFor([&] { return shop.consignedOrderIds() == std::vector<std::string>{"61", "62"}; }));
    EXPECT_TRUE(instance->quit());

    const auto reports = delivery.requests();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].target.find("&ddh=%35%31&card=%63%31&"), std::string::npos) << reports[0].target;
    EXPECT_NE(reports[1].target.find("&ddh=%35%32&card=%63%32&"), std::string::npos) << reports[1].target;
    RecordDatabase db;
    EXPECT_EQ(CardStore(db, dir.base(), kProduct).soldCount(), 2u);
    EXPECT_EQ(CardStore(db, dir.base(), kProduct).stockCount(), 0u);
}

std::size_t starts(const TempDir& dir) {
    const std::string log = fileText(dir.path() / "log" / "zenvik.log");
    std::size_t count = 0;
    for (std::size_t at = 0; (at = log.find(" started in ", at)) != std::string::npos; ++at) ++count;
    return count;
}

// The seller starts the program again while it runs, its window minimised:
// the running window comes back, and the second start ends at once, before
// it writes anything; the first goes on delivering.
TEST_F(RestartE2e, ASecondStartBringsTheRunningWindowForward) {
    start("first");
    instance->command("minimize");
    instance->command("state");
    ASSERT_TRUE(waitFor([&] { return instance->told("minimized") == 1; }));

    ProgramInstance second(dir, shop.host(), "second");
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.endsByItself(), std::optional<int>(0)) << second.errors();
    EXPECT_EQ(second.told("shown"), 0u);
    EXPECT_EQ(starts(dir), 1u);

    instance->command("state");
    EXPECT_TRUE(waitFor([&] { return instance->told("normal") == 1; }));
    const std::size_t before = shop.requests().size();
    instance->command("deliver");
    EXPECT_TRUE(waitFor([&] { return !polls(before).empty(); }));
    EXPECT_TRUE(instance->quit());

    // Once the first has ended, a start is a start again.
    start("third");
    EXPECT_EQ(starts(dir), 2u);
    EXPECT_TRUE(instance->quit());
}

// A program holds the directory but does not answer the call: the second
// start says so and starts nothing. (This test holds the lock itself.)
TEST_F(RestartE2e, ASecondStartThatCannotReachTheRunningProgramSaysSo) {
    const InstanceLock held(dir.path() / "zenvik.lock");
    ASSERT_EQ(held.outcome(), InstanceLock::Outcome::Taken);

    ProgramInstance second(dir, shop.host(), "second");
    ASSERT_TRUE(second.started());
    EXPECT_TRUE(waitFor([&] { return second.errors().find("本程序已经在这个目录中运行") != std::string::npos; }))
        << second.errors();
    // Its message box waits for the seller; meanwhile it has started nothing.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(second.told("shown"), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "log"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "browser"));
    EXPECT_TRUE(shop.requests().empty());
}

// A shop that reads the poll and never answers: "退出" in the tray menu
// still ends the program at once, the request with it.
TEST(HangingShop, TrayExitEndsTheProgramWithinASecond) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TempDir dir;
    FaultServer shop(FaultServer::Fault::HangAfterRequest);
    ProgramInstance program(dir, "127.0.0.1:" + std::to_string(shop.port()), "hanging");
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitFor([&] { return program.told("shown") == 1; }));
    program.command("deliver");
    const auto polled = [&] {
        const auto heads = shop.heads();
        return std::any_of(heads.begin(), heads.end(),
                           [](const std::string& head) { return head.find("MSIE 6.0") != std::string::npos; });
    };
    ASSERT_TRUE(waitFor(polled));
    std::this_thread::sleep_for(300ms);  // well inside the wait for the answer
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(program.quit("exit", 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
}

}  // namespace
}  // namespace zenvik::test
