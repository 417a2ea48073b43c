#include "delivery/order_page.h"

#include <algorithm>
#include <cctype>

namespace zenvik {

namespace {

struct Markers {
    Text start;
    Text end;
};

// The closing tag of the order number, then the page's indentation before
// the order date, byte for byte: 60 bytes in all.
Text orderNumberEnd() {
    return "</span>\r\n" + std::string(4, ' ') + std::string(6, '\t') + std::string(12, ' ') +
           std::string(4, '\t') + "<span class=\"order-date\">";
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

Text consignLinkPrefix(const Text& shopHost) { return "http://" + shopHost + "/user/consign.htm?order_id="; }

const Text& consignIdEnd() {
    static const Text end = text::narrow("\">发货</a>");
    return end;
}

// The order list's own frame: the form around the orders, which posts back
// to the list's address. A sign-in page or an error page has none.
const Text& orderListFrame() {
    static const Text frame = "action=\"/user/order_list_new.htm\"";
    return frame;
}

// A sign-in page asks for a password.
bool isSignInPage(std::string_view page) {
    std::string lowered(page);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered.find("type=\"password\"") != std::string::npos ||
           lowered.find("type='password'") != std::string::npos ||
           lowered.find("type=password") != std::string::npos;
}

Text extractTrimmed(std::string_view page, const Markers& markers) {
    return text::trimSpaces(extractBetween(page, markers.start, markers.end));
}

// The blocks of the page's orders, in page order: each from an order-number
// marker to the next one, the last to the end of the page.
std::vector<std::string_view> orderBlocks(std::string_view page) {
    const Text& marker = orderNumberMarkers().start;
    std::vector<std::string_view> blocks;
    long at = text::find(page, marker);
    while (at > 0) {
        const long next = text::find(page, marker, at + static_cast<long>(marker.size()));
        const std::size_t begin = static_cast<std::size_t>(at - 1);
        const std::size_t end = next > 0 ? static_cast<std::size_t>(next - 1) : page.size();
        blocks.push_back(page.substr(begin, end - begin));
        at = next;
    }
    return blocks;
}

bool isOrderId(std::string_view value) {
    return !value.empty() && value.size() <= kMaxOrderIdDigits &&
           std::all_of(value.begin(), value.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// A value that holds markup or a line break, or is longer than any order's,
// was cut with markers that no longer fit the page.
bool isPlainValue(std::string_view value) {
    return value.size() <= kMaxOrderValueBytes && value.find_first_of("<>\r\n") == std::string_view::npos;
}

Text orderNumberOf(std::string_view block) { return extractTrimmed(block, orderNumberMarkers()); }

enum class BlockReading { Sound, Unreadable };

// The first order's four values from its own block.
BlockReading readFirstOrder(std::string_view block, const Text& shopHost, OrderFields& fields, std::string& reason) {
    fields.orderNumber = orderNumberOf(block);
    fields.productTitle = extractTrimmed(block, productTitleMarkers());
    fields.buyerNick = extractTrimmed(block, buyerNickMarkers());
    const Text prefix = consignLinkPrefix(shopHost);
    const bool hasConsignLink = text::find(block, prefix) > 0;
    if (hasConsignLink) fields.consignId = text::trimSpaces(extractBetween(block, prefix, consignIdEnd()));

    if (!isOrderId(fields.orderNumber)) {
        reason = "the first order's number cannot be read";
    } else if (fields.productTitle.empty() || !isPlainValue(fields.productTitle)) {
        reason = "the first order's title cannot be read";
    } else if (fields.buyerNick.empty() || !isPlainValue(fields.buyerNick)) {
        reason = "the first order's buyer cannot be read";
    } else if (hasConsignLink && !isOrderId(fields.consignId)) {
        reason = "the first order's consign link cannot be read";
    } else {
        return BlockReading::Sound;
    }
    return BlockReading::Unreadable;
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

// Every order number the body lists; false when one of them cannot be read.
bool listOrders(std::string_view body, std::vector<Text>& numbers) {
    bool complete = true;
    for (std::string_view block : orderBlocks(body)) {
        Text number = orderNumberOf(block);
        if (isOrderId(number)) {
            numbers.push_back(std::move(number));
        } else {
            complete = false;
        }
    }
    return complete;
}

} // namespace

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
    if (result->status >= 500) {
        page.reason = "the shop answered with status " + std::to_string(result->status);
        return page;
    }
    if (hostOf(result->effectiveUrl) != hostOf(shopHost)) {
        page.outcome = PollOutcome::SignedOut;
        page.reason = "the shop sent the request on to " + hostOf(result->effectiveUrl);
        return page;
    }
    if (text::find(page.pageText, orderListFrame()) < 0) {
        const bool signIn = isSignInPage(page.pageText);
        page.outcome = signIn ? PollOutcome::SignedOut : PollOutcome::PageChanged;
        page.reason = signIn ? "the shop sent a sign-in page"
                             : "no order list in the page (status " + std::to_string(result->status) + ")";
        return page;
    }
    const std::vector<std::string_view> blocks = orderBlocks(page.pageText);
    // A zero byte ends the page text; orders after it are still orders.
    const bool cut = page.pageText.size() < body.size();
    if (blocks.empty() && !(cut && text::find(body, orderNumberMarkers().start) > 0)) {
        page.outcome = PollOutcome::NoOrders;
        page.listComplete = true;
        return page;
    }
    if (blocks.empty() || readFirstOrder(blocks.front(), shopHost, page.first, page.reason) != BlockReading::Sound) {
        if (blocks.empty()) page.reason = "a zero byte cuts the page before its first order";
        page.outcome = PollOutcome::PageChanged;
        page.first = {};
        return page;
    }
    page.outcome = PollOutcome::OrdersWaiting;
    page.listComplete = listOrders(body, page.listedOrders);
    return page;
}

Text consignUrl(const Text& shopHost, const Text& consignId) { return consignLinkPrefix(shopHost) + consignId; }

} // namespace zenvik
