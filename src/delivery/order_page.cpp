#include "delivery/order_page.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>

namespace zenvik {

namespace {

struct Markers {
    Text start;
    Text end;
};

// The closing tag of the order number, then the page's indentation before
// the order date, byte for byte: 60 bytes in all.
Text orderNumberEnd() {
    return "</span>\r\n" + std::string(4, ' ') + std::string(6, '\t') + std::string(12, ' ') + std::string(4, '\t') +
           "<span class=\"order-date\">";
}

const Markers& orderNumberMarkers() {
    static const Markers markers{text::narrow("<span class=\"order-number\">订单编号："), orderNumberEnd()};
    return markers;
}

const Markers& productTitleMarkers() {
    static const Markers markers{text::narrow("<a target=\"_blank\" title=\"名称："), text::narrow(" §数量：")};
    return markers;
}

const Markers& buyerNickMarkers() {
    static const Markers markers{"<span class=\"ww ww:token\" ww:params=\"nick=", "&amp;tnick="};
    return markers;
}

Markers consignMarkers(const Text& shopHost) {
    static const Text end = text::narrow("\">发货</a>");
    return {"http://" + shopHost + "/user/consign.htm?order_id=", end};
}

// What a value may never hold: a start marker of any row, or the
// order-number end marker. Such a value was cut across the markers of
// another value, so it is not what it claims to be. (The order-number start
// marker cannot be inside a value: an order's part ends where the next one
// begins.)
std::array<std::string_view, 4> foreignMarkers(const Markers& consign) {
    return {orderNumberMarkers().end, productTitleMarkers().start, buyerNickMarkers().start, consign.start};
}

// A sign-in page asks for a password.
bool isSignInPage(std::string_view page) {
    std::string lowered(page);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered.find("type=\"password\"") != std::string::npos ||
           lowered.find("type='password'") != std::string::npos || lowered.find("type=password") != std::string::npos;
}

Text extractTrimmed(std::string_view page, const Markers& markers) {
    return text::trimSpaces(extractBetween(page, markers.start, markers.end));
}

// How often the marker occurs in the text, counting whole characters only.
int occurrences(std::string_view text, std::string_view marker) {
    int count = 0;
    for (long at = text::find(text, marker); at > 0;
         at = text::find(text, marker, at + static_cast<long>(marker.size()))) {
        ++count;
    }
    return count;
}

// The parts of the page's orders, in page order: each from an order-number
// marker to the next one, the last to the end of the page.
std::vector<std::string_view> orderParts(std::string_view page) {
    const Text& marker = orderNumberMarkers().start;
    std::vector<std::string_view> parts;
    long at = text::find(page, marker);
    while (at > 0) {
        const long next = text::find(page, marker, at + static_cast<long>(marker.size()));
        const std::size_t begin = static_cast<std::size_t>(at - 1);
        const std::size_t end = next > 0 ? static_cast<std::size_t>(next - 1) : page.size();
        parts.push_back(page.substr(begin, end - begin));
        at = next;
    }
    return parts;
}

// A value that holds another value's marker, or is longer than anything
// the stores and the delivery request are meant to carry.
bool isRefused(std::string_view value, const Markers& consign) {
    if (value.size() > kMaxOrderValueBytes) return true;
    const auto markers = foreignMarkers(consign);
    return std::any_of(markers.begin(), markers.end(),
                       [&](std::string_view marker) { return text::find(value, marker) > 0; });
}

bool isDigits(std::string_view value) {
    return !value.empty() && value.size() <= 32 &&
           std::all_of(value.begin(), value.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

bool holdsMarkup(std::string_view value) { return value.find_first_of("<>\r\n") != std::string_view::npos; }

// What looks odd about a sound order's values; odd is not wrong, so it is
// only told in the log.
std::string oddityOf(const OrderFields& fields) {
    std::string odd;
    const auto note = [&](bool odds, const char* words) {
        if (odds) odd += (odd.empty() ? "" : "; ") + std::string(words);
    };
    note(!isDigits(fields.orderNumber), "the order number is not 1 to 32 digits");
    note(!fields.consignId.empty() && !isDigits(fields.consignId), "the consign id is not 1 to 32 digits");
    note(holdsMarkup(fields.orderNumber) || holdsMarkup(fields.productTitle) || holdsMarkup(fields.buyerNick),
         "a value holds \"<\", \">\" or a line break");
    return odd;
}

Text orderNumberOf(std::string_view part) { return extractTrimmed(part, orderNumberMarkers()); }

// An item as its part of the page gives it: the title, and the quantity as
// written, both trimmed.
struct ItemText {
    Text title;
    std::string quantity;
};

// The quantity after an item's title end marker: up to the end of the title
// attribute (the next '"'), but never into a value's marker, with spaces
// and line breaks trimmed. Empty means one card.
std::string quantityAt(std::string_view rest, const Markers& consign) {
    std::size_t stop = rest.find('"');
    for (std::string_view marker :
         {std::string_view(orderNumberMarkers().start), std::string_view(productTitleMarkers().start),
          std::string_view(buyerNickMarkers().start), std::string_view(consign.start)}) {
        const long at = text::find(rest, marker);
        if (at > 0) stop = std::min(stop, static_cast<std::size_t>(at - 1));
    }
    std::string quantity(rest.substr(0, stop));
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!quantity.empty() && blank(static_cast<unsigned char>(quantity.back()))) quantity.pop_back();
    std::size_t first = 0;
    while (first < quantity.size() && blank(static_cast<unsigned char>(quantity[first]))) ++first;
    return text::trimSpaces(quantity.substr(first));
}

// The order's items in page order: each from its own title marker to the
// next title end marker after it. Nothing when an item's title cannot be cut.
std::optional<std::vector<ItemText>> itemsOf(std::string_view part, const Markers& consign) {
    const Markers& title = productTitleMarkers();
    std::vector<ItemText> items;
    for (long at = text::find(part, title.start); at > 0;
         at = text::find(part, title.start, at + static_cast<long>(title.start.size()))) {
        const std::size_t begin = static_cast<std::size_t>(at - 1) + title.start.size();
        const long end = text::find(part, title.end, static_cast<long>(begin) + 1);
        if (end <= 0) return std::nullopt;
        const std::size_t stop = static_cast<std::size_t>(end - 1);
        items.push_back({text::trimSpaces(Text(part.substr(begin, stop - begin))),
                         quantityAt(part.substr(stop + title.end.size()), consign)});
        if (items.back().title.empty()) return std::nullopt;
    }
    return items;
}

// A quantity as the page writes it: empty is one card, a decimal number
// from 1 to kMaxCardsPerItem that many; anything else nothing.
std::optional<int> quantityValue(const std::string& written) {
    if (written.empty()) return 1;
    if (written.size() > 3 || !isDigits(written)) return std::nullopt;
    const int value = std::stoi(written);
    if (value < 1 || value > kMaxCardsPerItem) return std::nullopt;
    return value;
}

// An order from its own part of the page.
ListedOrder readOrder(std::string_view part, const Text& shopHost) {
    const Markers consign = consignMarkers(shopHost);
    ListedOrder order;
    OrderFields& fields = order.fields;
    const std::optional<std::vector<ItemText>> items = itemsOf(part, consign);
    fields.orderNumber = orderNumberOf(part);
    fields.productTitle = items && !items->empty() ? items->front().title : Text();
    fields.buyerNick = extractTrimmed(part, buyerNickMarkers());
    fields.consignId = extractTrimmed(part, consign);

    const auto unreadable = [&](const char* why) {
        order.reason = why;
        order.fields = {};
        order.outcome = PollOutcome::PageChanged;
        return order;
    };
    const auto leftToSeller = [&](SellerReason reason, std::string why) {
        order.sellerReason = reason;
        order.reason = std::move(why);
        order.outcome = PollOutcome::LeftToSeller;
        order.items.clear();
        return order;
    };
    if (fields.orderNumber.empty()) return unreadable("an order's number cannot be cut");
    if (fields.productTitle.empty()) return unreadable("an order's title cannot be cut");
    if (fields.buyerNick.empty()) return unreadable("an order's buyer cannot be cut");
    // Two buyers in one part are two orders run together: the second one's
    // number marker is lost, and its values would mix with the first's.
    if (occurrences(part, buyerNickMarkers().start) > 1) return unreadable("an order's part holds two buyers");
    std::vector<const Text*> values{&fields.orderNumber, &fields.buyerNick, &fields.consignId};
    for (const ItemText& item : *items) values.push_back(&item.title);
    for (const Text* value : values) {
        if (isRefused(*value, consign)) {
            return unreadable("a value of an order holds another value's marker or is too long");
        }
    }
    order.oddity = oddityOf(fields);
    if (items->size() > kMaxItemsPerOrder) {
        return leftToSeller(SellerReason::SeveralItems,
                            "the order holds " + std::to_string(items->size()) + " items, more than go at once");
    }
    for (const ItemText& item : *items) {
        const std::optional<int> quantity = quantityValue(item.quantity);
        if (!quantity) return leftToSeller(SellerReason::Quantity, "an item's quantity is \"" + item.quantity + "\"");
        order.items.push_back({item.title, *quantity});
    }
    if (fields.consignId.empty()) {
        return leftToSeller(SellerReason::NoConsignLink, "the order has no consign link of its own");
    }
    order.outcome = PollOutcome::OrdersWaiting;
    return order;
}

// "wuliu.taobao.com" from "http://wuliu.taobao.com/user/…", in lower case,
// with the scheme's own port left out.
std::string hostOf(std::string_view url) {
    std::string_view scheme = "http";
    const std::size_t separator = url.find("://");
    if (separator != std::string_view::npos) {
        scheme = url.substr(0, separator);
        url.remove_prefix(separator + 3);
    }
    url = url.substr(0, url.find_first_of("/?#"));
    if (const std::size_t at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
    std::string host(url);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string defaultPort = scheme == "https" ? ":443" : ":80";
    if (host.size() > defaultPort.size() && host.ends_with(defaultPort)) host.resize(host.size() - defaultPort.size());
    return host;
}

bool holdsAnyStartMarker(std::string_view page, const Text& shopHost) {
    for (std::string_view marker :
         {std::string_view(orderNumberMarkers().start), std::string_view(productTitleMarkers().start),
          std::string_view(buyerNickMarkers().start)}) {
        if (text::find(page, marker) > 0) return true;
    }
    return text::find(page, consignMarkers(shopHost).start) > 0;
}

// Every order number the body lists; complete when there is at least one
// and each of them can be read.
bool listOrders(std::string_view body, const Text& shopHost, std::vector<Text>& numbers) {
    const Markers consign = consignMarkers(shopHost);
    bool complete = true;
    for (std::string_view part : orderParts(body)) {
        Text number = orderNumberOf(part);
        if (number.empty() || isRefused(number, consign)) {
            complete = false;
        } else {
            numbers.push_back(std::move(number));
        }
    }
    return complete && !numbers.empty();
}

}  // namespace

Text extractBetween(std::string_view page, std::string_view start, std::string_view end) {
    const long s = text::find(page, start);
    if (s < 0) return {};
    const long e = text::find(page, end);
    const long n = e - s - static_cast<long>(start.size());
    if (n <= 0) return {};
    return Text(page.substr(static_cast<std::size_t>(s - 1) + start.size(), static_cast<std::size_t>(n)));
}

OrderListPage readOrderList(const HttpResult& result, const Text& shopHost) {
    OrderListPage page;
    if (!result) {
        page.reason = "no response: " + result.error;
        return page;
    }
    const std::string& body = result->body;
    page.pageText = text::upToFirstZero(body);
    const std::string status = "status " + std::to_string(result->status);
    // The page is read whatever its status; only an error page that lists
    // no order is the shop failing.
    const bool listsOrders = text::find(body, orderNumberMarkers().start) > 0;
    if (result->status >= 500 && !listsOrders) {
        page.reason = "the shop answered with " + status;
        return page;
    }
    // A page from another host is never read for orders: it could make the
    // program send real cards for orders that do not exist.
    if (hostOf(result->effectiveUrl) != hostOf(shopHost)) {
        page.outcome = PollOutcome::SignedOut;
        page.reason = "the shop sent the request on to " + hostOf(result->effectiveUrl);
        return page;
    }
    if (!listsOrders && isSignInPage(page.pageText)) {
        page.outcome = PollOutcome::SignedOut;
        page.reason = "the shop sent a sign-in page (" + status + ")";
        return page;
    }
    if (!holdsAnyStartMarker(page.pageText, shopHost)) {
        // A zero byte ends the page text, but orders behind it are still orders.
        page.outcome = listsOrders ? PollOutcome::PageChanged : PollOutcome::NoOrders;
        if (listsOrders) page.reason = "a zero byte cuts the page before its first order";
        return page;
    }
    const std::vector<std::string_view> parts = orderParts(page.pageText);
    const long firstOrder = text::find(page.pageText, orderNumberMarkers().start);
    const long firstBuyer = text::find(page.pageText, buyerNickMarkers().start);
    if (parts.empty()) {
        page.outcome = PollOutcome::PageChanged;
        page.reason = "order markers without any order number (" + status + ")";
        return page;
    }
    // A buyer before the first order number is an order whose number marker
    // is lost; the order after it is not the first one listed.
    if (firstBuyer > 0 && firstBuyer < firstOrder) {
        page.outcome = PollOutcome::PageChanged;
        page.reason = "a buyer stands before the first order number";
        return page;
    }
    // The first order decides what the poll found; the orders behind it
    // are read so that the delivery can serve them in page order.
    ListedOrder first = readOrder(parts.front(), shopHost);
    page.outcome = first.outcome;
    page.sellerReason = first.sellerReason;
    page.first = first.fields;
    if (page.outcome != PollOutcome::OrdersWaiting) page.reason = first.reason;
    if (page.outcome == PollOutcome::PageChanged) return page;
    page.orders.push_back(std::move(first));
    for (std::size_t k = 1; k < parts.size(); ++k) page.orders.push_back(readOrder(parts[k], shopHost));
    page.listComplete = listOrders(body, shopHost, page.listedOrders);
    return page;
}

Text consignUrl(const Text& shopHost, const Text& consignId) { return consignMarkers(shopHost).start + consignId; }

}  // namespace zenvik
