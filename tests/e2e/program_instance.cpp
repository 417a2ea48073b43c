// One instance of the program for the restart tests: the program's own start
// sequence on a directory and a shop that the test names, driven through
// its real widgets by commands on standard input, one per line:
//
//   deliver   tick "自动发货", paste the period 0.1 (one second), press "设置"
//   reload    reload the order-list browser on "首页"
//   quit      close MainWindow, as the tray menu's "退出" does
//   exit      choose "退出" in the tray menu
//   minimize  minimise MainWindow
//   state     tell "minimized" or "normal", as MainWindow is
//
// The end of standard input counts as "quit", so an instance never outlives
// its test. Standard output tells the test what happened, one line each:
// "shown" once MainWindow is on the screen, "loaded" whenever the order-list
// browser has loaded its page.
//
// Usage: program_instance <program directory ending in "/"> <shop host>

#include "app/main_window.h"
#include "app/run_program.h"
#include "app/tray_icon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QSocketNotifier>
#include <QTest>
#include <QWebEngineView>

#include <unistd.h>
#include <cstdio>
#include <string>

namespace zenvik::test {
namespace {

void tell(const char* event) {
    std::printf("%s\n", event);
    std::fflush(stdout);
}

template <class Widget>
Widget& control(MainWindow& window, const char* name) {
    auto* found = window.findChild<Widget*>(QString::fromUtf8(name));
    if (!found) {
        std::fprintf(stderr, "program_instance: no control %s\n", name);
        std::abort();
    }
    return *found;
}

void switchDeliveryOn(MainWindow& window) {
    auto& check = control<QAbstractButton>(window, "选择框1");
    if (!check.isChecked()) QTest::mouseClick(&check, Qt::LeftButton);
    QApplication::clipboard()->setText(QStringLiteral("0.1"));
    QTest::keyClick(&control<QLineEdit>(window, "编辑框1"), Qt::Key_V, Qt::ControlModifier);
    QTest::mouseClick(&control<QAbstractButton>(window, "按钮1"), Qt::LeftButton);
}

void chooseInTrayMenu(MainWindow& window, const QString& item) {
    for (QAction* action : window.trayIcon().menu().actions()) {
        if (action->text() == item) action->trigger();
    }
}

void run(MainWindow& window, const std::string& command) {
    if (command == "deliver")
        switchDeliveryOn(window);
    else if (command == "reload")
        control<QWebEngineView>(window, "超文本浏览框1").reload();
    else if (command == "quit")
        window.close();
    else if (command == "exit")
        chooseInTrayMenu(window, QStringLiteral("退出"));
    else if (command == "minimize")
        window.showMinimized();
    else if (command == "state")
        tell(window.isMinimized() ? "minimized" : "normal");
    else
        std::fprintf(stderr, "program_instance: unknown command %s\n", command.c_str());
}

// Reads the commands as they come, on the event loop, like any other event
// of the window.
void listen(MainWindow& window) {
    static std::string pending;  // a command's start, until its line ends
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &window);
    QObject::connect(input, &QSocketNotifier::activated, &window, [&window, input] {
        char bytes[256];
        const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0) {
            input->setEnabled(false);
            window.close();
            return;
        }
        pending.append(bytes, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            run(window, command);
        }
    });
}

}  // namespace
}  // namespace zenvik::test

int main(int argc, char** argv) {
    using namespace zenvik;
    if (argc != 3) {
        std::fprintf(stderr, "usage: program_instance <program directory/> <shop host>\n");
        return 2;
    }
    ProgramStart start;
    start.settings = defaultSettings(argv[1]);
    start.settings->shopHost = argv[2];
    start.settings->homeUrl = "http://127.0.0.1:9/";  // nothing leaves the machine
    start.shown = [](MainWindow& window) {
        QObject::connect(&test::control<QWebEngineView>(window, "超文本浏览框1"), &QWebEngineView::loadFinished,
                         [] { test::tell("loaded"); });
        test::listen(window);
        test::tell("shown");
    };
    // Qt reads no option of the test's.
    int qtArgc = 1;
    return runProgram(qtArgc, argv, start);
}
