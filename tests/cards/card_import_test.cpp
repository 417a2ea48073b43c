/*
 * Tests card import: parseCardLines splits narrow text into number and password pairs and records,
 * by 1-based line number, the lines that are not cards or are too long to store. parseTypedCards
 * does the same for text typed as a QString and also lists the characters on each line that a
 * store cannot hold. linesLeftOut rebuilds the text the seller is left with, findRepeats marks
 * each typed card against stock, sold cards and earlier lines, and importReport words the whole
 * outcome.
 */
#include "cards/card_import.h"

#include <gtest/gtest.h>
#include <iterator>

namespace zenvik {
namespace {

using text::narrow;

// One parsing case: cards holds the expected number and password pairs in order, and skipped holds
// the 1-based line numbers expected in notCardLines.
struct LineCase {
    const char* name;
    Text input;  // narrow, lines ending in "\r\n"
    std::vector<std::pair<Text, Text>> cards;
    std::vector<std::size_t> skipped;
};

// Drops every Card field except number and password, so the expected pairs can be compared with
// one EXPECT_EQ.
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
        {"a full-width space is no separator",
         narrow("甲") + fullWidthSpace + narrow("乙 丙"),
         {{narrow("甲") + fullWidthSpace + narrow("乙"), narrow("丙")}},
         {}},
        {"double-byte texts", narrow("卡号一 密码一"), {{narrow("卡号一"), narrow("密码一")}}, {}},
        {"a lone CR stays in the text", "a b\rc", {{"a", "b\rc"}}, {}},
    };
    // Each case is checked on its own, and its name is printed with any failure.
    for (const LineCase& c : cases) {
        const ParsedCards parsed = parseCardLines(c.input);
        EXPECT_EQ(pairsOf(parsed.cards), c.cards) << c.name;
        EXPECT_EQ(parsed.notCardLines, c.skipped) << c.name;
    }
}

TEST(ParseCardLines, SkipsLinesThatWouldGiveAnEmptyField) {
    // Line numbers count every line, blank ones too. In "several bad lines" they are 1 empty, 2
    // "a", 3 "b c" and 4 " d"; the trailing "\r\n" starts no fifth line.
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
        EXPECT_EQ(parsed.notCardLines, c.skipped) << c.name;
    }
}

TEST(ParseCardLines, LeavesOutLinesWhoseTextsAStoreWouldCut) {
    // A text of exactly kCardTextBytes bytes is still kept whole.
    const Text longest(kCardTextBytes, 'n');
    // A two-byte character that would end past the limit.
    const Text twoByteOver = Text(kCardTextBytes - 1, 'p') + narrow("卡");
    const LineCase cases[] = {
        {"both texts at the limit", longest + " " + longest, {{longest, longest}}, {}},
        {"card number one byte over", longest + "n p\r\na b", {{"a", "b"}}, {}},
        {"password ending in a two-byte character over the limit", "a " + twoByteOver, {}, {}},
    };
    const std::vector<std::vector<std::size_t>> tooLong = {{}, {1}, {1}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const ParsedCards parsed = parseCardLines(cases[i].input);
        EXPECT_EQ(pairsOf(parsed.cards), cases[i].cards) << cases[i].name;
        EXPECT_EQ(parsed.tooLongLines, tooLong[i]) << cases[i].name;
        EXPECT_TRUE(parsed.notCardLines.empty()) << cases[i].name;
    }
}

TEST(ParseTypedCards, NamesTheLinesAndCharactersAStoreCannotHold) {
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const QString typed = QStringLiteral("a b\n") + emoji + QStringLiteral(" x") + emoji + QChar(0x200B) +
                          QStringLiteral("\n\nc d\u00F6\n");
    const ParsedCards parsed = parseTypedCards(typed);
    EXPECT_EQ(pairsOf(parsed.cards), (std::vector<std::pair<Text, Text>>{{"a", "b"}}));
    EXPECT_EQ(parsed.cardLines, std::vector<std::size_t>{1});
    EXPECT_EQ(parsed.notCardLines, std::vector<std::size_t>{3});
    EXPECT_EQ(parsed.unstorableLines, (std::vector<UnstorableLine>{{2, {0x1F600, 0x200B}}, {4, {0xF6}}}));
    // Only the lines left out, less the blank one, stay for the seller.
    EXPECT_EQ(linesLeftOut(typed, parsed),
              emoji + QStringLiteral(" x") + emoji + QChar(0x200B) + QStringLiteral("\nc d\u00F6"));
}

TEST(FindRepeats, ACardInAStoreOrOnAnEarlierLineIsARepeat) {
    // The third Card field differs between the stores and the typed cards, yet matches are still
    // found, so repeats depend only on number and password.
    const std::vector<Card> stock = {{"s", "1", "t"}, {"both", "x", "t"}};
    const std::vector<Card> sold = {{"o", "1", "t"}, {"both", "x", "t"}};
    const std::vector<Card> typed = {
        {"a", "1", {}}, {"s", "1", {}},    {"a", "1", {}}, {"o", "1", {}},
        {"s", "1", {}}, {"both", "x", {}}, {"s", "2", {}},  // same number, other password: no repeat
    };
    EXPECT_EQ(findRepeats(typed, stock, sold),
              (std::vector<Repeat>{Repeat::None, Repeat::InStock, Repeat::InText, Repeat::Sold, Repeat::InStock,
                                   Repeat::InStock, Repeat::None}));
    EXPECT_TRUE(findRepeats({}, stock, sold).empty());
}

// Twelve bad lines are reported as a count of 12, with only the first ten line numbers and then
// "等". The unstorable line has four code points, but only three are named before "等".
TEST(ImportReport, NamesAtMostTenLinesOfEachKind) {
    ParsedCards parsed;
    for (std::size_t line = 1; line <= 12; ++line) parsed.notCardLines.push_back(line);
    parsed.unstorableLines = {{13, {0x200B, 0x200C, 0x200D, 0xFEFF}}};
    const std::string report = importReport(0, parsed, {});
    EXPECT_EQ(report,
              "已入库 0 张卡密\n"
              "有 12 行未入库（第 1、2、3、4、5、6、7、8、9、10 行等）：每行须为“卡号 密码”，卡号和密码都不能为空\n"
              "有 1 行未入库（第 13 行 U+200B U+200C U+200D 等）：含有无法保存的字符\n"
              "未入库的行留在输入框中");
    // Every message must survive the conversion to the message box's text.
    EXPECT_FALSE(text::narrow(report).empty());
}

}  // namespace
}  // namespace zenvik
