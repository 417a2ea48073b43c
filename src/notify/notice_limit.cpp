/*
 * Keeps a sliding one-hour window of send times, shared by admit, admitSummary and nextRoom; each
 * of them first drops the times that are an hour old or older.
 */
#include "notify/notice_limit.h"

namespace zenvik {

// A time exactly kHour old leaves: a notice sent at 0 is gone at now 3600.
void NoticeLimit::forgetBefore(std::int64_t now) {
    while (!sent_.empty() && sent_.front() <= now - kHour) sent_.pop_front();
}

bool NoticeLimit::admit(std::int64_t now) {
    forgetBefore(now);
    if (static_cast<int>(sent_.size()) >= kPerHour) {
        ++heldBack_;
        return false;
    }
    sent_.push_back(now);
    return true;
}

bool NoticeLimit::admitSummary(std::int64_t now) {
    forgetBefore(now);
    if (heldBack_ == 0 || static_cast<int>(sent_.size()) >= kPerHour) return false;
    sent_.push_back(now);
    heldBack_ = 0;
    return true;
}

std::optional<std::int64_t> NoticeLimit::nextRoom(std::int64_t now) {
    forgetBefore(now);
    if (static_cast<int>(sent_.size()) < kPerHour) return std::nullopt;
    return sent_.front() + kHour;
}

}  // namespace zenvik
