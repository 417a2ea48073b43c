#pragma once
// Card import: the seller's lines "卡号 密码" turned into StockStore records,
// and the checks made before any of them is stored: lines that are no card,
// lines that a store cannot hold, and cards that are already there.

#include "store/card.h"

#include <QString>
#include <cstddef>
#include <string>
#include <vector>

namespace zenvik {

// A line holding characters that code page 936 cannot hold.
struct UnstorableLine {
    std::size_t line;                  // 1-based
    std::vector<char32_t> characters;  // each such character once, in line order

    bool operator==(const UnstorableLine&) const = default;
};

struct ParsedCards {
    std::vector<Card> cards;                // in line order; time left empty
    std::vector<std::size_t> cardLines;     // the 1-based line of each card
    std::vector<std::size_t> notCardLines;  // no "卡号 密码" with both texts filled
    std::vector<std::size_t> tooLongLines;  // a card number or password over kCardTextBytes
    std::vector<UnstorableLine> unstorableLines;

    bool anyLineLeftOut() const { return !notCardLines.empty() || !tooLongLines.empty() || !unstorableLines.empty(); }
};

// Splits the text at "\r\n" and each line at its first ASCII space. A line
// that would give an empty card number or an empty password is no card:
// stored, such a record would sit at the head of the queue and every later
// delivery would take it for an empty (sold-out) stock. A line whose card
// number or password is longer than a store's field is left out too, since
// the store would cut it and deliver another card than the one pasted.
ParsedCards parseCardLines(const Text& text);

// The same for the text of the import box, whose lines end in "\n". Lines
// holding characters that code page 936 cannot hold are left out and named
// with those characters; the other lines are read as parseCardLines reads
// them.
ParsedCards parseTypedCards(const QString& typed);

// The characters of the text that code page 936 cannot hold, each once.
std::vector<char32_t> unstorableCharacters(const QString& shown);

// "U+200B U+FEFF": characters named in a message by their code points, as
// a message box cannot show them; after the first `most` only "等".
std::string characterNames(const std::vector<char32_t>& characters, std::size_t most = 3);

// Why a card of the import is not stored again.
enum class Repeat : unsigned char {
    None,
    InStock,  // the same card number and password wait in the stock
    Sold,     // ... are among the sold cards
    InText,   // ... stand on an earlier line of the import
};

// For each card, whether it repeats a stock card, a sold card or an earlier
// card of the import (same card number and password); a card both in stock
// and sold counts as in stock, and every line of a card in a store counts as
// that store's.
std::vector<Repeat> findRepeats(const std::vector<Card>& cards, const std::vector<Card>& stock,
                                const std::vector<Card>& sold);

// The lines of the import box that were not taken and hold more than
// spaces, joined by "\n": what is left for the seller to mend.
QString linesLeftOut(const QString& typed, const ParsedCards& parsed);

// The question put to the seller before repeated cards are skipped (UTF-8).
std::string repeatQuestion(const ParsedCards& parsed, const std::vector<Repeat>& repeats);

// What the seller is told after an import (UTF-8): the cards stored, the
// repeated ones skipped and the lines left out, each with its line numbers.
std::string importReport(std::size_t stored, const ParsedCards& parsed, const std::vector<Repeat>& repeats);

}  // namespace zenvik
