#include "delivery_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace zenvik::test {
namespace {

const Text kProduct = "card";

// A delivery at 10 s on a polling period of 10 s, then the cycle.
class ConsignCycle : public DeliveryFixture {
protected:
    void SetUp() override {
        addProduct(kProduct);
        addCards(kProduct, {{"c1", "p1"}, {"c2", "p2"}, {"c3", "p3"}});
        listOrders({{"1", kProduct, "nick", "9"}});
        view.onPress = [this] { pressTimes.push_back(clock.now()); };
        monitor->setPeriod(10000);
        clock.advance(10000);
        ASSERT_EQ(deliveryRequests().size(), 1u);
        // The shop has taken the consignment by the time polling resumes.
        listOrders({});
    }

    std::size_t polls() const { return http.requests.size() - deliveryRequests().size(); }

    std::vector<std::int64_t> pressTimes;
};

TEST_F(ConsignCycle, PressesFourTimesThenResumesPollingAfterAWholePeriod) {
    clock.advance(2500);
    EXPECT_EQ(pressTimes, (std::vector<std::int64_t>{10500, 11000, 11500, 12000}));
    EXPECT_EQ(consign->period(), 0);
    EXPECT_EQ(buffer->period(), 0);
    EXPECT_EQ(monitor->period(), 10000);
    EXPECT_EQ(polls(), 1u);

    clock.advance(9999);
    EXPECT_EQ(polls(), 1u);
    clock.advance(1);
    EXPECT_EQ(polls(), 2u);
    EXPECT_EQ(pressTimes.size(), 4u);
}

TEST_F(ConsignCycle, TakesThePeriodFromThePeriodTextAtTheEnd) {
    service->setPeriodText("0.5");
    clock.advance(2500);
    EXPECT_EQ(monitor->period(), 5000);
    clock.advance(5000);
    EXPECT_EQ(polls(), 2u);
}

TEST_F(ConsignCycle, PeriodOfZeroOrLessEndsPollingSilently) {
    int n = 0;
    for (const Text& period : {Text(""), Text("0"), Text("-1")}) {
        SCOPED_TRACE(period);
        service->setPeriodText(period);
        if (n++ > 0) {  // every further case starts with a delivery of its own
            listOrders({{"800" + std::to_string(n), kProduct, "nick", "9"}});
            monitor->setPeriod(10000);
            clock.advance(10000);
            ASSERT_EQ(consign->period(), 500);
            listOrders({});
        }
        clock.advance(2500);
        EXPECT_EQ(monitor->period(), 0);
        EXPECT_EQ(consign->period(), 0);
        EXPECT_EQ(buffer->period(), 0);
        const std::size_t before = polls();
        clock.advance(600000);
        EXPECT_EQ(polls(), before);
        EXPECT_TRUE(view.notices.empty());
    }
}

// The page bridge holds timer ticks while it waits for the page, and runs
// them when the press is over, still inside the ConsignTimer tick. A
// BufferTimer tick that fell due then ends the cycle; the ConsignTimer tick
// must not arm BufferTimer again afterwards, or one more BufferTimer tick
// would restart polling 2 s after the cycle, whatever the seller switched.
TEST_F(ConsignCycle, ABufferTickHeldInsideThePressEndsTheCycleForGood) {
    view.onPress = [&] {
        pressTimes.push_back(clock.now());
        if (pressTimes.size() != 4) return;
        TickHold bridgeWaits;
        clock.advance(600);  // BufferTimer and ConsignTimer fall due meanwhile
    };
    clock.advance(2000);
    EXPECT_EQ(pressTimes, (std::vector<std::int64_t>{10500, 11000, 11500, 12000}));
    EXPECT_EQ(consign->period(), 0);
    EXPECT_EQ(buffer->period(), 0);
    EXPECT_EQ(monitor->period(), 10000);

    // The seller switches automatic delivery off right after the cycle.
    monitor->setPeriod(0);
    clock.advance(60000);
    EXPECT_EQ(monitor->period(), 0);
    EXPECT_EQ(polls(), 1u);
}

TEST_F(ConsignCycle, ABufferTickRunDirectlyInsideAPressIsHarmless) {
    bool nested = false;
    view.onPress = [&] {
        pressTimes.push_back(clock.now());
        if (nested) return;
        nested = true;
        loop->bufferTick();  // run by a nested message loop inside the press
    };
    clock.advance(500);
    EXPECT_EQ(consign->period(), 0);
    EXPECT_EQ(buffer->period(), 0);
    EXPECT_EQ(monitor->period(), 10000);
    clock.advance(10000);
    EXPECT_EQ(pressTimes, std::vector<std::int64_t>{10500});
    EXPECT_EQ(polls(), 2u);
}

TEST_F(ConsignCycle, SwitchingMonitoringOnDuringTheCycleStartsPollingAtOnce) {
    clock.advance(700);
    monitor->setPeriod(10000);
    clock.advance(1800);
    EXPECT_EQ(monitor->period(), 10000);
    // The BufferTimer tick set the same period, which does not restart it.
    clock.advance(8000);
    EXPECT_EQ(polls(), 1u);
    clock.advance(500);
    EXPECT_EQ(polls(), 2u);
}

// A rush of orders: the polling switched on at the shortest period, twenty
// orders waiting. Each cycle's end polls at once while more orders were
// listed, so all are served within 10 s + 20 × 2.5 s of the clock, one at a
// time: no poll ever falls inside a consign cycle.
class Backlog : public DeliveryFixture {
protected:
    void SetUp() override {
        addProduct(kProduct);
        std::vector<std::pair<Text, Text>> cards;
        for (int k = 0; k < 20; ++k) {
            cards.push_back({"c" + std::to_string(k), "p"});
            waiting.push_back({std::to_string(5000 + k), kProduct, "nick", std::to_string(9000 + k)});
        }
        addCards(kProduct, cards);
        listOrders(waiting);
        // The shop consigns an order when its page is pressed, unless the
        // test makes it take more presses.
        view.onPress = [this] {
            const auto pressed = std::find_if(waiting.begin(), waiting.end(), [this](const PageOrder& order) {
                const std::optional<LedgerEntry> entry = ledger->entryFor(order.orderNumber);
                return entry && entry->id == view.shownEntry;
            });
            if (pressed == waiting.end() || --pressesToConsign[pressed->orderNumber] > 0) return;
            waiting.erase(pressed);
            listOrders(waiting);
        };
        http.onGet = [this](const std::string& url) {
            if (url != http.orderListAddress) return;
            pollTimes.push_back(clock.now());
            EXPECT_EQ(consign->period(), 0) << "a poll inside a consign cycle at " << clock.now();
        };
    }

    std::vector<PageOrder> waiting;
    std::map<Text, int> pressesToConsign;  // more than one for a slow shop
    std::vector<std::int64_t> pollTimes;
};

TEST_F(Backlog, TwentyOrdersAreServedOneCycleApart) {
    service->setPeriodText("1");
    service->switchMonitoring(true);
    clock.advance(10000 + 20 * 2500);
    EXPECT_TRUE(waiting.empty()) << waiting.size() << " orders still wait";
    EXPECT_EQ(deliveredCards().size(), 20u);
    // The first poll came at once, and one poll per cycle after it.
    ASSERT_FALSE(pollTimes.empty());
    EXPECT_LE(pollTimes.front(), 1);
    ASSERT_GE(pollTimes.size(), 20u);
    for (std::size_t k = 1; k < 20; ++k) EXPECT_GE(pollTimes[k] - pollTimes[k - 1], 2500) << k;
}

// The first order is consigned only by its second cycle's presses (its page
// loaded late), or never: the orders behind it wait for that one cycle, or
// for the cycles that make it unconfirmed, and no longer.
struct SlowShop {
    const char* name;
    int presses;      // presses until the shop consigns the first order
    int extraCycles;  // cycles it costs beyond its first
    std::size_t consigned;
};

class BacklogBehindAnOrderStillListed : public Backlog, public ::testing::WithParamInterface<SlowShop> {};

TEST_P(BacklogBehindAnOrderStillListed, WaitsNoLongerThanItsCycles) {
    const SlowShop& c = GetParam();
    pressesToConsign[waiting.front().orderNumber] = c.presses;
    service->setPeriodText("1");
    service->switchMonitoring(true);
    clock.advance(10000 + (20 + c.extraCycles) * 2500);
    EXPECT_EQ(20 - waiting.size(), c.consigned);
    EXPECT_EQ(deliveredCards().size(), 20u);
    for (std::size_t k = 1; k < pollTimes.size(); ++k) EXPECT_GE(pollTimes[k] - pollTimes[k - 1], 2500) << k;
}

INSTANTIATE_TEST_SUITE_P(Shops, BacklogBehindAnOrderStillListed,
                         ::testing::Values(SlowShop{"ConsignedByItsSecondCycle", 5, 1, 20},
                                           SlowShop{"NeverConsigned", 1000000, kUnconfirmedAfterCycles - 1, 19}),
                         [](const auto& test) { return std::string(test.param.name); });

// A consign page that never loads: after its delivery's cycle its order
// gets a few cycles at once, then one a period, so the shop is not polled
// every few seconds for it.
TEST_F(Backlog, AConsignPageThatNeverLoadsIsNotPressedEveryFewSeconds) {
    view.pageReady = false;
    pressesToConsign[waiting.front().orderNumber] = 1000000;
    service->setPeriodText("1");
    service->switchMonitoring(true);
    clock.advance(80000);
    ASSERT_GE(pollTimes.size(), 6u);
    for (std::size_t k = 1; k < pollTimes.size(); ++k) {
        if (k <= static_cast<std::size_t>(kUnconfirmedAfterCycles) + 1) {
            EXPECT_LT(pollTimes[k] - pollTimes[k - 1], 3000) << k;
        } else {
            EXPECT_GE(pollTimes[k] - pollTimes[k - 1], 10000) << k;
        }
    }
    EXPECT_EQ(deliveredCards().size(), 1u);
}

// A failing delivery never shortens the wait: the server is not hammered.
TEST_F(Backlog, AFailedDeliveryWaitsAWholePeriod) {
    http.deliveryFailure = HttpFailure::NoAnswer;
    service->setPeriodText("1");
    service->switchMonitoring(true);
    clock.advance(30000);
    EXPECT_EQ(pollTimes, (std::vector<std::int64_t>{1, 10000, 20000, 30000}));
}

// "设置" switches the polling on: the first poll at once; pressed again
// while it runs, or during a cycle, nothing comes sooner.
TEST_F(Backlog, OnlySwitchingOnPollsAtOnce) {
    waiting.resize(2);
    listOrders(waiting);
    service->setPeriodText("1");
    service->switchMonitoring(true);
    clock.advance(1);
    EXPECT_EQ(pollTimes.size(), 1u);
    EXPECT_EQ(consign->period(), 500);
    service->switchMonitoring(true);  // during the cycle
    clock.advance(100);
    EXPECT_EQ(pollTimes.size(), 1u);
    service->switchMonitoring(false);
    service->switchMonitoring(true);  // during the cycle, off and on again
    clock.advance(100);
    EXPECT_EQ(pollTimes.size(), 1u);
}

}  // namespace
}  // namespace zenvik::test
