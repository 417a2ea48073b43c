// Saves a picture of the stock and sales overview for the docs: two
// products with a month of sales made the way deliveries make them, in a
// temporary directory, with two replacements for bad cards; the chart shows
// all products.
//   xvfb-run -a zenvik_overview_window_shot docs/overview_window.png
#include "overview/overview_window.h"
#include "shot_directory.h"
#include "store/card_store.h"
#include "store/store_paths.h"

#include <QApplication>
#include <ctime>

namespace {

using namespace zenvik;

// Sells `count` cards of the product at `at`, each through the ledger.
bool sell(RecordDatabase& db, DeliveryLedger& ledger, const Text& base, const Text& product, int count, std::int64_t at,
          int& serial) {
    // One store pair serves all `count` sales; a count of zero sells nothing and succeeds.
    CardStore stores(db, base, product);
    for (int k = 0; k < count; ++k) {
        // `serial` is shared by every call and incremented before use, so the first card is
        // SHOT100001 and numbers stay unique across both products and the replacements.
        const Text number = "SHOT" + std::to_string(100000 + ++serial);
        // Each card is stocked just before its order is reserved; the leftover stock is only added
        // at the end of fill.
        if (stores.addToStock({{number, "pw" + std::to_string(serial), {}}}, "t") != CardStoreOutcome::Done) {
            return false;
        }
        std::vector<LedgerEntry> order(1);
        // The order number is derived from the serial: serial 1 gives 3021887600001.
        order[0].orderNumber = std::to_string(3021887600000 + serial);
        order[0].product = product;
        order[0].buyer = "buyer";
        // Reserved and reported at the same `at`, with status 200 set in between, so each sale is
        // complete.
        if (reserveOrderCards(db, base, ledger, order, at) != CardStoreOutcome::Done) return false;
        order[0].lastStatus = 200;
        if (stores.recordReported(ledger, order[0], text::timeStampNow(), at) != CardStoreOutcome::Done) return false;
    }
    return true;
}

// Replaces the card of the product's `nth` sale, at `at`, through the ledger.
bool replace(RecordDatabase& db, DeliveryLedger& ledger, const Text& base, const Text& product, std::size_t nth,
             std::int64_t at, int& serial) {
    // Works on a copy of the ledger filtered to the product, so `nth` counts only that product's
    // entries, in the ledger's order.
    std::vector<LedgerEntry> sales = ledger.entries();
    std::erase_if(sales, [&](const LedgerEntry& entry) { return entry.product != product; });
    // An `nth` past the product's entries fails instead of indexing out of range.
    if (nth >= sales.size()) return false;
    CardStore stores(db, base, product);
    const Text number = "SHOT" + std::to_string(100000 + ++serial);
    if (stores.addToStock({{number, "pw", {}}}, "t") != CardStoreOutcome::Done) return false;
    // The replacement copies the sale and points `replaces` at its id.
    LedgerEntry replacement = sales[nth];
    replacement.replaces = sales[nth].id;
    std::vector<LedgerEntry> order{replacement};
    if (reserveOrderCards(db, base, ledger, order, at) != CardStoreOutcome::Done) return false;
    order[0].lastStatus = 200;
    return stores.recordReported(ledger, order[0], text::timeStampNow(), at) == CardStoreOutcome::Done;
}

// Builds thirty days of sales, then two replacements, then the unsold stock.
bool fill(RecordDatabase& db, DeliveryLedger& ledger, const Text& base, const std::vector<Text>& products) {
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    int serial = 0;
    for (int daysAgo = 29; daysAgo >= 0; --daysAgo) {
        // Today uses `now` itself; earlier days step back by whole days of 86400 seconds.
        const std::int64_t at = daysAgo == 0 ? now : now - daysAgo * 86400;
        // The first product sells 3 to 8 cards a day and the second 0 to 3: for 29 days ago, 3 +
        // 203 % 6 = 8 and 145 % 4 = 1; today gives 3 and 0.
        if (!sell(db, ledger, base, products[0], 3 + (daysAgo * 7) % 6, at, serial)) return false;
        if (!sell(db, ledger, base, products[1], (daysAgo * 5) % 4, at, serial)) return false;
    }
    // Both replacements hit the first product's 4th and 10th entries, two days ago and now, after
    // all sales exist.
    if (!replace(db, ledger, base, products[0], 3, now - 2 * 86400, serial) ||
        !replace(db, ledger, base, products[0], 9, now, serial)) {
        return false;
    }
    // Unsold stock, 4 and 60 cards, is added last so none of it is sold.
    std::vector<Card> stock;
    for (int k = 0; k < 4; ++k) stock.push_back({"QQ-STOCK-" + std::to_string(k), "pw", {}});
    if (CardStore(db, base, products[0]).addToStock(stock, "t") != CardStoreOutcome::Done) return false;
    stock.clear();
    for (int k = 0; k < 60; ++k) stock.push_back({"WY-STOCK-" + std::to_string(k), "pw", {}});
    return CardStore(db, base, products[1]).addToStock(stock, "t") == CardStoreOutcome::Done;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<QString> picture = shot::picturePath(argc, argv);
    if (!picture) return 2;
    shot::ShotDirectory directory;
    DeliveryLedger ledger;
    if (!directory.made() || !ledger.open(ledgerPath(directory.base()), {}) ||
        !fill(directory.db(), ledger, directory.base(), directory.products())) {
        return 1;
    }
    OverviewWindow window(directory.base(), directory.db(), ledger);
    window.show();
    return shot::savePicture(window, *picture) ? 0 : 1;
}
