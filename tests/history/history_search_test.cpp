// What the search box matches: ASCII letters in either case, never half of a
// two-byte character, never across two fields.
#include "history/history_search.h"

#include <gtest/gtest.h>

namespace zenvik::history {
namespace {

// "丄" is 81 41 in code page 936: its second byte is the letter "A".
const Text kSecondByteA = "\x81\x41";

TEST(HistorySearch, FoldsOnlyWholeAsciiLetters) {
    EXPECT_EQ(foldAsciiCase("AbC-9z"), "abc-9z");
    EXPECT_EQ(foldAsciiCase(kSecondByteA + "QQ"), kSecondByteA + "qq");
}

TEST(HistorySearch, MatchesOrderBuyerOrCardNumber) {
    LedgerEntry entry;
    entry.orderNumber = "3021001";
    entry.buyer = "Alice" + kSecondByteA;
    entry.card.number = "CARD-77";
    entry.card.password = "secret";
    entry.product = "Prod";
    const Text key = searchKey(entry);
    struct Case {
        Text typed;
        bool found;
    };
    const Case cases[] = {
        {"", true},           {"021", true},   {"alice", true},   {"card-7", true},
        {kSecondByteA, true}, {"ALICE", true}, {"secret", false},  // the password is never searched
        {"prod", false},                                           // the product has a filter of its own
        {"1001alice", false},                                      // never across two fields
    };
    for (const Case& c : cases) EXPECT_EQ(keyHolds(key, foldAsciiCase(c.typed)), c.found) << c.typed;

    // Half a character is no match: "A" is found only where a character starts.
    LedgerEntry chinese;
    chinese.buyer = kSecondByteA;
    EXPECT_FALSE(keyHolds(searchKey(chinese), "a"));
}

}  // namespace
}  // namespace zenvik::history
