#pragma once
// Reading the shop's order-list page: what a poll found, and the first
// order's values. The page is matched by literal HTML fragments in code
// page 936; each order's block runs from its order-number marker to the
// next order's, and the first order's four values are cut from its own
// block only.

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
    Text consignId;  // empty when the order's block has no consign link
};

// What one poll of the order list found; exactly one of these.
enum class PollOutcome {
    OrdersWaiting,  // the first order's values are all there and sound
    NoOrders,       // the order list itself, without an order
    SignedOut,      // the shop sent a sign-in page, or sent the request to another host
    PageChanged,    // the order list's orders cannot be read: the shop changed its page
    Network,        // no HTTP response, or a server error (status 500 or above)
};

struct OrderListPage {
    PollOutcome outcome = PollOutcome::Network;
    Text pageText;      // the body up to, not including, its first zero byte
    OrderFields first;  // with OrdersWaiting: the first order
    // With OrdersWaiting and NoOrders: the order number of every order the
    // page lists. listComplete is false when some order's number could not
    // be read, so that no one concludes an order has left the list.
    std::vector<Text> listedOrders;
    bool listComplete = false;
    std::string reason;  // a few words on why, for the log
};

// Judges a poll's result. shopHost is the logistics host as the order-list
// address names it ("wuliu.taobao.com", or with ":port").
OrderListPage readOrderList(const HttpResult& result, const Text& shopHost);

// The order's consign page: "http://" + host + "/user/consign.htm?order_id=" + id.
Text consignUrl(const Text& shopHost, const Text& consignId);

// The longest value the page may give; longer means the markers are off.
constexpr std::size_t kMaxOrderValueBytes = 256;
// Order numbers and consign ids are 1 to this many ASCII digits.
constexpr std::size_t kMaxOrderIdDigits = 32;

} // namespace zenvik
