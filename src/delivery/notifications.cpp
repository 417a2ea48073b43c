#include "delivery/notifications.h"

namespace zenvik {

NotificationPolicy::NotificationPolicy(std::function<void(const TrayNotice&)> show) : show_(std::move(show)) {}

void NotificationPolicy::start(bool& active, const TrayNotice& notice) {
    if (active) return;
    active = true;
    if (show_) show_(notice);
}

void NotificationPolicy::polled(PollOutcome outcome) {
    using Kind = TrayNotice::Kind;
    networkFailures_ = outcome == PollOutcome::Network ? networkFailures_ + 1 : 0;
    if (networkFailures_ == 0) networkDown_ = false;
    if (networkFailures_ >= kNetworkPollsBeforeNotice) start(networkDown_, {Kind::NetworkDown, {}, {}, 0});
    // Only a readable order list shows that the seller is signed in and the
    // page is understood again; a network failure in between says neither.
    const bool readable = outcome == PollOutcome::OrdersWaiting || outcome == PollOutcome::NoOrders ||
                          outcome == PollOutcome::LeftToSeller;
    if (outcome == PollOutcome::OrdersWaiting || outcome == PollOutcome::NoOrders) leftToSeller_.reset();
    if (readable || outcome == PollOutcome::PageChanged) signedOut_ = false;
    if (readable || outcome == PollOutcome::SignedOut) pageChanged_ = false;
    if (outcome == PollOutcome::SignedOut) start(signedOut_, {Kind::SignedOut, {}, {}, 0});
    if (outcome == PollOutcome::PageChanged) start(pageChanged_, {Kind::PageChanged, {}, {}, 0});
}

void NotificationPolicy::requestUnanswered() {
    start(serverUnreachable_, {TrayNotice::Kind::ServerUnreachable, {}, {}, 0});
}

void NotificationPolicy::requestRefused(int status) {
    start(serverRefused_, {TrayNotice::Kind::ServerRefused, {}, {}, 0, {}, SellerReason::None, status});
}

void NotificationPolicy::cardTaken(const Text& product) { soldOut_.erase(product); }

void NotificationPolicy::delivered(const Text& product, const Text& buyer, std::optional<std::size_t> stockLeft) {
    using Kind = TrayNotice::Kind;
    serverUnreachable_ = false;
    serverRefused_ = false;
    if (show_) show_({Kind::Delivered, product, buyer, 0});
    if (!stockLeft) return;
    if (*stockLeft > kLowStock) {
        lowStock_.erase(product);
    } else if (lowStock_.insert(product).second && show_) {
        show_({Kind::StockLow, product, {}, *stockLeft});
    }
}

void NotificationPolicy::soldOut(const Text& product) {
    if (soldOut_.insert(product).second && show_) show_({TrayNotice::Kind::SoldOut, product, {}, 0});
}

void NotificationPolicy::leftToSeller(const Text& orderNumber, SellerReason reason) {
    if (leftToSeller_ == orderNumber) return;
    leftToSeller_ = orderNumber;
    if (show_) show_({TrayNotice::Kind::LeftToSeller, {}, {}, 0, orderNumber, reason});
}

} // namespace zenvik
