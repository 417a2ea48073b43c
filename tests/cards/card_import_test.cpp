#include "cards/card_import.h"


#include <gtest/gtest.h>

namespace zenvik {
namespace {

using text::narrow;

struct LineCase {
    const char* name;
    Text input;  // narrow, lines ending in "\r\n"
    std::vector<std::pair<Text, Text>> cards;
    std::vector<std::size_t> skipped;
};

std::vector<std::pair<Text, Text>> pairsOf(const std::vector<Card>& cards) {
    std::vector<std::pair<Text, Text>> pairs;
    for (const Card& card : cards) pairs.emplace_back(card.number, card.password);
    return pairs;
}

TEST(ParseCardLines, SplitsEachLineAtItsFirstAsciiSpace) {
    const Text fullWidthSpace = "\xA1\xA1";
    const LineCase cases[] = {
        {"one card", "1234 5678", {{"1234", "5678"}}, {}},
        {"later spaces stay in the password", "1234 56 78", {{"1234", "56 78"}}, {}},
        {"line breaks end lines", "a b\r\nc d\r\n", {{"a", "b"}, {"c", "d"}}, {}},
        {"last line without a break", "a b\r\nc d", {{"a", "b"}, {"c", "d"}}, {}},
        {"empty text", "", {}, {}},
        {"a tab is no separator", "a\tb c", {{"a\tb", "c"}}, {}},
        {"a full-width space is no separator", narrow("甲") + fullWidthSpace + narrow("乙 丙"),
         {{narrow("甲") + fullWidthSpace + narrow("乙"), narrow("丙")}}, {}},
        {"double-byte texts", narrow("卡号一 密码一"), {{narrow("卡号一"), narrow("密码一")}}, {}},
        {"a lone CR stays in the text", "a b\rc", {{"a", "b\rc"}}, {}},
    };
    for (const LineCase& c : cases) {
        const ParsedCards parsed = parseCardLines(c.input);
        EXPECT_EQ(pairsOf(parsed.cards), c.cards) << c.name;
        EXPECT_EQ(parsed.skippedLines, c.skipped) << c.name;
    }
}

TEST(ParseCardLines, SkipsLinesThatWouldGiveAnEmptyField) {
    const LineCase cases[] = {
        {"empty line between cards", "a b\r\n\r\nc d", {{"a", "b"}, {"c", "d"}}, {2}},
        {"line beginning with the space", " 5678", {}, {1}},
        {"line ending with the space", "1234 ", {}, {1}},
        {"line without a space", "12345678", {}, {1}},
        {"a tab alone does not split", "a\tb", {}, {1}},
        {"only a space", "x y\r\n \r\nz w", {{"x", "y"}, {"z", "w"}}, {2}},
        {"several bad lines", "\r\na\r\nb c\r\n d\r\n", {{"b", "c"}}, {1, 2, 4}},
    };
    for (const LineCase& c : cases) {
        const ParsedCards parsed = parseCardLines(c.input);
        EXPECT_EQ(pairsOf(parsed.cards), c.cards) << c.name;
        EXPECT_EQ(parsed.skippedLines, c.skipped) << c.name;
    }
}

TEST(ImportReport, SaysHowManyWereStoredAndWhichLinesWereSkipped) {
    EXPECT_EQ(importReport(3, {}), "已入库 3 张卡密");
    EXPECT_EQ(importReport(2, {2, 5}),
              "已入库 2 张卡密\n有 2 行未入库（第 2、5 行）：每行须为“卡号 密码”，卡号和密码都不能为空");
    const std::string many = importReport(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_NE(many.find("有 12 行未入库（第 1、2、3、4、5、6、7、8、9、10 等 行）"), std::string::npos)
        << many;
    // Every report must survive the conversion to the message box's text.
    EXPECT_FALSE(text::narrow(many).empty());
}

} // namespace
} // namespace zenvik
