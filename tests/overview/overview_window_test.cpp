// OverviewWindow "经营概览" over a real catalogue, real stores and a real
// ledger, each sale made the way a delivery or the seller makes it.
#include "overview/overview_window.h"

#include "store/card_store.h"
#include "store/catalogue.h"
#include "store/store_paths.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <filesystem>

namespace zenvik {
namespace {

using text::narrow;

std::int64_t todayMidnight() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

// Noon of the day `daysAgo` days before today; today: now, which is always
// within today.
std::int64_t dayAt(int daysAgo) {
    if (daysAgo == 0) return static_cast<std::int64_t>(std::time(nullptr));
    return todayMidnight() - static_cast<std::int64_t>(daysAgo) * 86400 + 12 * 3600;
}

// Two products:
//   点卡  stock 4 (low): sold 2 today, 1 three days ago, 1 by hand ten days
//         ago, 1 before the ledger (a sold card of today's stamp that no
//         entry holds), 1 old sold card whose stamp cannot be read;
//   QQ卡  stock 20: 7 sold five days ago, one card reserved for a waiting order.
class Overview : public ::testing::Test {
protected:
    Overview() {
        std::filesystem::create_directory(dir.path() / "sp");
        Catalogue catalogue(db, base);
        EXPECT_TRUE(catalogue.create());
        EXPECT_TRUE(catalogue.open());
        for (const Text& product : {point, qq}) EXPECT_EQ(catalogue.add(product).outcome, AddOutcome::Added);
        EXPECT_TRUE(ledger.open(ledgerPath(base), {}));

        sell(point, 0);
        sell(point, 0);
        sell(point, 3);
        sellByHand(point, 10);
        for (int k = 0; k < 7; ++k) sell(qq, 5);
        reserve(qq, 0);
        std::tm today{};
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &today);
        stock(point, 4);
        stock(qq, 20);
        // Sold before the ledger: in the sold store only, under its stamp.
        soldBefore(point, {"OLDER-1", "pw", text::timeStampText(today)});
        soldBefore(point, {"OLDER-2", "pw", narrow("很久以前")});
    }

    LedgerEntry reserve(const Text& product, int daysAgo) {
        CardStore stores(db, base, product);
        const Text number = "C" + std::to_string(++cards);
        EXPECT_EQ(stores.addToStock({{number, "pw", {}}}, "t"), CardStoreOutcome::Done);
        LedgerEntry entry;
        entry.orderNumber = "30" + std::to_string(cards);
        entry.product = product;
        std::vector<LedgerEntry> order{entry};
        EXPECT_EQ(reserveOrderCards(db, base, ledger, order, dayAt(daysAgo)), CardStoreOutcome::Done);
        return order.front();
    }
    void sell(const Text& product, int daysAgo) {
        LedgerEntry entry = reserve(product, daysAgo);
        entry.lastStatus = 200;
        EXPECT_EQ(CardStore(db, base, product).recordReported(ledger, entry, "sold", dayAt(daysAgo)),
                  CardStoreOutcome::Done);
    }
    void sellByHand(const Text& product, int daysAgo) {
        const LedgerEntry entry = reserve(product, daysAgo);
        EXPECT_EQ(CardStore(db, base, product).recordReservedAsSold(ledger, entry, "sold", dayAt(daysAgo)),
                  CardStoreOutcome::Done);
    }
    void stock(const Text& product, int count) {
        std::vector<Card> cardsInStock;
        for (int k = 0; k < count; ++k) cardsInStock.push_back({"S" + std::to_string(++cards), "pw", {}});
        EXPECT_EQ(CardStore(db, base, product).addToStock(cardsInStock, "t"), CardStoreOutcome::Done);
    }
    void soldBefore(const Text& product, const Card& card) {
        ASSERT_TRUE(db.selectStore(discardStorePath(base, product)));
        ASSERT_TRUE(db.addRecord({card.number, card.password, card.time}));
    }

    OverviewWindow& open() {
        window = std::make_unique<OverviewWindow>(base, db, ledger);
        window->show();
        return *window;
    }
    QTableView* table() { return window->findChild<QTableView*>(QStringLiteral("OverviewTable")); }
    QString cell(int row, int column) { return table()->model()->index(row, column).data().toString(); }
    QStringList column(int column) {
        QStringList shown;
        for (int row = 0; row < table()->model()->rowCount(); ++row) shown << cell(row, column);
        return shown;
    }
    QChartView* chart() { return window->findChild<QChartView*>(QStringLiteral("SalesChart")); }
    QBarSeries* series() { return static_cast<QBarSeries*>(chart()->chart()->series().front()); }
    std::vector<int> bars() {
        std::vector<int> values;
        QBarSet* set = series()->barSets().front();
        for (int k = 0; k < set->count(); ++k) values.push_back(static_cast<int>(set->at(k)));
        return values;
    }

    test::TempDir dir;
    const Text base = dir.base();
    RecordDatabase db;
    DeliveryLedger ledger;
    const Text point = narrow("点卡");
    const Text qq = narrow("QQ卡");
    int cards = 0;
    std::unique_ptr<OverviewWindow> window;
};

TEST_F(Overview, EachProductsFiguresCountEverySaleOnce) {
    open();
    ASSERT_EQ(table()->model()->rowCount(), 2);
    // In catalogue order until a header is clicked.
    EXPECT_EQ(column(OverviewWindow::ProductColumn), (QStringList{"点卡", "QQ卡"}));
    EXPECT_EQ(column(OverviewWindow::StockColumn), (QStringList{"4", "20"}));
    EXPECT_EQ(column(OverviewWindow::ReservedColumn), (QStringList{"0", "1"}));
    // Today: two deliveries and the card sold before the ledger; the card
    // whose stamp cannot be read counts on no day.
    EXPECT_EQ(column(OverviewWindow::TodayColumn), (QStringList{"3", "0"}));
    EXPECT_EQ(column(OverviewWindow::WeekColumn), (QStringList{"4", "7"}));
    EXPECT_EQ(column(OverviewWindow::ReplacementsColumn), (QStringList{"0", "0"}));
    // 4 cards at 4 a week; 20 cards at 7 a week.
    EXPECT_EQ(column(OverviewWindow::DaysLeftColumn), (QStringList{"7.0", "20.0"}));
    const QString today = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_TRUE(cell(0, OverviewWindow::LastSaleColumn).startsWith(today))
        << cell(0, OverviewWindow::LastSaleColumn).toStdString();
    EXPECT_TRUE(cell(1, OverviewWindow::LastSaleColumn).endsWith(QStringLiteral("12:00:00")));
    // At or under the tray's low-stock mark, a row stands out.
    EXPECT_TRUE(table()->model()->index(0, 0).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(table()->model()->index(1, 0).data(Qt::BackgroundRole).isValid());

    // All products in the chart: 1 ten days ago, 7 five days ago, 1 three
    // days ago, 3 today.
    std::vector<int> expected(kChartDays, 0);
    expected[kChartDays - 11] = 1;
    expected[kChartDays - 6] = 7;
    expected[kChartDays - 4] = 1;
    expected[kChartDays - 1] = 3;
    EXPECT_EQ(bars(), expected);
}

TEST_F(Overview, AClickOnAColumnHeaderSortsByIt) {
    open();
    QHeaderView* header = table()->horizontalHeader();
    const auto clickHeader = [&](int section) {
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    clickHeader(OverviewWindow::ReservedColumn);
    EXPECT_EQ(column(OverviewWindow::ProductColumn), (QStringList{"点卡", "QQ卡"}));
    clickHeader(OverviewWindow::ReservedColumn);
    EXPECT_EQ(column(OverviewWindow::ProductColumn), (QStringList{"QQ卡", "点卡"}));
    // Numbers sort as numbers: "20" after "4" and "7".
    clickHeader(OverviewWindow::StockColumn);
    EXPECT_EQ(column(OverviewWindow::StockColumn), (QStringList{"4", "20"}));
    clickHeader(OverviewWindow::WeekColumn);
    EXPECT_EQ(column(OverviewWindow::WeekColumn), (QStringList{"4", "7"}));
    clickHeader(OverviewWindow::WeekColumn);
    EXPECT_EQ(column(OverviewWindow::WeekColumn), (QStringList{"7", "4"}));
    // The order stays through "刷新".
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("RefreshButton")), Qt::LeftButton);
    EXPECT_EQ(column(OverviewWindow::WeekColumn), (QStringList{"7", "4"}));
}

TEST_F(Overview, TheChartShowsTheProductPickedAndTheDayHovered) {
    open();
    auto* picker = window->findChild<QComboBox*>(QStringLiteral("ChartProduct"));
    EXPECT_EQ(picker->currentText(), QStringLiteral("全部商品"));
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down);
    QTest::keyClick(picker, Qt::Key_Down);  // the second product: QQ卡
    ASSERT_EQ(picker->currentText(), QStringLiteral("QQ卡"));
    std::vector<int> expected(kChartDays, 0);
    expected[kChartDays - 6] = 7;
    EXPECT_EQ(bars(), expected);

    // The mouse over the bar of five days ago names the day and its count.
    QChart* shown = chart()->chart();
    const QPointF bar = shown->mapToPosition(QPointF(kChartDays - 6, 3), series());
    const QPoint at = chart()->mapFromScene(shown->mapToScene(bar));
    QTest::mouseMove(chart()->viewport(), at);
    const QString day = QDateTime::fromSecsSinceEpoch(dayAt(5)).toString(QStringLiteral("yyyy-MM-dd"));
    auto* hover = window->findChild<QLabel*>(QStringLiteral("HoverLabel"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hover->text().isEmpty(); }, 2000));
    EXPECT_EQ(hover->text(), day + QStringLiteral("：售出 7 张"));
}

TEST_F(Overview, RefreshReadsTheFiguresAfresh) {
    open();
    sell(point, 0);
    EXPECT_EQ(cell(0, OverviewWindow::TodayColumn), QStringLiteral("3"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("RefreshButton")), Qt::LeftButton);
    EXPECT_EQ(cell(0, OverviewWindow::TodayColumn), QStringLiteral("4"));
    EXPECT_EQ(window->figures().allPerDay.back(), 4);
}

// A replacement for a bad card empties the stock like a sale, but it is no
// sale: it counts in its own column and in how fast the stock goes.
TEST_F(Overview, AReplacementIsACardUsedNotASale) {
    open();
    const std::vector<int> chartBefore = bars();
    LedgerEntry bad;
    for (const LedgerEntry& entry : ledger.entries()) {
        if (entry.product == point && entry.state == LedgerState::Reported) bad = entry;
    }
    ASSERT_NE(bad.id, 0);
    LedgerEntry replacement = bad;
    replacement.replaces = bad.id;
    std::vector<LedgerEntry> taken{replacement};
    ASSERT_EQ(reserveOrderCards(db, base, ledger, taken, dayAt(0)), CardStoreOutcome::Done);
    taken.front().lastStatus = 200;
    ASSERT_EQ(CardStore(db, base, point).recordReported(ledger, taken.front(), "sold", dayAt(0)),
              CardStoreOutcome::Done);

    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("RefreshButton")), Qt::LeftButton);
    EXPECT_EQ(cell(0, OverviewWindow::StockColumn), QStringLiteral("3"));
    EXPECT_EQ(cell(0, OverviewWindow::TodayColumn), QStringLiteral("3"));
    EXPECT_EQ(cell(0, OverviewWindow::WeekColumn), QStringLiteral("4"));
    EXPECT_EQ(cell(0, OverviewWindow::ReplacementsColumn), QStringLiteral("1"));
    // 3 cards at 5 used a week.
    EXPECT_EQ(cell(0, OverviewWindow::DaysLeftColumn), QStringLiteral("4.2"));
    EXPECT_EQ(bars(), chartBefore);
}

}  // namespace
}  // namespace zenvik
