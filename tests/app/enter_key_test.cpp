// Enter has no action anywhere in MainWindow: no button is a default button,
// and no control's Enter is bound to anything. Each control gets the key as
// the seller gives it, Return and the keypad's Enter, with the window set up
// so that any button's action would show: a typed product name ("添加"), a
// typed server address ("保存"), a ticked switch with a period ("设置").
#include "app_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace zenvik::test {
namespace {

namespace fs = std::filesystem;

// Every entry below the program's directory with its size and a hash of
// its bytes, short enough to show when they differ.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string bytes;
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        files[fs::relative(entry.path(), root).string()] =
            std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
    }
    return files;
}

// The page of MainTabs that holds the widget, or -1 for one outside them.
int pageOf(QTabWidget& tabs, QWidget* widget) {
    for (int page = 0; page < tabs.count(); ++page)
        if (tabs.widget(page)->isAncestorOf(widget)) return page;
    return -1;
}

class EnterKeyTest : public AppFixture {
protected:
    // Every window that opens while the keys are pressed (CardWindow, any
    // box outside the test's dialogs) is named and closed again.
    void watchForWindows() {
        watcher.setInterval(10);
        QObject::connect(&watcher, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened << QString::fromUtf8(modal->metaObject()->className());
                modal->close();
            }
        });
        watcher.start();
    }

    // Return and keypad Enter in every control that can take the keyboard.
    void pressEnterEverywhere() {
        auto* tabs = control<QTabWidget>("选择夹1");
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (widget->focusPolicy() == Qt::NoFocus) continue;
            if (int page = pageOf(*tabs, widget); page >= 0) tabs->setCurrentIndex(page);
            if (!widget->isVisible() || !widget->isEnabled()) continue;
            widget->setFocus(Qt::OtherFocusReason);
            QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : widget;
            SCOPED_TRACE(widget->objectName().toStdString() + " " + widget->metaObject()->className());
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
            QTest::qWait(20);
            ++pressed;
        }
    }

    QTimer watcher;
    QStringList opened;
    int pressed = 0;
};

TEST_F(EnterKeyTest, EnterInAnyControlDoesNothing) {
    makeCatalogue({"A"});
    std::ofstream(dir.path() / "server.ini", std::ios::binary) << "old.address";
    start();
    watchForWindows();

    control<QCheckBox>("选择框1")->setChecked(true);
    control<QLineEdit>("编辑框1")->setText(QStringLiteral("6"));
    control<QLineEdit>("编辑框2")->setText(QStringLiteral("新商品"));
    control<QListWidget>("列表框1")->setCurrentRow(0);
    const auto filesBefore = filesBelow(dir.path());

    // Once with the server address locked, once unlocked with a new address.
    for (bool unlocked : {false, true}) {
        SCOPED_TRACE(unlocked ? "unlocked" : "locked");
        if (unlocked) {
            QTest::mouseClick(control<QPushButton>("按钮4"), Qt::LeftButton);
            control<QLineEdit>("编辑框3")->setText(QStringLiteral("new.address"));
        }
        pressed = 0;
        pressEnterEverywhere();
        EXPECT_GE(pressed, 8);  // tabs, edits, check box, buttons, list, browsers

        EXPECT_EQ(filesBelow(dir.path()), filesBefore);
        EXPECT_TRUE(opened.isEmpty()) << opened.join(u',').toStdString();
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_TRUE(dialogs.questions.empty());
        EXPECT_EQ(control<QPushButton>("按钮4")->text().toStdString(), unlocked ? "保存" : "修改");
        EXPECT_EQ(control<QLineEdit>("编辑框3")->isEnabled(), unlocked);
        EXPECT_EQ(control<QLabel>("标签3")->text().toStdString(), "自动发货已关闭");
        EXPECT_EQ(service->monitorTimer().period(), 0);
        EXPECT_EQ(control<QListWidget>("列表框1")->count(), 1);
        EXPECT_TRUE(window->isVisible());
    }
    watcher.stop();
}

}  // namespace
}  // namespace zenvik::test
