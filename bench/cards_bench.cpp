// CardWindow with a large stock: filling both grids from a store of 100 000
// cards, importing 100 000 typed lines or a file of them, and the check for
// repeated cards before an import.
#include "cards/card_import.h"
#include "cards/card_window.h"
#include "fake_dialogs.h"
#include "manual_clock.h"
#include "store/card_store.h"
#include "store/store_paths.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <filesystem>
#include <fstream>

namespace zenvik {
namespace {

constexpr int kCards = 100000;

// A catalogue of one product whose stores are open and empty.
struct Shop {
    Shop() {
        std::filesystem::create_directory(dir.path() / "sp");
        settings.baseDirectory = dir.base();
        db.createStore(cataloguePath(dir.base()), catalogueFields());
        db.openStore(cataloguePath(dir.base()));
        db.addRecord({product});
        for (const Text& path : {stock(), discard()}) {
            db.createStore(path, cardFields());
            db.openStore(path);
        }
    }
    Text stock() const { return stockStorePath(dir.base(), product); }
    Text discard() const { return discardStorePath(dir.base(), product); }

    test::TempDir dir;
    const Text product = text::narrow("点卡");
    RecordDatabase db;
    ProgramSettings settings;
    test::FakeDialogs dialogs;
    ManualClock clock;
};

std::vector<Card> numberedCards(int count) {
    std::vector<Card> cards;
    for (int i = 0; i < count; ++i)
        cards.push_back({"CARD" + std::to_string(10000000 + i), "PW" + std::to_string(i), {}});
    return cards;
}

// The store at path holding the cards, written straight through the engine.
void fillStore(RecordDatabase& db, const Text& path, const std::vector<Card>& cards) {
    db.selectStore(path);
    db.inTransaction([&] {
        for (const Card& card : cards) {
            if (!db.addRecord({card.number, card.password, "t"})) return false;
        }
        return true;
    });
}

QString typedLines(int count) {
    QString typed;
    for (int i = 0; i < count; ++i) {
        typed += QStringLiteral("CARD%1 PW%2\n").arg(10000000 + i).arg(i);
    }
    return typed;
}

void BM_FillGrids(benchmark::State& state) {
    Shop shop;
    fillStore(shop.db, shop.stock(), numberedCards(kCards));
    fillStore(shop.db, shop.discard(), numberedCards(kCards / 10));
    CardWindow window(shop.settings, shop.db, shop.dialogs, shop.clock);
    window.show();
    window.findChild<QComboBox*>(QStringLiteral("组合框1"))->setCurrentIndex(0);
    for (auto _ : state) {
        window.reloadGrids();
        QApplication::processEvents();  // lay out and paint the grids
    }
    state.counters["cards"] = kCards + kCards / 10;
}
BENCHMARK(BM_FillGrids)->Unit(benchmark::kMillisecond);

void BM_ImportLines(benchmark::State& state) {
    Shop shop;
    CardWindow window(shop.settings, shop.db, shop.dialogs, shop.clock);
    window.show();
    window.findChild<QComboBox*>(QStringLiteral("组合框1"))->setCurrentIndex(0);
    auto* box = window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框4"));
    const QString typed = typedLines(kCards);
    for (auto _ : state) {
        state.PauseTiming();
        shop.db.selectStore(shop.stock());
        shop.db.clearStore();
        box->setPlainText(typed);  // a successful import empties the box
        state.ResumeTiming();
        window.importCards();  // converts, splits, checks for repeats, stores in one transaction, refills the grids
    }
    state.counters["lines"] = kCards;
}
BENCHMARK(BM_ImportLines)->Unit(benchmark::kMillisecond);

// From a file to stored cards, as the seller does it: "从文件导入…" reads
// the file into the import box, "入库" stores its lines. Argument 0: a UTF-8
// file of ASCII lines; 1: a GBK file whose passwords hold Chinese, so the
// strict UTF-8 check fails and the file is read as GB18030.
void BM_ImportFromFile(benchmark::State& state) {
    Shop shop;
    const bool gbk = state.range(0) == 1;
    const std::filesystem::path file = shop.dir.path() / "cards.txt";
    {
        std::ofstream out(file, std::ios::binary);
        const Text chinese = text::narrow("密码");
        for (const Card& card : numberedCards(kCards)) {
            out << card.number << ' ' << (gbk ? chinese : Text()) << card.password << "\r\n";
        }
    }
    CardWindow window(shop.settings, shop.db, shop.dialogs, shop.clock);
    window.show();
    window.findChild<QComboBox*>(QStringLiteral("组合框1"))->setCurrentIndex(0);
    window.setImportFileChooser([&] { return QString::fromStdString(file.string()); });
    auto* box = window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框4"));
    for (auto _ : state) {
        state.PauseTiming();
        shop.db.selectStore(shop.stock());
        shop.db.clearStore();
        box->clear();
        state.ResumeTiming();
        window.importFromFile();  // reads, decodes, fills the import box
        window.importCards();
    }
    if (CardStore(shop.db, shop.dir.base(), shop.product).stockCount() != static_cast<std::size_t>(kCards))
        state.SkipWithError("the file's cards were not all stored");
    state.counters["lines"] = kCards;
}
BENCHMARK(BM_ImportFromFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The check before an import stores anything: a 100 000-line paste against
// a stock of 100 000 cards and 100 000 sold cards, read afresh from the
// stores as the window reads them. A third of the pasted cards are in stock,
// a third sold, a third new.
void BM_RepeatCheck(benchmark::State& state) {
    Shop shop;
    const std::vector<Card> cards = numberedCards(3 * kCards);
    fillStore(shop.db, shop.stock(), {cards.begin(), cards.begin() + kCards});
    fillStore(shop.db, shop.discard(), {cards.begin() + kCards, cards.begin() + 2 * kCards});
    Text typed;
    for (int i = 0; i < kCards; ++i) {
        const Card& card = cards[static_cast<std::size_t>(i % 3) * kCards + static_cast<std::size_t>(i)];
        typed += card.number + " " + card.password + "\r\n";
    }
    const ParsedCards parsed = parseCardLines(typed);
    std::size_t repeated = 0;
    for (auto _ : state) {
        CardStore stores(shop.db, shop.dir.base(), shop.product);
        const std::vector<Repeat> repeats = findRepeats(parsed.cards, *stores.stockCards(), *stores.soldCards());
        repeated = static_cast<std::size_t>(
            std::count_if(repeats.begin(), repeats.end(), [](Repeat r) { return r != Repeat::None; }));
        benchmark::DoNotOptimize(repeated);
    }
    if (repeated != 2 * static_cast<std::size_t>(kCards) / 3 + 1) state.SkipWithError("unexpected repeats");
    state.counters["repeated"] = static_cast<double>(repeated);
}
BENCHMARK(BM_RepeatCheck)->Unit(benchmark::kMillisecond);

// The import without the window: splitting the lines and storing them.
void BM_ParseAndStore(benchmark::State& state) {
    Shop shop;
    Text typed;
    for (const Card& card : numberedCards(kCards)) typed += card.number + " " + card.password + "\r\n";
    for (auto _ : state) {
        state.PauseTiming();
        shop.db.selectStore(shop.stock());
        shop.db.clearStore();
        state.ResumeTiming();
        CardStore(shop.db, shop.dir.base(), shop.product).addToStock(parseCardLines(typed).cards, text::timeStampNow());
    }
}
BENCHMARK(BM_ParseAndStore)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zenvik
