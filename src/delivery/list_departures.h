#pragma once
// Which orders have left the shop's order list. A page may miss an order for
// a moment (a list being rebuilt, a page cut short), and leaving the list
// ends the ledger's watch over an order, so an order counts as gone only
// after it has been missing from kPagesMissing readable lists in a row, the
// first and the last of them at least kSecondsMissing apart. Polls that
// read no list neither count nor break the row. Kept in memory only: after a
// restart the count starts afresh.

#include "text/narrow_text.h"

#include <cstdint>
#include <map>
#include <vector>

namespace zenvik {

class ListDepartures {
public:
    static constexpr int kPagesMissing = 3;
    static constexpr std::int64_t kSecondsMissing = 30;

    // With the order numbers a readable list names and the orders the
    // ledger still follows: those that have now left the list. now is in
    // seconds.
    std::vector<Text> gone(const std::vector<Text>& listed, const std::vector<Text>& followed, std::int64_t now);

private:
    struct Missing {
        int pages = 0;
        std::int64_t since = 0;  // when the first of those pages was read
    };
    std::map<Text, Missing> missing_;
};

}  // namespace zenvik
