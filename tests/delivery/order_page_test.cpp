#include "delivery/delivery_loop.h"
#include "delivery/order_page.h"
#include "delivery/percent_encode.h"
#include "delivery_fixture.h"

#include <gtest/gtest.h>

namespace zenvik::test {
namespace {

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

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractBetween,
    ::testing::Values(
        BetweenCase{"Plain", "xx[value]yy", "[", "]", "value"},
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
    EXPECT_EQ(extractBetween("\xB0@no]", "@", "]"), "");
    EXPECT_EQ(extractBetween("\xB0@no]@yes]", "@", "]"), "");  // first "]" lies before the real "@"
    EXPECT_EQ(extractBetween("\xB0@no>@yes]", "@", "]"), "yes");
}

const PageOrder kFirst{"1001", "Q\xB1\xD2\xBF\xA8", "\xC2\xF2\xBC\xD2", "5001"};
const PageOrder kSecond{"1002", "second", "nick2", "5002"};
const std::string kListAddress = "http://" + kShopHost + "/user/order_list_new.htm?spm=x";

std::string withoutConsignLink(std::string block) {
    return block.erase(block.find("<a href"));
}

// A shop page whose order number is indented differently.
std::string reindented(std::string page) {
    const auto at = page.find(kNumberEnd);
    return page.replace(at, kNumberEnd.size(), "</span>\r\n  <span class=\"order-date\">");
}

// The list's frame around the given markup.
std::string framed(const std::string& inside) {
    return "<html><body>\r\n" + kListFrame + "\r\n" + inside + "</form></body></html>";
}

HttpResult answered(long status, const std::string& body, const std::string& endedAt = kListAddress) {
    HttpResult result;
    result.response = HttpResponse{status, body, endedAt};
    return result;
}

HttpResult unanswered() {
    HttpResult result;
    result.failure = HttpFailure::NoAnswer;
    result.error = "Timeout was reached";
    return result;
}

struct PollCase {
    const char* name;
    HttpResult result;
    PollOutcome outcome;
    OrderFields first;
};

class ReadOrderList : public ::testing::TestWithParam<PollCase> {};

TEST_P(ReadOrderList, JudgesThePageAndCutsTheFirstOrderFromItsBlock) {
    const auto& c = GetParam();
    const OrderListPage page = readOrderList(c.result, kShopHost);
    EXPECT_EQ(page.outcome, c.outcome) << page.reason;
    EXPECT_EQ(page.first.orderNumber, c.first.orderNumber);
    EXPECT_EQ(page.first.productTitle, c.first.productTitle);
    EXPECT_EQ(page.first.buyerNick, c.first.buyerNick);
    EXPECT_EQ(page.first.consignId, c.first.consignId);
    if (c.outcome != PollOutcome::OrdersWaiting && c.outcome != PollOutcome::NoOrders) {
        EXPECT_FALSE(page.reason.empty());
    }
}

const OrderFields kFirstFields{"1001", "Q\xB1\xD2\xBF\xA8", "\xC2\xF2\xBC\xD2", "5001"};
const std::string kLongTitle(kMaxOrderValueBytes + 1, 'x');
// A sign-in page of the shop's own host, as a session that ran out gets it.
const std::string kSignInPage =
    "<html><body><form action=\"/login\"><input name=\"u\"><INPUT TYPE=\"password\" name=\"p\"></form></body></html>";

INSTANTIATE_TEST_SUITE_P(
    Pages, ReadOrderList,
    ::testing::Values(
        PollCase{"OneOrder", answered(200, orderPage({kFirst})), PollOutcome::OrdersWaiting, kFirstFields},
        PollCase{"FirstOfTwo", answered(200, orderPage({kFirst, kSecond})), PollOutcome::OrdersWaiting, kFirstFields},
        PollCase{"NoOrders", answered(200, orderPage({})), PollOutcome::NoOrders, {}},
        PollCase{"ListWithAnEmptyBody", answered(200, framed("")), PollOutcome::NoOrders, {}},
        PollCase{"SignInPageOnTheShopsHost", answered(200, kSignInPage), PollOutcome::SignedOut, {}},
        PollCase{"RedirectedToTheSignInHost",
                 answered(200, kSignInPage, "https://login.example.com/member/login.jhtml?redirect=x"),
                 PollOutcome::SignedOut, {}},
        PollCase{"RedirectedElsewhereWithAnOrderList", answered(200, orderPage({kFirst}), "http://other.example.com/"),
                 PollOutcome::SignedOut, {}},
        PollCase{"SameHostOverHttpsAndItsPort",
                 answered(200, orderPage({kFirst}), "https://WULIU.example.com:443/user/order_list_new.htm"),
                 PollOutcome::OrdersWaiting, kFirstFields},
        PollCase{"NoResponse", unanswered(), PollOutcome::Network, {}},
        PollCase{"ServerError", answered(502, "<html>Bad Gateway</html>"), PollOutcome::Network, {}},
        PollCase{"ServerErrorWithAnOrderList", answered(500, orderPage({kFirst})), PollOutcome::Network, {}},
        PollCase{"NotFound", answered(404, "<html>not here</html>"), PollOutcome::PageChanged, {}},
        PollCase{"EmptyBody", answered(200, ""), PollOutcome::PageChanged, {}},
        PollCase{"ListWithoutItsFrame", answered(200, "<html>" + orderBlock(kFirst) + "</html>"),
                 PollOutcome::PageChanged, {}},
        PollCase{"OrderNumberIndentedOtherwise", answered(200, reindented(orderPage({kFirst}))),
                 PollOutcome::PageChanged, {}},
        PollCase{"TitleMarkerChanged", answered(200, framed(orderBlock(kFirst).replace(orderBlock(kFirst).find(kTitleStart), 3, "<A "))),
                 PollOutcome::PageChanged, {}},
        // The values belong to the first order alone: no link of the next
        // order's stands in for its missing one.
        PollCase{"FirstOrderWithoutConsignLink",
                 answered(200, framed(withoutConsignLink(orderBlock(kFirst)) + orderBlock(kSecond))),
                 PollOutcome::OrdersWaiting, {"1001", "Q\xB1\xD2\xBF\xA8", "\xC2\xF2\xBC\xD2", ""}},
        PollCase{"TitleFromTheNextOrderIsNoTitle",
                 answered(200, framed(orderBlock(kFirst).erase(orderBlock(kFirst).find(kTitleStart), kTitleStart.size()) +
                                      orderBlock(kSecond))),
                 PollOutcome::PageChanged, {}},
        PollCase{"HalfAndFullWidthSpacesTrimmed",
                 answered(200, orderPage({{" 1001 ", "\xA1\xA1title \xA1\xA1", " \xA1\xA1nick", " 5001 "}})),
                 PollOutcome::OrdersWaiting, {"1001", "title", "nick", "5001"}},
        PollCase{"TabsKeptInTheTitle", answered(200, orderPage({{"1001", "\ttitle", "nick\t ", "5001"}})),
                 PollOutcome::OrdersWaiting, {"1001", "\ttitle", "nick\t", "5001"}},
        // Values that cannot be what they claim to be.
        PollCase{"OrderNumberWithATab", answered(200, orderPage({{"1001\t", "t", "n", "5001"}})),
                 PollOutcome::PageChanged, {}},
        PollCase{"OrderNumberOfLetters", answered(200, orderPage({{"A1001", "t", "n", "5001"}})),
                 PollOutcome::PageChanged, {}},
        PollCase{"OrderNumberOf33Digits", answered(200, orderPage({{std::string(33, '7'), "t", "n", "5001"}})),
                 PollOutcome::PageChanged, {}},
        PollCase{"OrderNumberOf32Digits", answered(200, orderPage({{std::string(32, '7'), "t", "n", "5001"}})),
                 PollOutcome::OrdersWaiting, {std::string(32, '7'), "t", "n", "5001"}},
        PollCase{"ConsignIdOfLetters", answered(200, orderPage({{"1001", "t", "n", "50x1"}})),
                 PollOutcome::PageChanged, {}},
        PollCase{"TitleWithMarkup", answered(200, orderPage({{"1001", "t<b>", "n", "5001"}})),
                 PollOutcome::PageChanged, {}},
        PollCase{"NickWithALineBreak", answered(200, orderPage({{"1001", "t", "n\r\nx", "5001"}})),
                 PollOutcome::PageChanged, {}},
        PollCase{"TitleOverTheLimit", answered(200, orderPage({{"1001", kLongTitle, "n", "5001"}})),
                 PollOutcome::PageChanged, {}},
        // The order-number marker twice: the first order's number would hold markup.
        PollCase{"OrderNumberMarkerTwice",
                 answered(200, framed("<div>" + kNumberStart + "<div class=\"order\">\r\n" + orderBlock(kFirst))),
                 PollOutcome::PageChanged, {}},
        // "\xB0h" is one character: a consign link inside it does not count.
        PollCase{"ConsignLinkNotInsideCharacter",
                 answered(200, framed(withoutConsignLink(orderBlock(kFirst)) + "\xB0" + kConsignStart + "9" + kConsignEnd)),
                 PollOutcome::OrdersWaiting, {"1001", "Q\xB1\xD2\xBF\xA8", "\xC2\xF2\xBC\xD2", ""}},
        // A zero byte ends the page text; orders behind it are still there.
        PollCase{"ZeroByteInTheFirstBuyersName",
                 answered(200, orderPage({{"1001", "t", std::string("ni\0ck", 5), "5001"}, kSecond})),
                 PollOutcome::PageChanged, {}},
        PollCase{"ZeroByteBeforeTheFirstOrder",
                 answered(200, framed(std::string("\0", 1) + orderBlock(kFirst))), PollOutcome::PageChanged, {}},
        PollCase{"ZeroByteAfterTheOrders", answered(200, orderPage({kFirst}) + std::string("\0x", 2)),
                 PollOutcome::OrdersWaiting, kFirstFields}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ReadOrderList, ListsEveryOrderNumberOfTheWholeBody) {
    const OrderListPage page = readOrderList(
        answered(200, orderPage({kFirst, {"1002", "t", std::string("a\0b", 3), "5002"}, {"1003", "t", "n", "5003"}})),
        kShopHost);
    EXPECT_EQ(page.outcome, PollOutcome::OrdersWaiting);
    EXPECT_EQ(page.listedOrders, (std::vector<Text>{"1001", "1002", "1003"}));
    EXPECT_TRUE(page.listComplete);
    EXPECT_EQ(page.pageText.find("1003"), std::string::npos);  // cut at the zero byte
}

TEST(ReadOrderList, AListWithAnUnreadableOrderNumberIsIncomplete) {
    const OrderListPage page = readOrderList(answered(200, orderPage({kFirst, {"10 02x", "t", "n", "5002"}})), kShopHost);
    EXPECT_EQ(page.outcome, PollOutcome::OrdersWaiting);
    EXPECT_EQ(page.listedOrders, std::vector<Text>{"1001"});
    EXPECT_FALSE(page.listComplete);
    const OrderListPage none = readOrderList(answered(200, orderPage({})), kShopHost);
    EXPECT_TRUE(none.listedOrders.empty());
    EXPECT_TRUE(none.listComplete);
}

TEST(ConsignAddress, NamesTheOrdersConsignId) {
    EXPECT_EQ(consignUrl(kShopHost, "77"), "http://wuliu.example.com/user/consign.htm?order_id=77");
}

TEST(OrderListAddress, HasTheFiveKeysInOrder) {
    ProgramSettings settings;
    settings.shopHost = "wuliu.example.com:8080";
    settings.utkn = "g,abcdefghijklmnopqrstu0w1381232000000";
    EXPECT_EQ(orderListUrl(settings),
              "http://wuliu.example.com:8080/user/order_list_new.htm?spm=z7c6l.5.7.5.lODrrJ"
              "&order_status_show=send&mytmenu=fh&utkn=g,abcdefghijklmnopqrstu0w1381232000000&scm=1028.1.1.301");
}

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

INSTANTIATE_TEST_SUITE_P(
    Cases, PercentEncode,
    ::testing::Values(
        EncodeCase{"EveryByte", "abc", false, false, "%61%62%63"},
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

} // namespace
} // namespace zenvik::test
