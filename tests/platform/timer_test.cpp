#include "manual_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace zenvik {
namespace {

struct TickLog {
    ManualClock& clock;
    std::vector<std::int64_t> at;
    void attach(Timer& timer) {
        timer.setHandler([this] { at.push_back(clock.now()); });
    }
};

TEST(TimerRule, PeriodChangesFollowTheRule) {
    struct Case {
        const char* name;
        std::int32_t second;              // period set 300 ms after the first setting of 1000
        std::vector<std::int64_t> ticks;  // within the first 2500 ms
    } cases[] = {
        {"same period keeps the countdown", 1000, {1000, 2000}},
        {"other period restarts", 500, {800, 1300, 1800, 2300}},
        {"zero stops", 0, {}},
        {"negative counts as zero", -5, {}},
    };
    for (const auto& c : cases) {
        ManualClock clock;
        auto timer = clock.createTimer();
        TickLog log{clock, {}};
        log.attach(*timer);
        timer->setPeriod(1000);
        clock.advance(300);
        timer->setPeriod(c.second);
        clock.advance(2200);
        EXPECT_EQ(log.at, c.ticks) << c.name;
        EXPECT_EQ(timer->period(), c.second < 0 ? 0 : c.second) << c.name;
    }
}

TEST(TimerRule, HandlerCanRearmOtherTimersAndTiesRunInArmingOrder) {
    ManualClock clock;
    auto first = clock.createTimer();
    auto second = clock.createTimer();
    std::vector<std::string> order;
    first->setHandler([&] {
        order.push_back("first@" + std::to_string(clock.now()));
        first->setPeriod(0);
        second->setPeriod(250);
    });
    second->setHandler([&] { order.push_back("second@" + std::to_string(clock.now())); });
    first->setPeriod(500);
    clock.advance(1000);
    EXPECT_EQ(order, (std::vector<std::string>{"first@500", "second@750", "second@1000"}));
}

TEST(TickHold, TicksFallingDueDuringAHoldRunRightAfterIt) {
    ManualClock clock;
    auto timer = clock.createTimer();
    auto stopped = clock.createTimer();
    int ticks = 0, stoppedTicks = 0;
    timer->setHandler([&] { ++ticks; });
    stopped->setHandler([&] { ++stoppedTicks; });
    timer->setPeriod(100);
    stopped->setPeriod(100);
    {
        TickHold hold;
        clock.advance(350);  // three ticks fall due; each timer runs once afterwards
        EXPECT_EQ(ticks, 0);
        stopped->setPeriod(0);
    }
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(stoppedTicks, 0);  // stopped while held: its tick is dropped
    EXPECT_FALSE(TickHold::active());
}

TEST(TickHold, ARestartDuringAHoldDropsTheTickHeldBack) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> periods;  // set in this order while the tick is held
        std::vector<std::int64_t> ticks;    // within the first 700 ms
    } const cases[] = {
        {"other period", {300}, {450}},
        {"stopped and started again", {0, 100}, {250, 350, 450, 550, 650}},
        {"same period keeps it", {100}, {150, 200, 300, 400, 500, 600, 700}},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        auto timer = clock.createTimer();
        TickLog log{clock, {}};
        log.attach(*timer);
        timer->setPeriod(100);
        {
            TickHold hold;
            clock.advance(150);
            for (std::int32_t period : c.periods) timer->setPeriod(period);
        }
        clock.advance(550);
        EXPECT_EQ(log.at, c.ticks) << c.name;
    }
}

// A tick that waits under a hold (for a page, for a server): the ticks of
// other timers that fell due meanwhile run after that tick has ended, never
// inside it; its own timer's are dropped, as Qt drops them.
TEST(TickHold, TicksHeldInsideATickRunAfterIt) {
    ManualClock clock;
    auto poll = clock.createTimer();
    auto consign = clock.createTimer();
    std::vector<std::string> order;
    bool waited = false;
    poll->setHandler([&] {
        order.push_back("poll starts");
        if (!waited) {
            waited = true;
            TickHold waitsForTheServer;
            clock.advance(250);  // the consign timer falls due twice, the poll timer twice
        }
        order.push_back("poll ends");
    });
    consign->setHandler([&] { order.push_back("consign"); });
    poll->setPeriod(100);
    consign->setPeriod(120);
    clock.advance(100);
    EXPECT_EQ(order, (std::vector<std::string>{"poll starts", "poll ends", "consign"}));
    poll->setPeriod(0);
}

}  // namespace

// A handler that waits longer than its timer's period (a poll on a slow
// shop) runs from the ticks held back by another timer's wait: the ticks of
// its own timer during that wait are dropped, as Qt drops a timer's own tick
// while its slot runs, so the handler is not run again at once, and again.
TEST(TickHold, ATimersOwnTicksDuringItsHandlerAreDropped) {
    ManualClock clock;
    auto poll = clock.createTimer();
    auto soon = clock.createTimer();
    std::vector<std::int64_t> polls;
    const auto slowPoll = [&] {
        polls.push_back(clock.now());
        TickHold wait;
        clock.advance(2500);
    };
    poll->setHandler(slowPoll);
    soon->setHandler([&] {
        soon->setPeriod(0);
        slowPoll();
    });
    poll->setPeriod(1000);
    soon->setPeriod(1);
    clock.advance(1);
    // The soon poll at 1; the poll timer's tick held during it runs right
    // after, and its own ticks while it waits are dropped.
    EXPECT_EQ(polls, (std::vector<std::int64_t>{1, 2501}));
    clock.advance(1000);
    EXPECT_EQ(polls.size(), 3u);
}

}  // namespace zenvik
