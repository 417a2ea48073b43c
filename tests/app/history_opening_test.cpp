// The delivery history opens from the "卡密管理" page's button and from the
// tray menu; it is not modal, so the main window and its deliveries go on.
#include "app_fixture.h"

#include "app/tray_icon.h"
#include "history/history_window.h"
#include "overview/overview_window.h"
#include "store/card_store.h"
#include "store/store_paths.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace zenvik::test {
namespace {

class HistoryOpeningTest : public AppFixture {
protected:
    HistoryWindow* history() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<HistoryWindow*>(top); found && found->isVisible()) return found;
        }
        return nullptr;
    }
};

TEST_F(HistoryOpeningTest, TheButtonsStandClearOfTheOtherControlsOfTheirPage) {
    start();
    for (const auto& [name, caption] : {std::pair{"按钮5", "发货记录"}, std::pair{"按钮6", "经营概览"}}) {
        SCOPED_TRACE(name);
        auto* button = control<QPushButton>(name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(caption));
        QWidget* page = button->parentWidget();
        EXPECT_EQ(control<QTabWidget>("选择夹1")->indexOf(page), 2);
        EXPECT_TRUE(page->rect().contains(button->geometry())) << "inside the page";
        for (QWidget* other : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other == button) continue;
            EXPECT_FALSE(other->geometry().intersects(button->geometry())) << other->objectName().toStdString();
        }
    }
}

TEST_F(HistoryOpeningTest, OpensFromTheButtonAndFromTheTrayMenu) {
    // An earlier run handed a card to an order.
    const Text product = text::narrow("点卡");
    makeCatalogue({product});
    {
        RecordDatabase earlier;
        DeliveryLedger ledger;
        ASSERT_TRUE(ledger.open(ledgerPath(dir.base()), {}));
        CardStore stores(earlier, dir.base(), product);
        ASSERT_EQ(stores.addToStock({{"c1", "p1", {}}}, "t"), CardStoreOutcome::Done);
        LedgerEntry order;
        order.orderNumber = "51";
        order.product = product;
        ASSERT_EQ(stores.reserveFirstCard(ledger, order, 100), CardStoreOutcome::Done);
    }
    for (bool fromTray : {false, true}) {
        SCOPED_TRACE(fromTray ? "tray menu" : "button");
        start();
        ASSERT_EQ(history(), nullptr);
        if (fromTray) {
            QAction* item = nullptr;
            for (QAction* action : window->trayIcon().menu().actions()) {
                if (action->text() == QStringLiteral("发货记录")) item = action;
            }
            ASSERT_NE(item, nullptr);
            item->trigger();
        } else {
            control<QTabWidget>("选择夹1")->setCurrentIndex(2);
            QTest::mouseClick(control<QPushButton>("按钮5"), Qt::LeftButton);
        }
        HistoryWindow* shown = history();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->windowTitle(), QStringLiteral("发货记录"));
        // It shows the ledger of this program directory, and nothing is
        // modal: the main window takes input and its timers go on.
        auto* table = shown->findChild<QTableView*>(QStringLiteral("HistoryTable"));
        ASSERT_EQ(table->model()->rowCount(), 1);
        EXPECT_EQ(table->model()->index(0, HistoryModel::OrderColumn).data().toString(), QStringLiteral("51"));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(window->isEnabled());
        // Closed, it lets its rows go; opened again, it is the same window
        // with the rows read afresh.
        shown->close();
        EXPECT_EQ(table->model()->rowCount(), 0);
        window->showHistory();
        EXPECT_EQ(history(), shown);
        EXPECT_EQ(table->model()->rowCount(), 1);
    }
}

// The overview opens the same two ways, is not modal, and reads the
// figures afresh each time it is opened.
TEST_F(HistoryOpeningTest, TheOverviewOpensFromTheButtonAndFromTheTrayMenu) {
    const Text product = text::narrow("点卡");
    makeCatalogue({product});
    {
        RecordDatabase earlier;
        ASSERT_EQ(CardStore(earlier, dir.base(), product).addToStock({{"c1", "p1", {}}}, "t"), CardStoreOutcome::Done);
    }
    const auto overview = [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<OverviewWindow*>(top); found && found->isVisible()) return found;
        }
        return static_cast<OverviewWindow*>(nullptr);
    };
    int cards = 1;
    for (bool fromTray : {false, true}) {
        SCOPED_TRACE(fromTray ? "tray menu" : "button");
        start();
        ASSERT_EQ(overview(), nullptr);
        if (fromTray) {
            for (QAction* action : window->trayIcon().menu().actions()) {
                if (action->text() == QStringLiteral("经营概览")) action->trigger();
            }
        } else {
            control<QTabWidget>("选择夹1")->setCurrentIndex(2);
            QTest::mouseClick(control<QPushButton>("按钮6"), Qt::LeftButton);
        }
        OverviewWindow* shown = overview();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->windowTitle(), QStringLiteral("经营概览"));
        auto* table = shown->findChild<QTableView*>(QStringLiteral("OverviewTable"));
        ASSERT_EQ(table->model()->rowCount(), 1);
        EXPECT_EQ(table->model()->index(0, OverviewWindow::StockColumn).data().toString(), QString::number(cards));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(window->isEnabled());
        // Opened again after more cards came in: the same window, read afresh.
        shown->close();
        ASSERT_EQ(CardStore(*db, dir.base(), product).addToStock({{"more", "p", {}}}, "t"), CardStoreOutcome::Done);
        window->showOverview();
        EXPECT_EQ(overview(), shown);
        EXPECT_EQ(table->model()->index(0, OverviewWindow::StockColumn).data().toString(), QString::number(cards + 1));
        ++cards;
    }
}

}  // namespace
}  // namespace zenvik::test
