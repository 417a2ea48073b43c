/*
 * Tests the policy that turns poll outcomes and delivery events into tray notices, with each test
 * passing a callback that records what is shown. The parametrised rows feed a sequence of poll
 * outcomes in order and expect a notice only when a condition starts: a sign-out or page change
 * once per run of it, and a network outage only at the third failure in a row. That count starts
 * again after any other outcome. The plain tests call delivered, soldOut, cardTaken and
 * requestUnanswered and check that every delivery is told, while low stock, sold out and an
 * unreachable server are told once until their condition ends.
 */
#include "delivery/notifications.h"

#include <gtest/gtest.h>

#include <vector>

namespace zenvik::test {
namespace {

using Kind = TrayNotice::Kind;
// Short aliases so each row of outcomes fits on one line.
constexpr auto Waiting = PollOutcome::OrdersWaiting;
constexpr auto None = PollOutcome::NoOrders;
constexpr auto SignedOut = PollOutcome::SignedOut;
constexpr auto Changed = PollOutcome::PageChanged;
constexpr auto Network = PollOutcome::Network;

// The polls are fed in order; notices lists the kinds the policy must show, in the order it shows
// them.
struct PollCase {
    const char* name;
    std::vector<PollOutcome> polls;
    std::vector<Kind> notices;
};

class PollNotices : public ::testing::TestWithParam<PollCase> {};

TEST_P(PollNotices, ComeOnceWhenAConditionStarts) {
    std::vector<Kind> shown;
    // The callback keeps only the kind, so the rows compare kinds and not the other notice fields.
    NotificationPolicy policy([&](const TrayNotice& notice) { shown.push_back(notice.kind); });
    // The same policy sees every outcome, so the state it carries between calls decides whether a
    // repeat is told.
    for (const PollOutcome outcome : GetParam().polls) policy.polled(outcome);
    EXPECT_EQ(shown, GetParam().notices);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, PollNotices,
    ::testing::Values(
        PollCase{"AllWell", {Waiting, None, Waiting, None}, {}},
        PollCase{"SignedOutOnce", {None, SignedOut, SignedOut, SignedOut}, {Kind::SignedOut}},
        PollCase{"SignedOutAgainAfterASignIn", {SignedOut, None, SignedOut}, {Kind::SignedOut, Kind::SignedOut}},
        // A network failure says nothing of the sign-in.
        PollCase{"SignedOutAcrossANetworkFailure", {SignedOut, Network, SignedOut}, {Kind::SignedOut}},
        PollCase{"PageChangedOnce", {Changed, Changed, Waiting, Changed}, {Kind::PageChanged, Kind::PageChanged}},
        PollCase{"FromChangedToSignedOutAndBack",
                 {Changed, SignedOut, Changed},
                 {Kind::PageChanged, Kind::SignedOut, Kind::PageChanged}},
        PollCase{"TwoNetworkFailuresAreNothing", {Network, Network, None, Network, Network}, {}},
        PollCase{"ThirdNetworkFailureInARow", {Network, Network, Network, Network, Network}, {Kind::NetworkDown}},
        PollCase{"NetworkDownAgainAfterItCameBack",
                 {Network, Network, Network, None, Network, Network, Network},
                 {Kind::NetworkDown, Kind::NetworkDown}},
        PollCase{"NetworkCountBrokenBySignedOut", {Network, Network, SignedOut, Network}, {Kind::SignedOut}}),
    [](const auto& test) { return std::string(test.param.name); });

// Stock 6 gives only a Delivered notice, and 5 adds StockLow, so the shown list runs D, D,
// StockLow(5), D for A and then D, StockLow for B at 0. That makes six notices, with 4 told no
// second time.
TEST(DeliveryNotices, EachDeliveryAndLowStockOncePerProduct) {
    std::vector<TrayNotice> shown;
    NotificationPolicy policy([&](const TrayNotice& notice) { shown.push_back(notice); });
    policy.delivered("A", "buyer1", 6);
    policy.delivered("A", "buyer2", 5);
    policy.delivered("A", "buyer3", 4);
    policy.delivered("B", "buyer4", 0);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0].kind, Kind::Delivered);
    EXPECT_EQ(shown[0].product, "A");
    EXPECT_EQ(shown[0].buyer, "buyer1");
    EXPECT_EQ(shown[2].kind, Kind::StockLow);
    EXPECT_EQ(shown[2].stockLeft, 5u);
    EXPECT_EQ(shown[3].kind, Kind::Delivered);
    EXPECT_EQ(shown[5].kind, Kind::StockLow);
    EXPECT_EQ(shown[5].product, "B");
    // Stock added, then low again: told again.
    shown.clear();
    // Twenty left ends A's low-stock state, so dropping to 3 gives Delivered, Delivered, StockLow:
    // three notices.
    policy.delivered("A", "buyer5", 20);
    policy.delivered("A", "buyer6", 3);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].kind, Kind::StockLow);
    // An unknown stock says nothing of it.
    shown.clear();
    // With no stock count the delivery is told, but no StockLow follows.
    policy.delivered("C", "buyer7", std::nullopt);
    EXPECT_EQ(shown.size(), 1u);
}

// The second soldOut("A") is silent, B's is told, and cardTaken("A") ends A's sold-out state so it
// is told again. The second requestUnanswered is silent until the delivery ends the unreachable
// state.
TEST(DeliveryNotices, SoldOutAndUnreachableServerOnceUntilTheyEnd) {
    std::vector<Kind> shown;
    NotificationPolicy policy([&](const TrayNotice& notice) { shown.push_back(notice.kind); });
    policy.soldOut("A");
    policy.soldOut("A");
    policy.soldOut("B");
    policy.cardTaken("A");
    policy.soldOut("A");
    policy.requestUnanswered();
    policy.requestUnanswered();
    policy.delivered("B", "x", 9);
    policy.requestUnanswered();
    EXPECT_EQ(shown, (std::vector<Kind>{Kind::SoldOut, Kind::SoldOut, Kind::SoldOut, Kind::ServerUnreachable,
                                        Kind::Delivered, Kind::ServerUnreachable}));
}

}  // namespace
}  // namespace zenvik::test
