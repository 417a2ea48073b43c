/*
 * Tests how the shop's order-list page is read. extractBetween cuts a value between markers
 * without matching a marker inside a two-byte character. readOrderList judges an HTTP result into
 * a PollOutcome, cuts the first order's fields and each order's items, and lists every order
 * number. Page bodies come from fixture helpers that lay orders out in each PageShape, and
 * answered and unanswered wrap a body into an HttpResult. The delivering rows show that the
 * markers alone decide, even under a 404 or 503. The other rows give Network, SignedOut, NoOrders,
 * PageChanged or LeftToSeller together with a reason. The consign and order-list address builders
 * and percentEncode are checked last.
 */
#include "delivery/order_page.h"
#include "delivery/delivery_loop.h"
#include "delivery/percent_encode.h"
#include "delivery_fixture.h"

#include <gtest/gtest.h>

namespace zenvik::test {
namespace {

// expected is empty in every row where no value can be cut; the empty string is the only sign of
// failure.
struct BetweenCase {
    const char* name;
    std::string page;
    std::string start;
    std::string end;
    std::string expected;
};

class ExtractBetween : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(ExtractBetween, CutsBetweenFirstStartAndFirstEnd) {
    const auto& c = GetParam();
    EXPECT_EQ(extractBetween(c.page, c.start, c.end), c.expected);
}

// The first start and the first end both decide. In "]x[value]" the first "]" lies before "[", so
// the result is empty. In "<ab>" the end "b>" begins inside the start "<ab", so nothing is cut. A
// byte that completes a two-byte character never counts as a marker. In "\xB0[no]x[yes]" the real
// "[" comes after the first "]", so the result is empty. In the EndNotInsideCharacter row the
// first end counted is the "]" after x.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractBetween,
    ::testing::Values(BetweenCase{"Plain", "xx[value]yy", "[", "]", "value"},
                      BetweenCase{"FirstOfSeveral", "[one][two]", "[", "]", "one"},
                      BetweenCase{"StartAbsent", "value]", "[", "]", ""},
                      BetweenCase{"EndAbsent", "[value", "[", "]", ""},
                      BetweenCase{"EndOnlyBeforeStart", "]x[value", "[", "]", ""},
                      // The end is not searched after the start: its first occurrence decides.
                      BetweenCase{"EndBeforeStartAndAgainAfter", "]x[value]", "[", "]", ""},
                      BetweenCase{"NothingBetween", "[]", "[", "]", ""},
                      BetweenCase{"EndOverlapsStart", "<ab>", "<ab", "b>", ""},
                      BetweenCase{"EmptyPage", "", "[", "]", ""},
                      // "\xB0[" is one character: its second byte is no marker.
                      BetweenCase{"StartNotInsideCharacter", "\xB0[no]x[yes]", "[", "]", ""},
                      BetweenCase{"EndNotInsideCharacter", "@yes\xB0]x]", "@", "]", "yes\xB0]x"},
                      BetweenCase{"DoubleByteValueKept", "@\xC2\xF2\xBC\xD2]", "@", "]", "\xC2\xF2\xBC\xD2"},
                      BetweenCase{"ZeroByteInside", std::string("@a\0b]", 5), "@", "]", std::string("a\0b", 3)}),
    [](const auto& test) { return std::string(test.param.name); });

// "\xB0@" is one character too.
TEST(ExtractBetweenCharacters, SecondByteNeverStartsAMarker) {
    // "\xB0@" is one character, so there is no start marker at all.
    EXPECT_EQ(extractBetween("\xB0@no]", "@", "]"), "");
    // The real "@" is at index 5, but the first "]" is at index 4, before it, so the cut fails
    // rather than moving on to the next "]".
    EXPECT_EQ(extractBetween("\xB0@no]@yes]", "@", "]"), "");  // first "]" lies before the real "@"
    // The real "@" is at 5 and the first "]" is at 9, so "yes" is cut.
    EXPECT_EQ(extractBetween("\xB0@no>@yes]", "@", "]"), "yes");
}

// A PageOrder takes the order number, product title, buyer nick and consign id. Some rows below
// also pass a quantity and further items.
const PageOrder kFirst{"1001", "Q\xB1\xD2\xBF\xA8", "\xC2\xF2\xBC\xD2", "5001"};
const PageOrder kSecond{"1002", "second", "nick2", "5002"};
// The same four values as kFirst, in the form readOrderList reports them.
const OrderFields kFirstFields{"1001", "Q\xB1\xD2\xBF\xA8", "\xC2\xF2\xBC\xD2", "5001"};
// The default address a response ends at, on the shop's own host, so a page answered without a
// third argument counts as the shop's.
const std::string kListAddress = "http://" + kShopHost + "/user/order_list_new.htm?spm=x";

// endedAt stands for where the request finished, so rows can give a redirect to another host by
// passing a different address.
HttpResult answered(long status, const std::string& body, const std::string& endedAt = kListAddress) {
    HttpResult result;
    result.response = HttpResponse{status, body, endedAt};
    return result;
}

// No response at all, which readOrderList turns into PollOutcome::Network.
HttpResult unanswered() {
    HttpResult result;
    result.failure = HttpFailure::NoAnswer;
    result.error = "Timeout was reached";
    return result;
}

// Orders in the markers-only shape, with markup of a test's own between them.
std::string page(const std::vector<std::string>& pieces) {
    std::string joined;
    for (const std::string& piece : pieces) joined += piece;
    return joined;
}

std::string markup(const PageOrder& order) { return orderMarkup(order, kShopHost); }

// Every order, in every shape the shop's page may take, reads as its markers say.
class PageShapes : public ::testing::TestWithParam<PageShape> {};

// Run once per shape in kPageShapes. Each shape must give OrdersWaiting, kFirst's four fields,
// both order numbers and a complete list.
TEST_P(PageShapes, TheFirstOrderIsReadAndEveryOrderListed) {
    const OrderListPage read =
        readOrderList(answered(200, shopPage({kFirst, kSecond}, kShopHost, GetParam())), kShopHost);
    EXPECT_EQ(read.outcome, PollOutcome::OrdersWaiting) << read.reason;
    EXPECT_EQ(read.first.orderNumber, kFirstFields.orderNumber);
    EXPECT_EQ(read.first.productTitle, kFirstFields.productTitle);
    EXPECT_EQ(read.first.buyerNick, kFirstFields.buyerNick);
    EXPECT_EQ(read.first.consignId, kFirstFields.consignId);
    EXPECT_EQ(read.listedOrders, (std::vector<Text>{"1001", "1002"}));
    EXPECT_TRUE(read.listComplete);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PageShapes, ::testing::ValuesIn(kPageShapes),
                         [](const auto& test) { return std::string(shapeName(test.param)); });

// Each item of the first order takes as many cards as its quantity says,
// in every shape of the page; a quantity that cannot be read, or is more
// than goes at once, leaves the order to the seller.
struct ItemCase {
    const char* name;
    PageOrder order;
    PollOutcome outcome;
    std::vector<OrderItem> items;  // with OrdersWaiting
    SellerReason sellerReason = SellerReason::None;
};

class OrderItems : public ::testing::TestWithParam<ItemCase> {};

// Every shape is tried per row. PageChanged rows stop before the item checks, and the second
// order, which names no quantity, must read as its title with quantity 1.
TEST_P(OrderItems, EachItemTakesItsQuantityOfCards) {
    const auto& c = GetParam();
    for (PageShape shape : kPageShapes) {
        SCOPED_TRACE(shapeName(shape));
        const OrderListPage read =
            readOrderList(answered(200, shopPage({c.order, kSecond}, kShopHost, shape)), kShopHost);
        EXPECT_EQ(read.outcome, c.outcome) << read.reason;
        EXPECT_EQ(read.sellerReason, c.sellerReason);
        if (c.outcome == PollOutcome::PageChanged) continue;
        ASSERT_EQ(read.orders.size(), 2u);
        EXPECT_EQ(read.orders[0].items, c.items);
        EXPECT_EQ(read.first.productTitle, c.order.productTitle);
        // The order behind it is read on its own.
        EXPECT_EQ(read.orders[1].items, (std::vector<OrderItem>{{kSecond.productTitle, 1}}));
    }
}

// Builds items item2 to item<count>, each with no quantity, so together with the order's own title
// "item1" the order holds count items. A count below 2 gives none.
std::vector<ShopItem> itemsNamed(int count) {
    std::vector<ShopItem> items;
    for (int k = 2; k <= count; ++k) items.push_back({"item" + std::to_string(k), ""});
    return items;
}

// An empty quantity reads as 1, and surrounding spaces are trimmed. The largest quantity accepted
// is kMaxCardsPerItem. Zero, a negative number, one more than the limit, a value too large for any
// integer, markup, letters or a trailing unit all give LeftToSeller with SellerReason::Quantity.
// One unreadable item leaves the whole order to the seller. Exactly kMaxItemsPerOrder items are
// read, and one more gives SellerReason::SeveralItems.
INSTANTIATE_TEST_SUITE_P(
    Quantities, OrderItems,
    ::testing::Values(
        ItemCase{"NoneWritten", {"1001", "t", "n", "5001"}, PollOutcome::OrdersWaiting, {{"t", 1}}},
        ItemCase{"OneWithSpaces", {"1001", "t", "n", "5001", " 1 "}, PollOutcome::OrdersWaiting, {{"t", 1}}},
        ItemCase{"Three", {"1001", "t", "n", "5001", "3"}, PollOutcome::OrdersWaiting, {{"t", 3}}},
        ItemCase{"TheLimit",
                 {"1001", "t", "n", "5001", std::to_string(kMaxCardsPerItem)},
                 PollOutcome::OrdersWaiting,
                 {{"t", kMaxCardsPerItem}}},
        ItemCase{"TwoProductsTwoAndOne",
                 {"1001", "t", "n", "5001", "2", {{"u", "1"}}},
                 PollOutcome::OrdersWaiting,
                 {{"t", 2}, {"u", 1}}},
        ItemCase{"SecondItemWithoutQuantity",
                 {"1001", "t", "n", "5001", "2", {{"u", ""}}},
                 PollOutcome::OrdersWaiting,
                 {{"t", 2}, {"u", 1}}},
        ItemCase{"AsManyItemsAsGoAtOnce",
                 {"1001", "item1", "n", "5001", "", itemsNamed(static_cast<int>(kMaxItemsPerOrder))},
                 PollOutcome::OrdersWaiting,
                 [] {
                     // The expected items run from item1 to item<kMaxItemsPerOrder>, each with
                     // quantity 1, since none names a quantity.
                     std::vector<OrderItem> items;
                     for (std::size_t k = 1; k <= kMaxItemsPerOrder; ++k)
                         items.push_back({"item" + std::to_string(k), 1});
                     return items;
                 }()},
        ItemCase{"Zero", {"1001", "t", "n", "5001", "0"}, PollOutcome::LeftToSeller, {}, SellerReason::Quantity},
        ItemCase{"OverTheLimit",
                 {"1001", "t", "n", "5001", std::to_string(kMaxCardsPerItem + 1)},
                 PollOutcome::LeftToSeller,
                 {},
                 SellerReason::Quantity},
        ItemCase{"Huge",
                 {"1001", "t", "n", "5001", "99999999999999999999"},
                 PollOutcome::LeftToSeller,
                 {},
                 SellerReason::Quantity},
        ItemCase{"Negative", {"1001", "t", "n", "5001", "-1"}, PollOutcome::LeftToSeller, {}, SellerReason::Quantity},
        ItemCase{
            "InMarkup", {"1001", "t", "n", "5001", "<b>3</b>"}, PollOutcome::LeftToSeller, {}, SellerReason::Quantity},
        ItemCase{"Letters", {"1001", "t", "n", "5001", "three"}, PollOutcome::LeftToSeller, {}, SellerReason::Quantity},
        ItemCase{"WithAUnit",
                 {"1001", "t", "n", "5001", "3\xD5\xC5"},
                 PollOutcome::LeftToSeller,
                 {},
                 SellerReason::Quantity},
        ItemCase{"SecondItemUnreadable",
                 {"1001", "t", "n", "5001", "2", {{"u", "x"}}},
                 PollOutcome::LeftToSeller,
                 {},
                 SellerReason::Quantity},
        ItemCase{"MoreItemsThanGoAtOnce",
                 {"1001", "item1", "n", "5001", "", itemsNamed(static_cast<int>(kMaxItemsPerOrder) + 1)},
                 PollOutcome::LeftToSeller,
                 {},
                 SellerReason::SeveralItems}),
    [](const auto& test) { return std::string(test.param.name); });

// A second item whose title has no end marker after it cannot be cut.
TEST(OrderItemsCut, AnItemWithoutItsTitleEndIsAPageChange) {
    // The second title start has no title end after it. Its value would run over the nick and
    // consign markers, so the page counts as changed rather than delivering.
    const std::string page = kNumberStart + "1001" + kNumberEnd + kTitleStart + "t" + kTitleEnd + kTitleStart + "u" +
                             kNickStart + "n" + kNickEnd + kConsignStart + "5001" + kConsignEnd;
    EXPECT_EQ(readOrderList(answered(200, page), kShopHost).outcome, PollOutcome::PageChanged);
}

// first defaults to empty fields, which is what every row expects when no order is cut.
struct PollCase {
    const char* name;
    HttpResult result;
    PollOutcome outcome;
    OrderFields first;
    SellerReason sellerReason = SellerReason::None;
};

class ReadOrderList : public ::testing::TestWithParam<PollCase> {};

// Every outcome other than OrdersWaiting and NoOrders must carry a reason for the log. In the
// rows, no response or a 5xx without markers gives Network. A sign-in page, or a page ending on
// another host, gives SignedOut even when it holds markers. A body with no marker gives NoOrders
// whatever its status. A first order that cannot be cut soundly gives PageChanged: a value
// missing, too long, running across another marker, or cut short by a zero byte.
TEST_P(ReadOrderList, JudgesThePageAndCutsTheFirstOrderFromItsPart) {
    const auto& c = GetParam();
    const OrderListPage read = readOrderList(c.result, kShopHost);
    EXPECT_EQ(read.outcome, c.outcome) << read.reason;
    EXPECT_EQ(read.first.orderNumber, c.first.orderNumber);
    EXPECT_EQ(read.first.productTitle, c.first.productTitle);
    EXPECT_EQ(read.first.buyerNick, c.first.buyerNick);
    EXPECT_EQ(read.first.consignId, c.first.consignId);
    EXPECT_EQ(read.sellerReason, c.sellerReason);
    if (c.outcome != PollOutcome::OrdersWaiting && c.outcome != PollOutcome::NoOrders) {
        EXPECT_FALSE(read.reason.empty());
    }
}

// A sign-in page of the shop's own host, as a session that ran out gets it.
const std::string kSignInPage =
    "<html><body><form action=\"/login\"><input name=\"u\"><INPUT TYPE=\"password\" name=\"p\"></form></body></html>";
// 4u << 20 is 4,194,304 bytes, far above any accepted value length, so a title or consign id this
// size gives PageChanged.
const std::string kFourMiB(4u << 20, 'x');
// A value of exactly kMaxOrderValueBytes is still delivered, while one byte more is PageChanged.
const std::string kLongest(kMaxOrderValueBytes, 'x');

// Pages that deliver: the markers give a sound first order, whatever else
// the page holds and whatever its status.
INSTANTIATE_TEST_SUITE_P(
    Delivering, ReadOrderList,
    ::testing::Values(
        PollCase{"FirstOfFifty",
                 answered(200,
                          [] {
                              // kFirst is followed by 49 orders numbered 1002 to 1050 in the Table
                              // shape; only the first is cut into fields.
                              std::vector<PageOrder> orders{kFirst};
                              // Values are kept as the page gives them: "&amp;" and markup
                              // characters stay, and a letter in the order number is accepted.
                              // Spaces, and the "\xA1\xA1" pair, are trimmed from both ends. A tab
                              // is trimmed from neither end, so "nick\t " keeps its tab. The host
                              // check accepts https, port 443 and an upper-case host.
                              for (int k = 2; k <= 50; ++k) orders.push_back({std::to_string(1000 + k), "t", "n", "9"});
                              return shopPage(orders, kShopHost, PageShape::Table);
                          }()),
                 PollOutcome::OrdersWaiting, kFirstFields},
        PollCase{"NotFoundWithTheMarkers", answered(404, shopPage({kFirst}, kShopHost)), PollOutcome::OrdersWaiting,
                 kFirstFields},
        PollCase{"ServiceUnavailableWithTheMarkers", answered(503, shopPage({kFirst}, kShopHost)),
                 PollOutcome::OrdersWaiting, kFirstFields},
        PollCase{"SameHostOverHttpsAndItsPort",
                 answered(200, orderPage({kFirst}), "https://WULIU.example.com:443/user/order_list_new.htm"),
                 PollOutcome::OrdersWaiting, kFirstFields},
        // The consign id is what the markers enclose, however it looks.
        PollCase{"ConsignLinkWithMoreAfterTheId",
                 answered(200, shopPage({{"1001", "t", "n", "88010&amp;src=list"}}, kShopHost)),
                 PollOutcome::OrdersWaiting,
                 {"1001", "t", "n", "88010&amp;src=list"}},
        PollCase{"OrderNumberWithALetter",
                 answered(200, shopPage({{"A1001", "t", "n", "5001"}}, kShopHost)),
                 PollOutcome::OrdersWaiting,
                 {"A1001", "t", "n", "5001"}},
        PollCase{"OrderNumberWithATab",
                 answered(200, shopPage({{"1001\t", "t", "n", "5001"}}, kShopHost)),
                 PollOutcome::OrdersWaiting,
                 {"1001\t", "t", "n", "5001"}},
        PollCase{"TitleWithMarkupCharacters",
                 answered(200, shopPage({{"1001", "A>B &amp; <C>", "n", "5001"}}, kShopHost)),
                 PollOutcome::OrdersWaiting,
                 {"1001", "A>B &amp; <C>", "n", "5001"}},
        PollCase{"ValuesAtTheLongestLength",
                 answered(200, shopPage({{"1001", kLongest, kLongest, "5001"}}, kShopHost)),
                 PollOutcome::OrdersWaiting,
                 {"1001", kLongest, kLongest, "5001"}},
        PollCase{"HalfAndFullWidthSpacesTrimmed",
                 answered(200, orderPage({{" 1001 ", "\xA1\xA1title \xA1\xA1", " \xA1\xA1nick", " 5001 "}})),
                 PollOutcome::OrdersWaiting,
                 {"1001", "title", "nick", "5001"}},
        PollCase{"TabsKeptInTheTitle",
                 answered(200, orderPage({{"1001", "\ttitle", "nick\t ", "5001"}})),
                 PollOutcome::OrdersWaiting,
                 {"1001", "\ttitle", "nick\t", "5001"}},
        PollCase{"ZeroByteAfterTheOrders", answered(200, orderPage({kFirst}) + std::string("\0x", 2)),
                 PollOutcome::OrdersWaiting, kFirstFields}),
    [](const auto& test) { return std::string(test.param.name); });

// An empty consign id, so the first order has no consign link; with a second order behind it, that
// link must not be borrowed.
const PageOrder kFirstWithoutLink{"1001", "Q\xB1\xD2\xBF\xA8", "\xC2\xF2\xBC\xD2", ""};
// A LeftToSeller read still reports the first order's fields, with the consign id empty.
const OrderFields kFirstWithoutLinkFields{"1001", "Q\xB1\xD2\xBF\xA8", "\xC2\xF2\xBC\xD2", ""};

// Pages that deliver nothing, each with the outcome it must give.
INSTANTIATE_TEST_SUITE_P(
    NotDelivering, ReadOrderList,
    ::testing::Values(
        PollCase{"NoResponse", unanswered(), PollOutcome::Network, {}},
        PollCase{"ServerErrorWithoutAnOrder", answered(502, "<html>Bad Gateway</html>"), PollOutcome::Network, {}},
        PollCase{"SignInPageOnTheShopsHost", answered(200, kSignInPage), PollOutcome::SignedOut, {}},
        PollCase{"RedirectedToTheSignInHost",
                 answered(200, kSignInPage, "https://login.example.com/member/login.jhtml?redirect=x"),
                 PollOutcome::SignedOut,
                 {}},
        // A page from another host is never read for orders.
        PollCase{"RedirectedElsewhereWithTheMarkers",
                 answered(200, shopPage({kFirst}, kShopHost), "http://other.example.com/"),
                 PollOutcome::SignedOut,
                 {}},
        PollCase{"EmptyBody", answered(200, ""), PollOutcome::NoOrders, {}},
        PollCase{"PageWithoutAnyMarker", answered(200, "<html>new look</html>"), PollOutcome::NoOrders, {}},
        PollCase{"NotFoundWithoutAnyMarker", answered(404, "<html>not here</html>"), PollOutcome::NoOrders, {}},
        PollCase{
            "NumberAlone", answered(200, shopPage({{"1001", "", "", ""}}, kShopHost)), PollOutcome::PageChanged, {}},
        PollCase{"NumberWithoutTitle",
                 answered(200, shopPage({{"1001", "", "n", "5001"}}, kShopHost)),
                 PollOutcome::PageChanged,
                 {}},
        PollCase{"NumberWithoutBuyer",
                 answered(200, shopPage({{"1001", "t", "", "5001"}}, kShopHost)),
                 PollOutcome::PageChanged,
                 {}},
        PollCase{"MarkersWithoutAnyOrderNumber",
                 answered(200, shopPage({{"", "t", "n", "5001"}}, kShopHost)),
                 PollOutcome::PageChanged,
                 {}},
        PollCase{"OrderNumberIndentedOtherwise",
                 answered(200, page({kNumberStart, "1001</span>\r\n  <span class=\"order-date\">",
                                     markup({"", "t", "n", "5001"})})),
                 PollOutcome::PageChanged,
                 {}},
        // The order-number marker twice: the first order's part holds no
        // number that can be cut.
        PollCase{"OrderNumberMarkerTwice",
                 answered(200, page({kNumberStart, markup(kFirst)})),
                 PollOutcome::PageChanged,
                 {}},
        // A marker inside a value: the value runs across another's markers.
        PollCase{"OrderNumberEndMarkerInTheTitle",
                 answered(200, page({markup({"1001", "", "n", "5001"}), kTitleStart, "t", kNumberEnd, "u", kTitleEnd})),
                 PollOutcome::PageChanged,
                 {}},
        PollCase{"TitleMarkerTwiceInTheTitle",
                 answered(200, page({markup({"1001", "", "n", "5001"}), kTitleStart, kTitleStart, "t", kTitleEnd})),
                 PollOutcome::PageChanged,
                 {}},
        PollCase{"ConsignLinkInsideTheBuyer",
                 answered(200, page({markup({"1001", "t", "", ""}), kNickStart, "n", kConsignStart, "1", kNickEnd,
                                     kConsignStart, "5001", kConsignEnd})),
                 PollOutcome::PageChanged,
                 {}},
        PollCase{"FourMiBTitle",
                 answered(200, shopPage({{"1001", kFourMiB, "n", "5001"}}, kShopHost)),
                 PollOutcome::PageChanged,
                 {}},
        PollCase{"TitleOneByteOverTheLimit",
                 answered(200, shopPage({{"1001", kLongest + "x", "n", "5001"}}, kShopHost)),
                 PollOutcome::PageChanged,
                 {}},
        PollCase{"FourMiBConsignId",
                 answered(200, shopPage({{"1001", "t", "n", kFourMiB}}, kShopHost)),
                 PollOutcome::PageChanged,
                 {}},
        // No value of the next order stands in for the first one's.
        PollCase{"FirstWithoutConsignLinkSecondWithOne",
                 answered(200, shopPage({kFirstWithoutLink, kSecond}, kShopHost, PageShape::NestedDivs)),
                 PollOutcome::LeftToSeller, kFirstWithoutLinkFields, SellerReason::NoConsignLink},
        PollCase{"TitleFromTheNextOrderIsNoTitle",
                 answered(200, shopPage({{"1001", "", "n", "5001"}, kSecond}, kShopHost)),
                 PollOutcome::PageChanged,
                 {}},
        // The second order lost its number: its buyer and link run into the
        // first order's part, which would take the second one's link.
        PollCase{"SecondWithoutNumberWhileFirstLacksItsLink",
                 answered(200, page({markup(kFirstWithoutLink), markup({"", "second", "nick2", "5002"})})),
                 PollOutcome::PageChanged,
                 {}},
        PollCase{"AnOrderWithoutNumberBeforeTheFirst",
                 answered(200, page({markup({"", "t", "n", "5000"}), markup(kFirst)})),
                 PollOutcome::PageChanged,
                 {}},
        // "\xB0h" is one character: a consign link inside it does not count.
        PollCase{"ConsignLinkNotInsideCharacter",
                 answered(200, page({markup(kFirstWithoutLink), "\xB0", kConsignStart, "9", kConsignEnd})),
                 PollOutcome::LeftToSeller, kFirstWithoutLinkFields, SellerReason::NoConsignLink},
        // A zero byte ends the page text; orders behind it are still there.
        PollCase{"ZeroByteInTheFirstBuyersName",
                 answered(200, orderPage({{"1001", "t", std::string("ni\0ck", 5), "5001"}, kSecond})),
                 PollOutcome::PageChanged,
                 {}},
        PollCase{"ZeroByteBeforeTheFirstOrder",
                 answered(200, std::string("<p>\0", 4) + markup(kFirst)),
                 PollOutcome::PageChanged,
                 {}}),
    [](const auto& test) { return std::string(test.param.name); });

// Odd values are still delivered. The oddity text names the order number and consign id fields,
// while kFirst's ordinary values leave it empty.
TEST(ReadOrderList, OddValuesAreDeliveredAndNamedForTheLog) {
    const OrderListPage odd =
        readOrderList(answered(200, shopPage({{"A1001", "A>B", "n", "50x1"}}, kShopHost)), kShopHost);
    EXPECT_EQ(odd.outcome, PollOutcome::OrdersWaiting);
    ASSERT_EQ(odd.orders.size(), 1u);
    EXPECT_NE(odd.orders[0].oddity.find("order number"), std::string::npos);
    EXPECT_NE(odd.orders[0].oddity.find("consign id"), std::string::npos);
    EXPECT_NE(odd.orders[0].oddity.find("\"<\""), std::string::npos);
    EXPECT_TRUE(readOrderList(answered(200, shopPage({kFirst}, kShopHost)), kShopHost).orders[0].oddity.empty());
}

// The zero byte in 1002's nick cuts pageText before 1003, yet listedOrders covers the whole body.
// The first order is sound, so the outcome stays OrdersWaiting.
TEST(ReadOrderList, ListsEveryOrderNumberOfTheWholeBody) {
    const OrderListPage read = readOrderList(
        answered(200, orderPage({kFirst, {"1002", "t", std::string("a\0b", 3), "5002"}, {"1003", "t", "n", "5003"}})),
        kShopHost);
    EXPECT_EQ(read.outcome, PollOutcome::OrdersWaiting);
    EXPECT_EQ(read.listedOrders, (std::vector<Text>{"1001", "1002", "1003"}));
    EXPECT_TRUE(read.listComplete);
    EXPECT_EQ(read.pageText.find("1003"), std::string::npos);  // cut at the zero byte
}

// Only a page that lists orders, each with a number that reads, can tell
// that an order has left the list.
TEST(ReadOrderList, OnlyAWholeListOfOrdersIsComplete) {
    // A number start marker whose end never follows: that number cannot be read, so only 1001 is
    // listed.
    const std::string unreadable = page({kNumberStart, "1002</span>\r\n<span class=\"order-date\">"});
    const OrderListPage partial = readOrderList(answered(200, page({markup(kFirst), unreadable})), kShopHost);
    EXPECT_EQ(partial.outcome, PollOutcome::OrdersWaiting);
    EXPECT_EQ(partial.listedOrders, std::vector<Text>{"1001"});
    EXPECT_FALSE(partial.listComplete);

    // An order left to the seller still has a readable number, so the list stays complete.
    const OrderListPage leftToSeller =
        readOrderList(answered(200, shopPage({kFirstWithoutLink, kSecond}, kShopHost)), kShopHost);
    EXPECT_TRUE(leftToSeller.listComplete);

    // An empty form-shaped list, an empty body and a sign-in page list no orders and never count
    // as complete.
    for (const std::string& body : {shopPage({}, kShopHost, PageShape::Form), std::string(), kSignInPage}) {
        const OrderListPage none = readOrderList(answered(200, body), kShopHost);
        EXPECT_TRUE(none.listedOrders.empty());
        EXPECT_FALSE(none.listComplete);
    }
}

// The consign id goes into the address as given, with no escaping or entity decoding.
TEST(ConsignAddress, NamesTheOrdersConsignIdAsThePageGivesIt) {
    EXPECT_EQ(consignUrl(kShopHost, "77"), "http://wuliu.example.com/user/consign.htm?order_id=77");
    EXPECT_EQ(consignUrl(kShopHost, "88010&amp;src=list"),
              "http://wuliu.example.com/user/consign.htm?order_id=88010&amp;src=list");
}

// The host keeps its port, and the utkn setting is placed as the fourth of the five fixed keys.
TEST(OrderListAddress, HasTheFiveKeysInOrder) {
    ProgramSettings settings;
    settings.shopHost = "wuliu.example.com:8080";
    settings.utkn = "g,abcdefghijklmnopqrstu0w1381232000000";
    EXPECT_EQ(orderListUrl(settings),
              "http://wuliu.example.com:8080/user/order_list_new.htm?spm=z7c6l.5.7.5.lODrrJ"
              "&order_status_show=send&mytmenu=fh&utkn=g,abcdefghijklmnopqrstu0w1381232000000&scm=1028.1.1.301");
}

// keepUnreserved and asUtf8 are passed straight through as percentEncode's two flags.
struct EncodeCase {
    const char* name;
    std::string input;
    bool keepUnreserved;
    bool asUtf8;
    std::string expected;
};

class PercentEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(PercentEncode, Encodes) {
    const auto& c = GetParam();
    EXPECT_EQ(percentEncode(c.input, c.keepUnreserved, c.asUtf8), c.expected);
}

// Without keepUnreserved every byte is escaped, letters included, as two upper-case hex digits:
// "\n" becomes %0A. keepUnreserved keeps only letters, digits, '-' and '.', so '_' and '~' are
// escaped too. asUtf8 converts the input before escaping, which turns the two input bytes into
// three escaped bytes. Empty input gives an empty result.
INSTANTIATE_TEST_SUITE_P(
    Cases, PercentEncode,
    ::testing::Values(EncodeCase{"EveryByte", "abc", false, false, "%61%62%63"},
                      EncodeCase{"LeadingZero", "\n\x01", false, false, "%0A%01"},
                      EncodeCase{"UpperCaseHex", "\xFF\xAB", false, false, "%FF%AB"},
                      EncodeCase{"DoubleByteAsTwoEscapes", "\xC2\xF2", false, false, "%C2%F2"},
                      EncodeCase{"Empty", "", false, false, ""},
                      EncodeCase{"KeepUnreserved", "aZ09-.", true, false, "aZ09-."},
                      EncodeCase{"KeepUnreservedEscapesTheRest", "_~ /%+", true, false, "%5F%7E%20%2F%25%2B"},
                      EncodeCase{"Utf8", "a\xC2\xF2", false, true, "%61%E4%B9%B0"},
                      EncodeCase{"Utf8KeepUnreserved", "a-\xC2\xF2 ", true, true, "a-%E4%B9%B0%20"},
                      EncodeCase{"Utf8EmptyInput", "", true, true, ""}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace zenvik::test
