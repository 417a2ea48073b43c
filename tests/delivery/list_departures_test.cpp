// When an order counts as gone from the shop's list: missing from three
// readable lists in a row, the first and the third at least 30 s apart.
#include "delivery/list_departures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zenvik::test {
namespace {

// One readable list: the second it was read at, and whether it names the order.
struct Read {
    std::int64_t at;
    bool listed;
};

struct DepartureCase {
    const char* name;
    std::vector<Read> lists;
    int goneAt;  // the list (from 1) at which the order is gone; 0 for never
};

class Departures : public ::testing::TestWithParam<DepartureCase> {};

TEST_P(Departures, AnOrderIsGoneOnlyAfterThreeMissesOverHalfAMinute) {
    const DepartureCase& c = GetParam();
    ListDepartures departures;
    int goneAt = 0;
    for (std::size_t k = 0; k < c.lists.size(); ++k) {
        const std::vector<Text> listed =
            c.lists[k].listed ? std::vector<Text>{"1001", "2002"} : std::vector<Text>{"2002"};
        const std::vector<Text> gone = departures.gone(listed, {"1001"}, c.lists[k].at);
        if (!gone.empty() && goneAt == 0) goneAt = static_cast<int>(k + 1);
    }
    EXPECT_EQ(goneAt, c.goneAt);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Departures,
    ::testing::Values(
        DepartureCase{"ThirdMissExactly30sAfterTheFirst", {{0, false}, {15, false}, {30, false}}, 3},
        DepartureCase{"ThirdMissAt29sThenAFourth", {{0, false}, {10, false}, {29, false}, {30, false}}, 4},
        DepartureCase{"TwoMissesOverAMinute", {{0, false}, {60, false}}, 0},
        DepartureCase{"ListedInBetweenStartsTheRowAgain",
                      {{0, false}, {20, false}, {25, true}, {40, false}, {60, false}, {69, false}, {70, false}},
                      7},
        DepartureCase{"ListedAtTheThirdList", {{0, false}, {20, false}, {40, true}}, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// Only orders the ledger still follows are counted, and a gone order is
// reported once.
TEST(Departures, OnlyFollowedOrdersAreCountedAndEachIsToldOnce) {
    ListDepartures departures;
    EXPECT_TRUE(departures.gone({"2002"}, {"1001", "3003"}, 0).empty());
    EXPECT_TRUE(departures.gone({"2002"}, {"1001"}, 15).empty());  // 3003 settled meanwhile
    EXPECT_EQ(departures.gone({"2002"}, {"1001", "3003"}, 30), std::vector<Text>{"1001"});
    EXPECT_TRUE(departures.gone({"2002"}, {"3003"}, 45).empty());
}

}  // namespace
}  // namespace zenvik::test
