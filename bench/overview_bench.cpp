// The stock and sales overview on a ledger of 100 000 entries and a
// catalogue of 50 products: opening the window (the catalogue, both stores
// of every product and the whole ledger read, every sale counted, the table
// and the chart made, the first paint), and the figures alone.
#include "overview/overview_window.h"
#include "store/card_store.h"
#include "store/catalogue.h"
#include "store/store_paths.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <ctime>
#include <filesystem>
#include <memory>

namespace zenvik {
namespace {

constexpr int kEntries = 100000;
constexpr int kProducts = 50;

// Fifty products, each with 200 cards in stock and 2 000 sold cards that the
// ledger holds; the ledger's 100 000 entries are spread over the last 60
// days, most reported or confirmed, some reserved.
struct ShopOf50Products {
    ShopOf50Products() {
        std::filesystem::create_directory(dir.path() / "sp");
        Catalogue catalogue(db, dir.base());
        catalogue.create();
        catalogue.open();
        for (int p = 0; p < kProducts; ++p) {
            const Text product = text::narrow("点卡") + std::to_string(p) + text::narrow("元");
            catalogue.add(product);
            products.push_back(product);
            std::vector<Card> stock;
            for (int k = 0; k < 200; ++k) stock.push_back({"S" + std::to_string(p * 1000 + k), "pw", {}});
            CardStore(db, dir.base(), product).addToStock(stock, "t");
        }
        ledger.open(ledgerPath(dir.base()), {});
        const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
        // Each product's sold cards and their ledger entries, one transaction
        // across its sold store and the ledger.
        for (int p = 0; p < kProducts; ++p) {
            const Text sold = discardStorePath(dir.base(), products[p]);
            db.openStore(sold);
            db.selectStore(sold);
            const int first = p * (kEntries / kProducts);
            db.inTransactionWith(
                ledgerPath(dir.base()),
                [&](sqlite3* raw, const std::string& schema) {
                    std::vector<LedgerEntry> entries;
                    for (int k = first; k < first + kEntries / kProducts; ++k) {
                        LedgerEntry entry;
                        entry.orderNumber = std::to_string(3021000000 + k);
                        entry.product = products[p];
                        entry.buyer = "buyer" + std::to_string(k % 977);
                        entry.card = {"CARD" + std::to_string(k), "PW" + std::to_string(k), "t"};
                        entries.push_back(entry);
                    }
                    if (!ledger.reserve(&entries, now)(raw, schema)) return false;
                    for (std::size_t k = 0; k < entries.size(); ++k) {
                        if (k % 50 == 0) continue;  // stays reserved
                        const std::int64_t at = now - static_cast<std::int64_t>(k % 60) * 86400;
                        if (!ledger.report(entries[k].id, 200, at)(raw, schema)) return false;
                    }
                    return true;
                },
                [&] {
                    for (int k = first; k < first + kEntries / kProducts; ++k) {
                        if (k % 50 == 0) continue;
                        if (!db.addRecord({"CARD" + std::to_string(k), "PW" + std::to_string(k), "t"})) return false;
                    }
                    return true;
                });
        }
    }

    test::TempDir dir;
    RecordDatabase db;
    DeliveryLedger ledger;
    std::vector<Text> products;
};

// Argument 0: the stores are open already, as in a program that has shown
// or delivered them; 1: every store is read from its file first, as at the
// first opening after a start.
void BM_OpenOverview(benchmark::State& state) {
    ShopOf50Products shop;
    std::size_t shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<RecordDatabase> fresh = state.range(0) == 1 ? std::make_unique<RecordDatabase>() : nullptr;
        RecordDatabase& db = fresh ? *fresh : shop.db;
        state.ResumeTiming();
        auto window = std::make_unique<OverviewWindow>(shop.dir.base(), db, shop.ledger);
        window->show();
        QApplication::processEvents();  // lay out and paint
        state.PauseTiming();
        shown = window->figures().products.size();
        window.reset();
        fresh.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(shop.ledger.entries().size());
    state.counters["products"] = static_cast<double>(shown);
}
BENCHMARK(BM_OpenOverview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The figures alone: catalogue, stores and ledger read, every sale counted.
void BM_ReadFigures(benchmark::State& state) {
    ShopOf50Products shop;
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    for (auto _ : state) benchmark::DoNotOptimize(readSalesFigures(shop.db, shop.dir.base(), shop.ledger, now));
}
BENCHMARK(BM_ReadFigures)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace zenvik
