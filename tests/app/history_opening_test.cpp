// The delivery history opens from the "卡密管理" page's button and from the
// tray menu; it is not modal, so the main window and its deliveries go on.
#include "app_fixture.h"

#include "app/tray_icon.h"
#include "history/history_window.h"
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

TEST_F(HistoryOpeningTest, TheButtonStandsClearOfTheOtherControlsOfItsPage) {
    start();
    auto* button = control<QPushButton>("按钮5");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("发货记录"));
    QWidget* page = button->parentWidget();
    EXPECT_EQ(control<QTabWidget>("选择夹1")->indexOf(page), 2);
    EXPECT_TRUE(page->rect().contains(button->geometry())) << "inside the page";
    for (QWidget* other : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other == button) continue;
        EXPECT_FALSE(other->geometry().intersects(button->geometry())) << other->objectName().toStdString();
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

}  // namespace
}  // namespace zenvik::test
