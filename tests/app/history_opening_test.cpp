// The delivery history opens from the "卡密管理" page's button and from the
// tray menu; it is not modal, so the main window and its deliveries go on.
#include "app_fixture.h"

#include "app/tray_icon.h"
#include "history/history_window.h"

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
        // The ledger of this start, empty so far, and nothing modal: the
        // main window takes input and its timers go on.
        EXPECT_TRUE(shown->findChild<QLabel*>("CountLabel")->text().startsWith(QStringLiteral("共 0 条记录")));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(window->isEnabled());
        // Opening it again brings back the same window.
        window->showHistory();
        EXPECT_EQ(history(), shown);
    }
}

} // namespace
} // namespace zenvik::test
