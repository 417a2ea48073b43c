// The record store's hot paths: importing cards in one transaction, taking
// the first card of a long stock, a delivery reserving it through the
// ledger, and opening a long stock at start-up.

#include "store/card_store.h"
#include "store/delivery_ledger.h"
#include "store/record_database.h"
#include "store/store_paths.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>

namespace zenvik {
namespace {

// A card as an import gives it: a 16-digit number, a password, a time stamp.
std::vector<Text> card(std::size_t i) {
    const std::string digits = std::to_string(1000000000000000ULL + i);
    return {digits, "pw" + digits.substr(8), text::narrow("2014年3月16日9时5分7秒")};
}

bool addCards(RecordDatabase& db, std::size_t first, std::size_t count) {
    return db.inTransaction([&] {
        for (std::size_t i = first; i < first + count; ++i) {
            if (!db.addRecord(card(i))) return false;
        }
        return true;
    });
}

// A closed store file of count cards at path.
bool makeStockFile(const Text& path, std::size_t count) {
    RecordDatabase db;
    return db.createStore(path, cardFields()) && db.openStore(path) && addCards(db, 0, count);
}

void BM_ImportCards(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        test::TempDir dir;
        RecordDatabase db;
        const Text path = dir.base() + "stock.edb";
        if (!db.createStore(path, cardFields()) || !db.openStore(path)) state.SkipWithError("no store");
        state.ResumeTiming();
        if (!addCards(db, 0, count)) state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportCards)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a delivery does to its stock without the move: read the first card,
// delete it, purge. The stock is refilled in bulk outside the timing.
void BM_TakeFirstCard(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    test::TempDir dir;
    RecordDatabase db;
    const Text path = dir.base() + "stock.edb";
    if (!makeStockFile(path, count) || !db.openStore(path)) state.SkipWithError("no store");
    for (auto _ : state) {
        db.goFirst();
        benchmark::DoNotOptimize(db.readField(1));
        benchmark::DoNotOptimize(db.readField(2));
        if (!db.deleteRecord() || !db.purgeDeleted()) state.SkipWithError("take failed");
        if (db.recordCount() < count / 2) {
            state.PauseTiming();
            addCards(db, 0, count - db.recordCount());
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_TakeFirstCard)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A delivery's first step: CardStore::reserveFirstCard takes the oldest card
// out of the product's stock and writes its ledger entry, one commit across
// the stock store and the ledger. The stock is refilled in bulk outside the
// timing; the ledger grows by one entry per step.
void BM_ReserveFirstCard(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    test::TempDir dir;
    const Text base = dir.base();
    std::filesystem::create_directory(dir.path() / "sp");
    RecordDatabase db;
    DeliveryLedger ledger;
    CardStore product(db, base, "P");
    if (!makeStockFile(stockStorePath(base, "P"), count) || !makeStockFile(discardStorePath(base, "P"), 0) ||
        !ledger.open(ledgerPath(base), {}) || !product.reachable()) {
        state.SkipWithError("no store");
    }
    std::int64_t orders = 0;
    std::size_t left = count;
    for (auto _ : state) {
        LedgerEntry order;
        order.orderNumber = std::to_string(++orders);
        order.product = "P";
        if (product.reserveFirstCard(ledger, order, orders) != CardStoreOutcome::Done) {
            state.SkipWithError("reserve failed");
        }
        if (--left < count / 2) {
            state.PauseTiming();
            if (product.addToStock(std::vector<Card>(count - left, {"1000000000000000", "pw", "t"}), "t") !=
                CardStoreOutcome::Done) {
                state.SkipWithError("refill failed");
            }
            left = count;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_ReserveFirstCard)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_OpenStore(benchmark::State& state) {
    test::TempDir dir;
    const Text path = dir.base() + "stock.edb";
    if (!makeStockFile(path, static_cast<std::size_t>(state.range(0)))) state.SkipWithError("no store");
    std::optional<RecordDatabase> db;
    for (auto _ : state) {
        db.emplace();
        if (!db->openStore(path)) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(db->recordCount());
        state.PauseTiming();  // closing is not part of start-up
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenStore)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zenvik

BENCHMARK_MAIN();
