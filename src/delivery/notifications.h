#pragma once
// What the seller hears of in the tray while the window is away: a notice
// when a condition that stops deliveries starts, and a short one for each
// delivery. A condition is told once when it starts, and again only after it
// has ended and come back, so a seller away for days finds a few notices,
// not hundreds.

#include "delivery/order_page.h"
#include "text/narrow_text.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>

namespace zenvik {

struct TrayNotice {
    enum class Kind {
        SignedOut,          // the polls are signed out of the shop
        PageChanged,        // the order list cannot be read
        NetworkDown,        // kNetworkPollsBeforeNotice polls in a row reached no shop
        ServerUnreachable,  // the delivery server gave no answer
        ServerRefused,      // the delivery server answered with a status other than 2xx
        StockLow,           // a delivery left the product kLowStock cards or fewer
        SoldOut,            // the product has no card for an order that waits
        LeftToSeller,       // the first order can only be served by the seller
        Delivered,          // a card went to an order
    };
    Kind kind = Kind::Delivered;
    Text product{};                            // StockLow, SoldOut, Delivered
    Text buyer{};                              // Delivered
    std::size_t stockLeft = 0;                 // StockLow
    Text order{};                              // LeftToSeller: the order number
    SellerReason reason = SellerReason::None;  // LeftToSeller
    int httpStatus = 0;                        // ServerRefused
};

class NotificationPolicy {
public:
    static constexpr int kNetworkPollsBeforeNotice = 3;
    static constexpr std::size_t kLowStock = 5;

    explicit NotificationPolicy(std::function<void(const TrayNotice&)> show);

    void polled(PollOutcome outcome);
    // The delivery request of a card got no answer.
    void requestUnanswered();
    // The delivery request of a card was answered with a status other than 2xx.
    void requestRefused(int status);
    // A card left the product's stock for an order.
    void cardTaken(const Text& product);
    // The server has an order's card; stockLeft is the product's stock now,
    // nothing when it cannot be read.
    void delivered(const Text& product, const Text& buyer, std::optional<std::size_t> stockLeft);
    void soldOut(const Text& product);
    // An order is left to the seller: told once for each such order while
    // it stays listed.
    void leftToSeller(const Text& orderNumber, SellerReason reason);
    // Orders no longer listed are forgotten: told again if they come back.
    void forgetUnlisted(const std::set<Text>& listed);

private:
    void start(bool& active, const TrayNotice& notice);

    std::function<void(const TrayNotice&)> show_;
    bool signedOut_ = false;
    bool pageChanged_ = false;
    bool networkDown_ = false;
    int networkFailures_ = 0;
    bool serverUnreachable_ = false;
    bool serverRefused_ = false;
    std::set<Text> lowStock_;
    std::set<Text> soldOut_;
    std::set<Text> leftToSeller_;  // the orders told of
};

}  // namespace zenvik
