#pragma once
// How many notices of one weight go to one channel: at most kPerHour in any
// hour. The rest are held back and counted; one summary then says how many,
// as soon as the hour has room again. Conditions that stop deliveries and
// the other notices have a limit each, so notices of deliveries never hold
// back a sign-out.

#include <cstdint>
#include <deque>
#include <optional>

namespace zenvik {

enum class NoticeWeight {
    Stopping,  // a condition that stops deliveries: signed out, page changed, no shop, server failing, sold out
    Other,     // low stock, an order left to the seller, a delivery
};

class NoticeLimit {
public:
    static constexpr int kPerHour = 10;
    static constexpr std::int64_t kHour = 3600;

    // Whether a notice may go at `now` (seconds); it is counted as sent
    // when it may, and as held back when it may not.
    bool admit(std::int64_t now);
    // Notices held back since the last summary.
    int heldBack() const { return heldBack_; }
    // Whether the summary of the held-back notices may go at `now`; when it
    // may, it is counted as sent and the count starts again.
    bool admitSummary(std::int64_t now);
    // When the hour next has room: the time the oldest notice sent leaves
    // it; nothing while it has room.
    std::optional<std::int64_t> nextRoom(std::int64_t now);

private:
    void forgetBefore(std::int64_t now);

    std::deque<std::int64_t> sent_;  // the times of the notices sent in the last hour, oldest first
    int heldBack_ = 0;
};

}  // namespace zenvik
