#pragma once
// The figures of the stock and sales overview, read afresh from the
// catalogue, the stores and the delivery ledger. A sale is a ledger entry
// that was reported, confirmed or recorded as sold by hand, at the time of
// that step; a sold card that no ledger entry holds is an older sale, at
// the time its stamp names (when it can be read). So no sale counts twice.
// A replacement for a bad card is a card used, not a sale: it counts on its
// own, and in how fast the stock goes.

#include "store/delivery_ledger.h"
#include "store/record_database.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace zenvik {

// Days of the sales chart, today the last.
constexpr int kChartDays = 30;

struct ProductFigures {
    Text product;
    std::optional<std::size_t> stock;  // nothing when its stock store cannot be read
    std::size_t reserved = 0;          // cards reserved for orders that wait
    int soldToday = 0;
    int soldLast7Days = 0;                 // today and the six days before
    int replacements = 0;                  // replacement cards handed out, ever
    int usedLast7Days = 0;                 // sales and replacements of the last 7 days
    std::int64_t lastSale = 0;             // seconds since the epoch; 0 without a sale of known time
    std::array<int, kChartDays> perDay{};  // cards sold each day, oldest first

    // Stock ÷ the cards used on average each day of the last 7 days;
    // nothing without any used in them, or without a readable stock.
    std::optional<double> daysLeft() const;
};

struct SalesFigures {
    std::vector<ProductFigures> products;              // in catalogue order
    std::array<std::int64_t, kChartDays> dayStarts{};  // local midnight of each chart day
    std::array<int, kChartDays> allPerDay{};           // every product's cards sold each day
};

// The figures as of `now` (seconds since the epoch), days in local time.
SalesFigures readSalesFigures(RecordDatabase& db, const Text& baseDirectory, const DeliveryLedger& ledger,
                              std::int64_t now);

}  // namespace zenvik
