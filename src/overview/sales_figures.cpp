/*
 * Counts, for each catalogue product, its sales, replacements and reservations over 30 local days
 * ending today, its stock and its last sale. The ledger is read first, and its cards are
 * remembered by number and password. Then each product's store adds the sold cards the ledger does
 * not hold, dated by their own time stamps, so no card is counted twice. Tally keeps the 30 day
 * starts and files each time into a chart day, today being the last.
 */
#include "overview/sales_figures.h"

#include "store/card_store.h"
#include "store/catalogue.h"

#include <ctime>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace zenvik {

namespace {

// The local midnight `days` days after the day of `seconds` (days may be
// negative; 0 is that day's own midnight).
std::int64_t dayAfter(std::int64_t seconds, int days) {
    const std::time_t at = static_cast<std::time_t>(seconds);
    std::tm local{};
    // mktime fixes an out-of-range day of the month, so 5 days before the 3rd lands in the month
    // before. tm_isdst -1 lets mktime choose daylight saving time, so a day can be longer or
    // shorter than 86400 s.
    localtime_r(&at, &local);
    local.tm_mday += days;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

std::string cardKey(std::string_view number, std::string_view password) {
    std::string key;
    key.reserve(number.size() + password.size() + 1);
    // The NUL keeps number "ab" with password "c" apart from number "a" with password "bc".
    key.append(number).append(1, '\0').append(password);
    return key;
}

// When the ledger says the entry's card was sold; nothing when it was not.
std::optional<std::int64_t> saleTime(const DeliveryLedger::CardRow& entry) {
    switch (entry.state) {
    case LedgerState::Reported:
    case LedgerState::Consigned: return entry.reportedAt;
    case LedgerState::SoldByHand: return entry.settledAt;
    case LedgerState::Reserved:
    case LedgerState::Returned:
    case LedgerState::Pending:
    case LedgerState::Handled: break;
    }
    return std::nullopt;
}

class Tally {
public:
    Tally(SalesFigures& figures, std::int64_t now) : figures_(figures) {
        const std::int64_t today = dayAfter(now, 0);
        // dayStarts[29] is today's midnight and dayStarts[0] is 29 days earlier.
        for (int k = 0; k < kChartDays; ++k) figures_.dayStarts[k] = dayAfter(today, k - (kChartDays - 1));
        tomorrow_ = dayAfter(today, 1);
    }

    void sale(ProductFigures& product, std::int64_t at) {
        // lastSale also takes sales older than the chart.
        product.lastSale = std::max(product.lastSale, at);
        const std::optional<int> day = chartDay(at);
        if (!day) return;
        ++product.perDay[*day];
        ++figures_.allPerDay[*day];
        product.soldToday += *day == kChartDays - 1;
        // Chart days 23 to 29 are the last 7 days, today included.
        product.soldLast7Days += *day >= kChartDays - 7;
        product.usedLast7Days += *day >= kChartDays - 7;
    }

    void replacement(ProductFigures& product, std::int64_t at) {
        // Every replacement is counted, not only recent ones; only usedLast7Days is limited to the
        // last 7 days.
        ++product.replacements;
        const std::optional<int> day = chartDay(at);
        product.usedLast7Days += day && *day >= kChartDays - 7;
    }

private:
    // The chart day the time falls on; nothing outside the chart.
    std::optional<int> chartDay(std::int64_t at) const {
        // A time at or after tomorrow's midnight falls outside too.
        if (at < figures_.dayStarts.front() || at >= tomorrow_) return std::nullopt;
        int day = kChartDays - 1;
        while (day > 0 && at < figures_.dayStarts[day]) --day;
        return day;
    }

    SalesFigures& figures_;
    std::int64_t tomorrow_ = 0;
};

}  // namespace

std::optional<double> ProductFigures::daysLeft() const {
    if (!stock || usedLast7Days == 0) return std::nullopt;
    // Example: stock 20 and 14 cards used in 7 days gives 2 a day, so 10.0 days.
    return static_cast<double>(*stock) / (usedLast7Days / 7.0);
}

SalesFigures readSalesFigures(RecordDatabase& db, const Text& baseDirectory, const DeliveryLedger& ledger,
                              std::int64_t now) {
    SalesFigures figures;
    Tally tally(figures, now);
    Catalogue catalogue(db, baseDirectory);
    // A catalogue that cannot be opened gives no products, but the day starts are still set.
    const std::vector<Text> names = catalogue.open() ? catalogue.names() : std::vector<Text>{};
    std::unordered_map<Text, std::size_t> index;
    for (const Text& name : names) {
        index.emplace(name, figures.products.size());
        ProductFigures product;
        product.product = name;
        figures.products.push_back(std::move(product));
    }

    // The cards the ledger holds, and the sales and reservations it tells.
    std::unordered_set<std::string> ledgerCards;
    // The pointers stay valid because nothing is added to figures.products after this point.
    ProductFigures* last = nullptr;  // entries of one product mostly come together
    ledger.forEachCard([&](const DeliveryLedger::CardRow& row) {
        // The card is remembered even when its product is not in the catalogue.
        if (!row.cardNumber.empty()) ledgerCards.insert(cardKey(row.cardNumber, row.cardPassword));
        if (last == nullptr || last->product != row.product) {
            const auto product = index.find(Text(row.product));
            // Rows for products outside the catalogue are skipped.
            if (product == index.end()) return;
            last = &figures.products[product->second];
        }
        if (row.state == LedgerState::Reserved) ++last->reserved;
        const std::optional<std::int64_t> at = saleTime(row);
        if (at && row.replacement) {
            tally.replacement(*last, *at);
        } else if (at) {
            tally.sale(*last, *at);
        }
    });

    for (ProductFigures& product : figures.products) {
        CardStore stores(db, baseDirectory, product.product);
        product.stock = stores.stockCount();
        // A store that cannot list its sold cards adds nothing; a card whose time stamp does not
        // parse is not counted, and a parsed stamp is read as local time.
        for (const Card& card : stores.soldCards().value_or(std::vector<Card>{})) {
            if (ledgerCards.contains(cardKey(card.number, card.password))) continue;
            std::optional<std::tm> stamped = text::parseTimeStamp(card.time);
            if (stamped) tally.sale(product, static_cast<std::int64_t>(std::mktime(&*stamped)));
        }
    }
    return figures;
}

}  // namespace zenvik
