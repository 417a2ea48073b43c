/*
 * Builds a catalogue of three products in a temporary directory, plus the card stores two of them
 * need. Tests then open CardWindow over it and drive it through its named controls, clicks on grid
 * cells and clicks on menu items. SetUp must run before open(), because the window is built from
 * the settings, database, fake dialogs and manual clock that the fixture holds. The fake dialogs
 * record messages and questions and hand out scripted answers. Advancing the clock fires the
 * window's timers. Tests judge the outcome by reading stores back as Card lists, or by
 * snapshotting every store at once.
 */
#pragma once
// CardWindow on a catalogue of its own, driven through its controls on the
// offscreen platform.

#include "cards/card_grid.h"
#include "cards/card_window.h"

#include "fake_dialogs.h"
#include "manual_clock.h"
#include "named_child.h"
#include "store/store_paths.h"
#include "store_records.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>

namespace zenvik {

// A card in a test's failure message.
inline void PrintTo(const Card& card, std::ostream* out) {
    *out << "{" << ::testing::PrintToString(card.number) << ", " << ::testing::PrintToString(card.password) << ", "
         << ::testing::PrintToString(card.time) << "}";
}

// A catalogue of three products: 卡A and 卡B have their two stores, 缺 has
// none (its files are missing).
class CardWindowTest : public ::testing::Test {
protected:
    // The catalogue gets one record per product, in the order 卡A, 卡B, 缺, so list index 0 is 卡A.
    // Only 卡A and 卡B get a stock store and a discard store, each created and then opened.
    void SetUp() override {
        base = dir.base();
        std::filesystem::create_directory(dir.path() / "sp");
        const Text catalogue = cataloguePath(base);
        ASSERT_TRUE(db.createStore(catalogue, catalogueFields()));
        ASSERT_TRUE(db.openStore(catalogue));
        for (const Text& product : {productA, productB, missing}) ASSERT_TRUE(db.addRecord({product}));
        for (const Text& product : {productA, productB}) {
            for (const Text& path : {stockStorePath(base, product), discardStorePath(base, product)}) {
                ASSERT_TRUE(db.createStore(path, cardFields()));
                ASSERT_TRUE(db.openStore(path));
            }
        }
        // The window built later takes these settings, so it works over the stores made here.
        settings.baseDirectory = base;
    }

    // addRecord writes to whichever store is selected, so the selectStore call must come first.
    void addCards(const Text& path, std::initializer_list<Card> cards) {
        ASSERT_TRUE(db.selectStore(path));
        for (const Card& card : cards) ASSERT_TRUE(db.addRecord({card.number, card.password, card.time}));
    }
    // Numbers the cards from 1: a count of 3 gives n1 p1 t1, n2 p2 t2, n3 p3 t3.
    void addNumbered(const Text& path, int count) {
        ASSERT_TRUE(db.selectStore(path));
        for (int i = 1; i <= count; ++i) {
            const Text n = std::to_string(i);
            ASSERT_TRUE(db.addRecord({"n" + n, "p" + n, "t" + n}));
        }
    }

    // Fields 0 to 2 of each record become number, password and time, kept in store order.
    std::vector<Card> records(const Text& path) {
        std::vector<Card> cards;
        for (const auto& r : test::readStore(db, path)) cards.push_back({r[0], r[1], r[2]});
        return cards;
    }

    // Replaces any earlier window, destroying it; call only after SetUp has filled settings and
    // db.
    CardWindow& open() {
        window = std::make_unique<CardWindow>(settings, db, dialogs, clock);
        return *window;
    }
    // Picks the product as the seller does in the drop-down list.
    void choose(int index) {
        combo()->setCurrentIndex(index);
        window->selectProduct(index);
    }

    template <typename W>
    W* control(const char* name) {
        return test::namedChild<W>(*window, name);
    }
    QComboBox* combo() { return control<QComboBox>("组合框1"); }
    CardGrid* stockGrid() { return control<CardGrid>("高级表格1"); }
    CardGrid* discardGrid() { return control<CardGrid>("高级表格2"); }
    // In the model, row 0 and column 0 are the header row and header column, as expectHeaderOnly
    // shows with the captions in row 0.
    QString cell(CardGrid* grid, int row, int column) { return grid->model()->index(row, column).data().toString(); }
    void expectHeaderOnly(CardGrid* grid) {
        EXPECT_EQ(grid->model()->rowCount(), 1);
        EXPECT_EQ(cell(grid, 0, 0), QStringLiteral("卡号"));
        EXPECT_EQ(cell(grid, 0, 1), QStringLiteral("密码"));
        EXPECT_EQ(cell(grid, 0, 2), QStringLiteral("时间"));
    }
    void import(const QString& typed) {
        control<QPlainTextEdit>("编辑框4")->setPlainText(typed);
        control<QPushButton>("按钮3")->click();
    }
    // Where grid cell (row, column) is drawn: the header row and column are
    // the view's headers and cell (0, 0) is the label over their corner.
    struct Spot {
        QWidget* widget;
        QPoint point;
    };
    // Row 0 and column 0 are drawn by the headers, not by the viewport. So (0, 2) maps to the
    // middle of horizontal section 2, (3, 0) to vertical section 3, and (0, 0) to the corner
    // label's centre.
    static Spot spotOf(CardGrid* grid, int row, int column) {
        if (row == 0 && column == 0) {
            auto* corner = grid->findChild<QLabel*>(QStringLiteral("corner"));
            return {corner, corner->rect().center()};
        }
        if (row == 0) return {grid->horizontalHeader()->viewport(), sectionMiddle(grid->horizontalHeader(), column)};
        if (column == 0) return {grid->verticalHeader()->viewport(), sectionMiddle(grid->verticalHeader(), row)};
        return {grid->viewport(), grid->visualRect(grid->model()->index(row, column)).center()};
    }
    static QPoint sectionMiddle(QHeaderView* header, int section) {
        // Gives viewport coordinates: the section start plus half its size along the header, and
        // half the header's thickness across. A section at 100 of size 40 in a horizontal header
        // 20 high gives (120, 10).
        const int along = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        const int across = header->orientation() == Qt::Horizontal ? header->height() : header->width();
        return header->orientation() == Qt::Horizontal ? QPoint(along, across / 2) : QPoint(across / 2, along);
    }
    void clickCell(CardGrid* grid, int row, int column) {
        const Spot spot = spotOf(grid, row, column);
        QTest::mouseClick(spot.widget, Qt::LeftButton, {}, spot.point);
    }

    // The seller clicks the item of an open menu.
    static void chooseFromMenu(QMenu* menu, const char* caption) {
        ASSERT_TRUE(menu->isVisible()) << caption;
        for (QAction* action : menu->actions()) {
            if (action->text() != QString::fromUtf8(caption)) continue;
            // Clicks the centre of the item's geometry, as a mouse would, instead of triggering
            // the action, so the menu's own click handling runs.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
        ADD_FAILURE() << "no menu item " << caption;
    }
    // What a delivery does to the product's stores: the first unsold card
    // moves to the sold cards. Leaves the other product's stock current.
    void deliverFirstCard(const Text& product) {
        ASSERT_TRUE(db.selectStore(stockStorePath(base, product)));
        // readField counts from 1 here: fields 1 to 3 are number, password and time. Deleting and
        // then purging removes the first record for good before the card is added to the discard
        // store.
        db.goFirst();
        const std::vector<Text> first = {db.readField(1), db.readField(2), db.readField(3)};
        ASSERT_TRUE(db.deleteRecord());
        ASSERT_TRUE(db.purgeDeleted());
        ASSERT_TRUE(db.selectStore(discardStorePath(base, product)));
        ASSERT_TRUE(db.addRecord({first[0], first[1], "sold"}));
        // Whichever product was given, the other product's stock is selected at the end.
        ASSERT_TRUE(db.selectStore(stockStorePath(base, product == productA ? productB : productA)));
    }
    // Every card of both products' stores.
    std::vector<std::vector<Card>> allStores() {
        std::vector<std::vector<Card>> stores;
        for (const Text& product : {productA, productB}) {
            stores.push_back(records(stockStorePath(base, product)));
            stores.push_back(records(discardStorePath(base, product)));
        }
        return stores;
    }
    QPlainTextEdit* importBox() { return control<QPlainTextEdit>("编辑框4"); }

    // Declared first, so it is destroyed last, after the database and window that use its files.
    test::TempDir dir;
    Text base;
    RecordDatabase db;
    ProgramSettings settings;
    test::FakeDialogs dialogs;
    ManualClock clock;
    // Declared after everything it is built from, so it is destroyed before them.
    std::unique_ptr<CardWindow> window;
    const Text productA = text::narrow("卡A");
    const Text productB = text::narrow("卡B");
    const Text missing = text::narrow("缺");
};

}  // namespace zenvik
