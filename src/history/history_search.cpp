#include "history/history_search.h"

namespace zenvik::history {

namespace {

// Between the fields of a key. A typed text holds no control character (the
// window removes them), so it never matches across this byte.
constexpr char kFieldSeparator = '\x1f';

}  // namespace

Text foldAsciiCase(std::string_view text) {
    Text folded(text);
    for (std::size_t i = 0; i < folded.size(); i += text::charLength(folded, i)) {
        if (folded[i] >= 'A' && folded[i] <= 'Z') folded[i] = static_cast<char>(folded[i] - 'A' + 'a');
    }
    return folded;
}

Text searchKey(const LedgerEntry& entry) {
    return foldAsciiCase(entry.orderNumber + kFieldSeparator + entry.buyer + kFieldSeparator + entry.card.number);
}

bool keyHolds(const Text& key, const Text& foldedTyped) {
    return foldedTyped.empty() || text::find(key, foldedTyped) != -1;
}

}  // namespace zenvik::history
