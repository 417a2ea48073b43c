/*
 * Turns poll outcomes and delivery events into tray notices. Each stopping condition has a flag
 * that start raises once and a later sign of recovery lowers. Per-product and per-order sets hold
 * stock and seller notices to one each until they reset.
 */
#include "delivery/notifications.h"

namespace zenvik {

NotificationPolicy::NotificationPolicy(std::function<void(const TrayNotice&)> show) : show_(std::move(show)) {}

// The notice shows only when the flag rises, so repeats while the condition lasts stay silent; the
// flag rises even with no show_.
void NotificationPolicy::start(bool& active, const TrayNotice& notice) {
    if (active) return;
    active = true;
    if (show_) show_(notice);
}

void NotificationPolicy::polled(PollOutcome outcome) {
    using Kind = TrayNotice::Kind;
    // Any other outcome resets the count; the third Network poll in a row shows NetworkDown, and
    // later ones stay silent.
    networkFailures_ = outcome == PollOutcome::Network ? networkFailures_ + 1 : 0;
    if (networkFailures_ == 0) networkDown_ = false;
    if (networkFailures_ >= kNetworkPollsBeforeNotice) start(networkDown_, {.kind = Kind::NetworkDown});
    // Only a readable order list shows that the seller is signed in and the
    // page is understood again; a network failure in between says neither.
    const bool readable = outcome == PollOutcome::OrdersWaiting || outcome == PollOutcome::NoOrders ||
                          outcome == PollOutcome::LeftToSeller;
    // An empty list means no order waits for the seller, so all of them are forgotten.
    if (outcome == PollOutcome::NoOrders) leftToSeller_.clear();
    if (readable || outcome == PollOutcome::PageChanged) signedOut_ = false;
    if (readable || outcome == PollOutcome::SignedOut) pageChanged_ = false;
    if (outcome == PollOutcome::SignedOut) start(signedOut_, {.kind = Kind::SignedOut});
    if (outcome == PollOutcome::PageChanged) start(pageChanged_, {.kind = Kind::PageChanged});
}

void NotificationPolicy::requestUnanswered() {
    start(serverUnreachable_, {.kind = TrayNotice::Kind::ServerUnreachable});
}

void NotificationPolicy::requestRefused(int status) {
    start(serverRefused_, {.kind = TrayNotice::Kind::ServerRefused, .httpStatus = status});
}

void NotificationPolicy::cardTaken(const Text& product) { soldOut_.erase(product); }

void NotificationPolicy::delivered(const Text& product, const Text& buyer, std::optional<std::size_t> stockLeft) {
    using Kind = TrayNotice::Kind;
    // A delivery shows that the server answered, so both server conditions end.
    serverUnreachable_ = false;
    serverRefused_ = false;
    if (show_) show_({.kind = Kind::Delivered, .product = product, .buyer = buyer});
    if (!stockLeft) return;
    // Example: 6 left clears the product; 5 shows StockLow once; 4 stays silent until stock rises
    // above 5.
    if (*stockLeft > kLowStock) {
        lowStock_.erase(product);
    } else if (lowStock_.insert(product).second && show_) {
        show_({.kind = Kind::StockLow, .product = product, .stockLeft = *stockLeft});
    }
}

void NotificationPolicy::soldOut(const Text& product) {
    if (soldOut_.insert(product).second && show_) show_({.kind = TrayNotice::Kind::SoldOut, .product = product});
}

void NotificationPolicy::forgetUnlisted(const std::set<Text>& listed) {
    std::erase_if(leftToSeller_, [&](const Text& order) { return !listed.contains(order); });
}

void NotificationPolicy::leftToSeller(const Text& orderNumber, SellerReason reason) {
    if (!leftToSeller_.insert(orderNumber).second) return;
    if (show_) show_({.kind = TrayNotice::Kind::LeftToSeller, .order = orderNumber, .reason = reason});
}

}  // namespace zenvik
