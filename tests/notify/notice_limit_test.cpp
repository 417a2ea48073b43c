// The hourly limit of one channel's notices of one kind, on a clock the
// test moves: ten go in any hour, the rest are counted, and one summary
// goes as soon as the hour has room.
#include "notify/notice_limit.h"

#include <gtest/gtest.h>

namespace zenvik {
namespace {

TEST(NoticeLimit, TenAnHourThenOneSummaryOfTheRest) {
    NoticeLimit limit;
    const std::int64_t t0 = 1'000'000;
    for (int k = 0; k < NoticeLimit::kPerHour; ++k) EXPECT_TRUE(limit.admit(t0 + k * 60)) << k;
    EXPECT_EQ(limit.nextRoom(t0 + 540), t0 + 3600);
    for (int k = 0; k < 600; ++k) EXPECT_FALSE(limit.admit(t0 + 600 + k));  // a night's flood
    EXPECT_EQ(limit.heldBack(), 600);
    EXPECT_FALSE(limit.admitSummary(t0 + 3599));
    // The first notice leaves the hour at t0 + 3600.
    EXPECT_EQ(limit.nextRoom(t0 + 3599), t0 + 3600);
    EXPECT_TRUE(limit.admitSummary(t0 + 3600));
    EXPECT_EQ(limit.heldBack(), 0);
    EXPECT_FALSE(limit.admitSummary(t0 + 3600));  // nothing more to sum up
    // The summary took the room that opened; the next opens a minute later.
    EXPECT_FALSE(limit.admit(t0 + 3600));
    EXPECT_TRUE(limit.admit(t0 + 3660));
    EXPECT_EQ(limit.heldBack(), 1);
}

TEST(NoticeLimit, AQuietHourLetsTenGoAgain) {
    NoticeLimit limit;
    for (int k = 0; k < 11; ++k) limit.admit(100);
    EXPECT_EQ(limit.heldBack(), 1);
    EXPECT_FALSE(limit.nextRoom(100 + 3600));
    EXPECT_TRUE(limit.admitSummary(100 + 7200));
    for (int k = 1; k < NoticeLimit::kPerHour; ++k) EXPECT_TRUE(limit.admit(100 + 7200 + k)) << k;
    EXPECT_FALSE(limit.admit(100 + 7200 + 10));
}

}  // namespace
}  // namespace zenvik
