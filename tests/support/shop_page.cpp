/*
 * Builds order-list pages as text. orderMarkup writes one order as the shop's marker pairs around
 * its values, and shopPage wraps each order and the whole list in the markup of the chosen shape.
 */
#include "shop_page.h"

namespace zenvik::test {

const char* shapeName(PageShape shape) {
    switch (shape) {
    case PageShape::MarkersOnly: return "MarkersOnly";
    case PageShape::Form: return "Form";
    case PageShape::Table: return "Table";
    case PageShape::NestedDivs: return "NestedDivs";
    case PageShape::LineFeeds: return "LineFeeds";
    case PageShape::Header: return "Header";
    }
    // Reached only for a value outside the enum.
    return "?";
}

std::string orderMarkup(const ShopOrder& order, const std::string& host, const std::string& lineEnd) {
    std::string markup;
    const auto add = [&](const std::string& start, const Text& value, const std::string& end) {
        // An empty value drops its markers too, so the page holds nothing for it.
        if (!value.empty()) markup += start + value + end + lineEnd;
    };
    add(kNumberStart, order.orderNumber, kNumberEnd);
    const auto addItem = [&](const Text& title, const Text& quantity) {
        // The quantity goes after the title's end marker and is closed by a quote. Title A with
        // quantity 2 gives kTitleStart, A, kTitleEnd, 2, a quote and lineEnd. An empty title
        // leaves the quantity out as well.
        add(kTitleStart, title, kTitleEnd + (quantity.empty() ? std::string() : quantity + "\""));
    };
    addItem(order.productTitle, order.quantity);
    for (const ShopItem& item : order.moreItems) addItem(item.title, item.quantity);
    add(kNickStart, order.buyerNick, kNickEnd);
    add(consignStart(host), order.consignId, kConsignEnd);
    return markup;
}

std::string shopPage(const std::vector<ShopOrder>& orders, const std::string& host, PageShape shape) {
    std::string before;
    std::string around[2];  // before and after each order
    std::string after;
    // Every shape but MarkersOnly and LineFeeds ends lines with CRLF.
    std::string lineEnd = "\r\n";
    switch (shape) {
    // Values and markers then run on with nothing between them.
    case PageShape::MarkersOnly: lineEnd.clear(); break;
    case PageShape::Form:
        before = "<html><body>\r\n<form method=\"post\" action=\"/orders\">\r\n";
        after = "</form>\r\n</body></html>\r\n";
        break;
    case PageShape::Table:
        before = "<table>\r\n";
        around[0] = "<tr><td>\r\n";
        around[1] = "</td></tr>\r\n";
        after = "</table>\r\n";
        break;
    case PageShape::NestedDivs:
        before = "<div id=\"main\"><div class=\"list\">\r\n";
        around[0] = "<div class=\"item\"><div class=\"head\">\r\n";
        around[1] = "</div></div>\r\n";
        after = "</div></div>\r\n";
        break;
    case PageShape::LineFeeds:
        // kNumberEnd keeps its own CRLF, whatever lineEnd is.
        lineEnd = "\n";
        before = "<html>\n<body>\n";
        around[0] = "<div>\n";
        around[1] = "</div>\n";
        after = "</body>\n</html>\n";
        break;
    case PageShape::Header:
        before = text::narrow(
            "<html><head><title>已卖出的宝贝</title></head><body>\r\n<h1>等待发货</h1>\r\n"
            "<a href=\"/user/order_list_new.htm\">刷新</a>\r\n");
        after = "</body></html>\r\n";
        break;
    }
    std::string page = before;
    for (const ShopOrder& order : orders) page += around[0] + orderMarkup(order, host, lineEnd) + around[1];
    // With no orders the page is the wrapper alone.
    return page + after;
}

}  // namespace zenvik::test
