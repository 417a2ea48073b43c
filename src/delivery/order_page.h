#pragma once
// Reading the shop's order-list page: what a poll found, and the first
// order's values. Of the page only its four pairs of markers are known, in
// code page 936; whatever surrounds them is the shop's own affair. Each
// order's part of the page runs from its order-number marker to the next
// one, and the first order's four values are cut from its own part only.

#include "platform/http_client.h"
#include "text/narrow_text.h"

#include <string>
#include <string_view>
#include <vector>

namespace zenvik {

// Everything between the end of the first `start` and the beginning of the
// first `end`, both searched from the beginning of the page and only where a
// character begins. Empty when `start` is absent or the first `end` does not
// lie after the first `start`.
Text extractBetween(std::string_view page, std::string_view start, std::string_view end);

// The four values of an order, each trimmed of half- and full-width spaces.
struct OrderFields {
    Text orderNumber;
    Text productTitle;
    Text buyerNick;
    Text consignId;  // empty when the order's part has no consign link
};

// What one poll of the order list found; exactly one of these.
enum class PollOutcome {
    OrdersWaiting,  // the first order's values are all there and none is refused
    NoOrders,       // none of the markers in the page: an empty list, or a page that says nothing
    SignedOut,      // the shop sent a sign-in page, or sent the request to another host
    PageChanged,    // a marker is there, but the first order cannot be read soundly
    LeftToSeller,   // the first order is sound, but only the seller can serve it
    Network,        // no HTTP response, or a server error without any order
};

// Why the first order is left to the seller.
enum class SellerReason {
    None,
    NoConsignLink,  // its part has no consign link of its own
    SeveralItems,   // it holds more items than can be delivered at once
    Quantity,       // an item's quantity cannot be read, or is more than can be delivered at once
};

// An item of an order: its product (the title as the page gives it) and
// how many cards it takes.
struct OrderItem {
    Text product;
    int quantity = 1;
    bool operator==(const OrderItem&) const = default;
};

// One order of the page, read from its own part.
struct ListedOrder {
    PollOutcome outcome = PollOutcome::PageChanged;  // OrdersWaiting, LeftToSeller or PageChanged
    SellerReason sellerReason = SellerReason::None;  // with LeftToSeller
    OrderFields fields;                              // empty with PageChanged; its title is the first item's
    std::vector<OrderItem> items;                    // with OrdersWaiting: every item, in page order
    std::string reason;                              // with PageChanged and LeftToSeller, for the log
    std::string oddity;                              // what looks odd about its values, for the log
};

struct OrderListPage {
    PollOutcome outcome = PollOutcome::Network;
    SellerReason sellerReason = SellerReason::None;  // with LeftToSeller
    Text pageText;                                   // the body up to, not including, its first zero byte
    OrderFields first;                               // with OrdersWaiting and LeftToSeller: the first order
    // With OrdersWaiting and LeftToSeller: the page's orders in page order,
    // each read from its own part of the page text.
    std::vector<ListedOrder> orders;
    // The order number of every order the page lists, read from the whole
    // body. listComplete is true only when the page lists at least one order
    // and every order's number could be read: only then can the page tell
    // that an order has left the list.
    std::vector<Text> listedOrders;
    bool listComplete = false;
    std::string reason;  // a few words on why, for the log
};

// Judges a poll's result. shopHost is the logistics host as the order-list
// address names it ("wuliu.taobao.com", or with ":port").
OrderListPage readOrderList(const HttpResult& result, const Text& shopHost);

// The order's consign page: "http://" + host + "/user/consign.htm?order_id=" + id,
// the id exactly as the page gives it.
Text consignUrl(const Text& shopHost, const Text& consignId);

// The longest value the page may give. Longer means the markers are off:
// no store, ledger or request is meant to carry it.
constexpr std::size_t kMaxOrderValueBytes = 1024;

// The most cards one item may take, and the most items an order may hold,
// for it to be delivered; beyond either the seller handles the order. An
// order's cards all leave the stores in one transaction, which reaches the
// stores of at most eight products at once.
constexpr int kMaxCardsPerItem = 50;
constexpr std::size_t kMaxItemsPerOrder = 8;

}  // namespace zenvik
