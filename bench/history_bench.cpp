// The delivery history on a ledger of 100 000 entries: opening the window
// (the ledger read, the rows and the product filter made, the first paint),
// the ledger's read alone, and one keystroke in its search box (every entry
// searched, the view reset and painted).
#include "fake_dialogs.h"
#include "history/history_window.h"
#include "store/store_paths.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <memory>

namespace zenvik {
namespace {

constexpr int kEntries = 100000;
constexpr std::int64_t kStart = 1700000000;

// A ledger whose entries are written in one transaction, as a long run of
// deliveries would have left them: ten products, most orders reported and
// confirmed, some reserved, a few left the list and wait for the seller.
struct LedgerOf100000 {
    LedgerOf100000() {
        const Text anyStore = dir.base() + "any.edb";
        db.createStore(anyStore, cardFields());
        db.openStore(anyStore);
        ledger.open(ledgerPath(dir.base()), {});
        std::vector<Text> listed;
        std::vector<Text> gone;
        db.inTransactionWith(
            ledgerPath(dir.base()),
            [&](sqlite3* raw, const std::string& schema) {
                for (int k = 0; k < kEntries; ++k) {
                    char order[32];
                    std::snprintf(order, sizeof order, "30210%011d", k);
                    LedgerEntry entry;
                    entry.orderNumber = order;
                    entry.consignId = "9" + entry.orderNumber;
                    entry.product = text::narrow("点卡面值") + std::to_string(k % 10);
                    entry.buyer = (k % 3 == 0 ? text::narrow("买家") : Text("buyer_")) + std::to_string(k % 7919);
                    entry.card = {"CARD" + std::to_string(10000000 + k), "PW" + std::to_string(k), "t"};
                    std::vector<LedgerEntry> one{entry};
                    const std::int64_t at = kStart + k * 60;
                    if (!ledger.reserve(&one, at)(raw, schema)) return false;
                    const std::int64_t id = one.front().id;
                    if (k % 50 == 0) continue;  // stays reserved
                    if (!ledger.report(id, 200, at + 5)(raw, schema)) return false;
                    (k % 1000 == 1 ? listed : gone).push_back(entry.orderNumber);
                }
                return true;
            },
            [] { return true; });
        ledger.confirm(listed, gone, kStart + kEntries * 60);  // the rest left the list
    }

    test::TempDir dir;
    RecordDatabase db;
    DeliveryLedger ledger;
    test::FakeDialogs dialogs;
};

void BM_OpenWindow(benchmark::State& state) {
    LedgerOf100000 shop;
    for (auto _ : state) {
        auto window = std::make_unique<HistoryWindow>(shop.dir.base(), shop.db, shop.ledger, shop.dialogs);
        window->show();
        QApplication::processEvents();  // lay out and paint
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["entries"] = kEntries;
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond);

// The ledger's part of an opening: every entry read into memory.
void BM_ReadLedger(benchmark::State& state) {
    LedgerOf100000 shop;
    for (auto _ : state) benchmark::DoNotOptimize(shop.ledger.entries());
    state.counters["entries"] = kEntries;
}
BENCHMARK(BM_ReadLedger)->Unit(benchmark::kMillisecond);

// Shows the window and puts the focus in its search box, as the seller does
// before typing; the search box.
QLineEdit* showForSearch(HistoryWindow& window) {
    window.show();
    QApplication::processEvents();
    auto* search = window.findChild<QLineEdit*>(QStringLiteral("FilterEdit"));
    search->setFocus();
    return search;
}

// Keystrokes that type "0219" and take it back again, one per iteration:
// from every row shown down to a few, and back.
void BM_FilterKeystroke(benchmark::State& state) {
    LedgerOf100000 shop;
    HistoryWindow window(shop.dir.base(), shop.db, shop.ledger, shop.dialogs);
    QLineEdit* search = showForSearch(window);
    const char typed[] = "0219";
    int step = 0;
    for (auto _ : state) {
        const int k = step % 8;
        if (k < 4)
            QTest::keyClick(search, typed[k]);
        else
            QTest::keyClick(search, Qt::Key_Backspace);
        QApplication::processEvents();  // paint the new rows
        ++step;
    }
    state.counters["entries"] = kEntries;
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

// The first keystroke after an opening also makes every entry's search key.
void BM_FirstKeystroke(benchmark::State& state) {
    LedgerOf100000 shop;
    HistoryWindow window(shop.dir.base(), shop.db, shop.ledger, shop.dialogs);
    QLineEdit* search = showForSearch(window);
    for (auto _ : state) {
        state.PauseTiming();
        search->clear();
        window.reload();  // the keys go with the entries they were made for
        QApplication::processEvents();
        state.ResumeTiming();
        QTest::keyClick(search, '0');
        QApplication::processEvents();
    }
    state.counters["entries"] = kEntries;
}
BENCHMARK(BM_FirstKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zenvik
