#pragma once
// Order-list pages as the shop may send them, built from the shop's four
// pairs of markers and nothing else that the program could come to depend
// on. The wrapper around the orders varies with the page's shape, as the
// shop's own page may.

#include "text/narrow_text.h"

#include <string>
#include <vector>

namespace zenvik::test {

// The shop's markers, byte for byte in code page 936.
inline const std::string kNumberStart = "<span class=\"order-number\">\xB6\xA9\xB5\xA5\xB1\xE0\xBA\xC5\xA3\xBA";
inline const std::string kNumberEnd = "</span>\r\n    \t\t\t\t\t\t            \t\t\t\t<span class=\"order-date\">";
inline const std::string kTitleStart = "<a target=\"_blank\" title=\"\xC3\xFB\xB3\xC6\xA3\xBA";
inline const std::string kTitleEnd = " \xA1\xEC\xCA\xFD\xC1\xBF\xA3\xBA";
inline const std::string kNickStart = "<span class=\"ww ww:token\" ww:params=\"nick=";
inline const std::string kNickEnd = "&amp;tnick=";
inline const std::string kConsignEnd = "\">\xB7\xA2\xBB\xF5</a>";
inline std::string consignStart(const std::string& host) { return "http://" + host + "/user/consign.htm?order_id="; }

// Texts in code page 936, as the shop's page writes them. An empty value
// leaves its markers out of the page.
// An item after the order's first: its title and its quantity as written.
struct ShopItem {
    Text title;
    Text quantity;
};

// A quantity, when given, follows its title's end marker up to the '"'
// that ends the title attribute; without one the page says nothing of it.
struct ShopOrder {
    Text orderNumber;
    Text productTitle;
    Text buyerNick;
    Text consignId;
    Text quantity{};                    // of the first item
    std::vector<ShopItem> moreItems{};  // the order's other items, in page order
};

enum class PageShape {
    MarkersOnly,  // the orders' markers and values one after another, nothing else
    Form,         // the orders inside a form
    Table,        // each order a row of a table
    NestedDivs,   // each order inside divs within divs
    LineFeeds,    // LF line ends everywhere but inside the order-number end marker
    Header,       // a header that holds none of the markers before the first order
};
inline constexpr PageShape kPageShapes[] = {PageShape::MarkersOnly, PageShape::Form,      PageShape::Table,
                                            PageShape::NestedDivs,  PageShape::LineFeeds, PageShape::Header};
const char* shapeName(PageShape shape);

// One order: its markers and values, each value followed by lineEnd.
std::string orderMarkup(const ShopOrder& order, const std::string& host, const std::string& lineEnd = "");

// The order list for these orders, in the given shape.
std::string shopPage(const std::vector<ShopOrder>& orders, const std::string& host,
                     PageShape shape = PageShape::MarkersOnly);

}  // namespace zenvik::test
