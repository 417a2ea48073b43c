#include "platform/timer.h"

#include <algorithm>
#include <vector>

namespace zenvik {

namespace {

int holds = 0;
// Timers whose tick fell due while a hold was active, in the order they fell due.
std::vector<Timer*>& pendingTimers() {
    static std::vector<Timer*> pending;
    return pending;
}

void dropPendingTick(Timer* timer) {
    auto& pending = pendingTimers();
    pending.erase(std::remove(pending.begin(), pending.end(), timer), pending.end());
}

}  // namespace

Timer::~Timer() {
    *alive_ = false;
    dropPendingTick(this);
}

void Timer::setPeriod(std::int32_t ms) {
    if (ms < 0) ms = 0;
    if (ms == period_) return;
    period_ = ms;
    // A tick held back belongs to the countdown that ends here; the next
    // tick comes one full new period from now.
    dropPendingTick(this);
    restart(ms);
}

namespace {

int running = 0;  // tick handlers on the stack

}  // namespace

// A handler run from the held ticks is not the timer's own slot, so nothing
// else keeps the timer from ticking into it: a poll that waits longer than
// its period would otherwise be followed by another at once, again and again.
void Timer::runHandler() {
    ++running;
    inHandler_ = true;
    const std::shared_ptr<bool> alive = alive_;
    const std::function<void()> handler = handler_;
    handler();
    if (*alive) inHandler_ = false;
    --running;
}

// A hold that ends in the middle of a tick (a request or a page that was
// waited for) leaves the ticks it kept back to run right after that tick,
// never inside it. A handler may arm, stop or destroy timers, or take a hold
// again: take the timers one at a time from the list rather than iterating it.
void Timer::runPendingTicks() {
    auto& pending = pendingTimers();
    while (holds == 0 && running == 0 && !pending.empty()) {
        Timer* timer = pending.front();
        pending.erase(pending.begin());
        timer->runPendingTick();
    }
}

void Timer::tick() {
    if (inHandler_) return;
    if (holds > 0) {
        auto& pending = pendingTimers();
        if (std::find(pending.begin(), pending.end(), this) == pending.end()) pending.push_back(this);
        return;
    }
    if (handler_) runHandler();
    runPendingTicks();
}

void Timer::runPendingTick() {
    if (period_ > 0 && handler_) runHandler();
}

TickHold::TickHold() { ++holds; }

TickHold::~TickHold() {
    --holds;
    Timer::runPendingTicks();
}

bool TickHold::active() { return holds > 0; }

}  // namespace zenvik
