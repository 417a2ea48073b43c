/*
 * Turns the seller's lines into cards and words the messages about them. Both parsers put each
 * line into exactly one list of ParsedCards: the cards with their lines, or one of three left-out
 * lists. findRepeats then marks each card against the stock, the sold cards and earlier lines, in
 * a vector parallel to parsed.cards. repeatQuestion, importReport and linesLeftOut read the two
 * together and turn line numbers back into messages or into the box's own lines.
 */
#include "cards/card_import.h"

#include "qt/qt_text.h"

#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace zenvik {

namespace {

// The line numbers named in a message; the rest are summed up by "等".
constexpr std::size_t kListedLines = 10;

// Puts the line into exactly one of cards, notCardLines or tooLongLines. space > 1 keeps at least
// one byte before the split, and space < size keeps one after it. With space 3 for "ab cd", at is
// 2, the number is "ab" and the password is "cd", while "a b c" gives the password "b c".
void parseLine(const Text& line, std::size_t number, ParsedCards& parsed) {
    const long space = text::find(line, " ");
    const bool split = space > 1 && static_cast<std::size_t>(space) < line.size();
    if (!split) {
        parsed.notCardLines.push_back(number);
        return;
    }
    const auto at = static_cast<std::size_t>(space - 1);
    Card card{line.substr(0, at), line.substr(at + 1), {}};
    if (card.number.size() > kCardTextBytes || card.password.size() > kCardTextBytes) {
        parsed.tooLongLines.push_back(number);
        return;
    }
    parsed.cards.push_back(std::move(card));
    parsed.cardLines.push_back(number);
}

// The lines of the import box: split at "\n"; the text after the last "\n"
// is a line only when it is not empty, as with "\r\n" in parseCardLines.
QStringList typedLines(const QString& typed) {
    QStringList lines = typed.split(QLatin1Char('\n'));
    // split always returns at least one part, so back() exists. An empty box gives no lines, and
    // "a\n" gives one.
    if (lines.back().isEmpty()) lines.removeLast();
    return lines;
}

// A card's number and password, the texts that make two cards the same.
struct CardKey {
    // These are views into a card's texts, so a key lives no longer than the card it was taken
    // from.
    std::string_view number;
    std::string_view password;
    bool operator==(const CardKey&) const = default;
};

struct CardKeyHash {
    std::size_t operator()(const CardKey& key) const {
        const std::size_t a = std::hash<std::string_view>{}(key.number);
        const std::size_t b = std::hash<std::string_view>{}(key.password);
        return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
};

CardKey keyOf(const Card& card) { return {card.number, card.password}; }

// "第 2、4、5 行", or with more than kListedLines lines "第 1、…、10 行等".
std::string lineList(const std::vector<std::size_t>& lines) {
    std::string list = "第 ";
    for (std::size_t i = 0; i < lines.size() && i < kListedLines; ++i) {
        if (i > 0) list += "、";
        list += std::to_string(lines[i]);
    }
    list += " 行";
    // An empty list gives "第  行"; callers show the text only when the list has lines.
    if (lines.size() > kListedLines) list += "等";
    return list;
}

// "第 9 行 U+1F600，第 12 行 U+200B U+FEFF"
std::string unstorableList(const std::vector<UnstorableLine>& lines) {
    std::string list;
    for (std::size_t i = 0; i < lines.size() && i < kListedLines; ++i) {
        if (i > 0) list += "，";
        list += "第 " + std::to_string(lines[i].line) + " 行 " + characterNames(lines[i].characters);
    }
    if (lines.size() > kListedLines) list += " 等";
    return list;
}

// The lines of the cards with the given repeat.
std::vector<std::size_t> linesOf(const ParsedCards& parsed, const std::vector<Repeat>& repeats, Repeat which) {
    std::vector<std::size_t> lines;
    for (std::size_t i = 0; i < repeats.size(); ++i) {
        // repeats runs parallel to parsed.cards and so to cardLines: index i is the card of line
        // cardLines[i].
        if (repeats[i] == which) lines.push_back(parsed.cardLines[i]);
    }
    return lines;
}

std::vector<std::size_t> repeatedLines(const ParsedCards& parsed, const std::vector<Repeat>& repeats) {
    std::vector<std::size_t> lines;
    for (std::size_t i = 0; i < repeats.size(); ++i) {
        if (repeats[i] != Repeat::None) lines.push_back(parsed.cardLines[i]);
    }
    return lines;
}

}  // namespace

ParsedCards parseCardLines(const Text& text) {
    ParsedCards parsed;
    const std::vector<Text> lines = text::splitLines(text);
    // Line numbers are 1-based and count every line, blank ones included.
    for (std::size_t i = 0; i < lines.size(); ++i) parseLine(lines[i], i + 1, parsed);
    return parsed;
}

ParsedCards parseTypedCards(const QString& typed) {
    // Usually every character can be stored: the whole text is converted at
    // once. The stored form of the text ends its lines with "\r\n".
    QString stored = typed;
    stored.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // This path gives the same lines and numbers as the one below, since both splits drop an empty
    // last part.
    if (const std::optional<Text> whole = toNarrow(stored)) return parseCardLines(*whole);

    // Some character cannot be stored, so each line is converted alone: only the lines holding
    // such characters are left out, and the rest still parse.
    ParsedCards parsed;
    const QStringList lines = typedLines(typed);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto number = static_cast<std::size_t>(i + 1);
        if (const std::optional<Text> line = toNarrow(lines[i])) {
            parseLine(*line, number, parsed);
        } else {
            parsed.unstorableLines.push_back({number, unstorableCharacters(lines[i])});
        }
    }
    return parsed;
}

std::vector<char32_t> unstorableCharacters(const QString& shown) {
    std::vector<char32_t> found;
    // A lone surrogate comes out as U+FFFD, which code page 936 cannot hold.
    for (const char32_t character : shown.toUcs4()) {
        // ASCII is skipped without a test, and a character already found is not tested again, so a
        // character repeated in the text is listed once, at its first place.
        if (character < 0x80 || std::find(found.begin(), found.end(), character) != found.end()) continue;
        if (!toNarrow(QString::fromUcs4(&character, 1))) found.push_back(character);
    }
    return found;
}

std::string characterNames(const std::vector<char32_t>& characters, std::size_t most) {
    std::string names;
    for (std::size_t i = 0; i < characters.size() && i < most; ++i) {
        char name[16];
        // %04X pads to four hex digits: 0x200B gives "U+200B" and 0x1F600 gives "U+1F600". With
        // most 3 and five characters, three are named and " 等" follows.
        std::snprintf(name, sizeof name, "%sU+%04X", i > 0 ? " " : "", static_cast<unsigned>(characters[i]));
        names += name;
    }
    if (characters.size() > most) names += " 等";
    return names;
}

std::vector<Repeat> findRepeats(const std::vector<Card>& cards, const std::vector<Card>& stock,
                                const std::vector<Card>& sold) {
    // Each card points at the first card of the import with its texts; a
    // store's card marks that first card, and through it all its repeats.
    std::unordered_map<CardKey, std::size_t, CardKeyHash> firstIndex;
    firstIndex.reserve(cards.size());
    std::vector<std::size_t> firstOf(cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i)
        firstOf[i] = firstIndex.try_emplace(keyOf(cards[i]), i).first->second;

    std::vector<Repeat> inStore(cards.size(), Repeat::None);
    const auto mark = [&](const std::vector<Card>& store, Repeat which) {
        for (const Card& card : store) {
            const auto hit = firstIndex.find(keyOf(card));
            if (hit != firstIndex.end()) inStore[hit->second] = which;
        }
    };
    mark(sold, Repeat::Sold);
    // Stock is marked after sold, so a card found in both ends up InStock.
    mark(stock, Repeat::InStock);

    std::vector<Repeat> repeats(cards.size(), Repeat::None);
    // Cards A, B, A with A in stock give firstOf 0, 1, 0 and repeats InStock, None, InStock. With
    // empty stores they give None, None, InText.
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (inStore[firstOf[i]] != Repeat::None) {
            repeats[i] = inStore[firstOf[i]];
        } else if (firstOf[i] != i) {
            repeats[i] = Repeat::InText;
        }
    }
    return repeats;
}

QString linesLeftOut(const QString& typed, const ParsedCards& parsed) {
    if (!parsed.anyLineLeftOut()) return {};
    std::vector<std::size_t> numbers = parsed.notCardLines;
    numbers.insert(numbers.end(), parsed.tooLongLines.begin(), parsed.tooLongLines.end());
    for (const UnstorableLine& line : parsed.unstorableLines) numbers.push_back(line.line);
    // The three left-out lists are merged and sorted back into line order.
    std::sort(numbers.begin(), numbers.end());

    const QStringList lines = typedLines(typed);
    QStringList left;
    for (const std::size_t number : numbers) {
        // The index relies on both parse paths numbering lines as typedLines splits them.
        const QString& line = lines[static_cast<qsizetype>(number - 1)];
        // Blank and space-only lines are dropped, so the box gets no empty lines back.
        if (!line.trimmed().isEmpty()) left << line;
    }
    return left.join(QLatin1Char('\n'));
}

std::string repeatQuestion(const ParsedCards& parsed, const std::vector<Repeat>& repeats) {
    // This count covers all three kinds; repeats.size() minus it is the number of cards that would
    // be stored.
    const std::size_t repeated = repeatedLines(parsed, repeats).size();
    std::string question = "有 " + std::to_string(repeated) + " 张卡密重复：";
    const struct {
        Repeat which;
        const char* where;
    } kinds[] = {{Repeat::InStock, "已在卡密库中"}, {Repeat::Sold, "已售出"}, {Repeat::InText, "与前面的行重复"}};
    for (const auto& kind : kinds) {
        const std::vector<std::size_t> lines = linesOf(parsed, repeats, kind.which);
        if (!lines.empty()) question += "\n" + lineList(lines) + kind.where;
    }
    question += "\n是否跳过重复的 " + std::to_string(repeated) + " 张，入库其余 " +
                std::to_string(repeats.size() - repeated) + " 张？选“否”则不入库任何卡密";
    return question;
}

std::string importReport(std::size_t stored, const ParsedCards& parsed, const std::vector<Repeat>& repeats) {
    std::string report = "已入库 " + std::to_string(stored) + " 张卡密";
    const std::vector<std::size_t> repeated = repeatedLines(parsed, repeats);
    if (!repeated.empty()) {
        report += "\n跳过重复的 " + std::to_string(repeated.size()) + " 张（" + lineList(repeated) + "）";
    }
    // A reason gets its line only when its count is above zero, though its list text is built
    // before the check.
    const auto leftOut = [&report](std::size_t count, const std::string& lines, const std::string& why) {
        if (count > 0) report += "\n有 " + std::to_string(count) + " 行未入库（" + lines + "）：" + why;
    };
    leftOut(parsed.notCardLines.size(), lineList(parsed.notCardLines), "每行须为“卡号 密码”，卡号和密码都不能为空");
    leftOut(parsed.unstorableLines.size(), unstorableList(parsed.unstorableLines), "含有无法保存的字符");
    leftOut(parsed.tooLongLines.size(), lineList(parsed.tooLongLines),
            "卡号或密码超过 " + std::to_string(kCardTextBytes) + " 字节");
    if (parsed.anyLineLeftOut()) report += "\n未入库的行留在输入框中";
    return report;
}

}  // namespace zenvik
