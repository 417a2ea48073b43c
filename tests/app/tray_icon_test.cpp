// The tray icon and TrayMenu: which actions pop the menu up, what each item
// does, and the tip.
#include "app_fixture.h"

#include "app/autostart.h"
#include "app/desktop_entry.h"
#include "app/tray_icon.h"
#include "notices/notice_window.h"
#include "qt/qt_text.h"
#include "temp_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace zenvik::test {
namespace {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class TrayTest : public AppFixture {
protected:
    // Looks up a tray menu action by its exact caption. If none matches, it records a non-fatal
    // failure naming the caption and returns nullptr.
    QAction* item(const QString& caption) {
        for (QAction* action : window->trayIcon().menu().actions())
            if (action->text() == caption) return action;
        ADD_FAILURE() << caption.toStdString();
        return nullptr;
    }
    // The position of a window centred on its screen: half of what the frame leaves free on each
    // axis, offset by the screen origin. For example, a 1920x1080 screen at (0,0) and an 800x600
    // frame give (560, 240), and integer division drops any half pixel.
    QPoint centre() const {
        QRect screen = window->screen()->geometry();
        QSize outer = window->frameGeometry().size();  // the frame counts
        return {screen.x() + (screen.width() - outer.width()) / 2, screen.y() + (screen.height() - outer.height()) / 2};
    }
};

TEST_F(TrayTest, MenuHoldsItsItems) {
    start();
    // The menu must be reachable by its object name among the window's children, and it must be
    // the very object the tray icon pops up.
    QMenu* menu = window->findChild<QMenu*>(QStringLiteral("TrayMenu"));
    ASSERT_EQ(menu, &window->trayIcon().menu());
    QStringList items;
    for (QAction* action : menu->actions()) items << action->text();
    EXPECT_EQ(items,
              (QStringList{"显示主窗口", "访问官网", "发货记录", "经营概览", "通知设置", "开机自动启动", "退出"}));
}

// "通知设置" opens one window, not modal, that saves beside server.ini;
// opened again after it was closed, it shows what was saved.
TEST_F(TrayTest, NoticeSettingsOpenAsOneWindowThatSavesInTheProgramDirectory) {
    start();
    // Returns the first visible NoticeWindow among the top-level widgets, or null. A closed,
    // hidden one does not count, which lets the test see that reopening shows the same object
    // again.
    const auto shown = [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<NoticeWindow*>(top); found && found->isVisible()) return found;
        }
        return static_cast<NoticeWindow*>(nullptr);
    };
    ASSERT_EQ(shown(), nullptr);
    item("通知设置")->trigger();
    NoticeWindow* notices = shown();
    ASSERT_NE(notices, nullptr);
    EXPECT_EQ(notices->windowTitle(), QStringLiteral("通知设置"));
    // No modal widget is active and the main window stays enabled, so the notice window does not
    // block it.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(window->isEnabled());

    auto* everyDelivery = namedChild<QCheckBox>(*notices, "EveryDelivery");
    QTest::keyClick(everyDelivery, Qt::Key_Space);
    QTest::mouseClick(namedChild<QPushButton>(*notices, "SaveButton"), Qt::LeftButton);
    const std::optional<NoticeSettings> saved = loadNoticeSettings(dir.path() / "notice.ini");
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->everyDelivery);

    notices->close();
    // The box is toggled after the window is closed and nothing is saved. Reopening must show the
    // saved, ticked state.
    QTest::keyClick(everyDelivery, Qt::Key_Space);  // left unsaved
    item("通知设置")->trigger();
    EXPECT_EQ(shown(), notices);
    EXPECT_TRUE(everyDelivery->isChecked());
    EXPECT_TRUE(dialogs.messages.empty());
}

// The history's item tells, as the menu pops up, how many records ask for
// the seller.
TEST_F(TrayTest, TheHistoryItemCountsTheRecordsThatAskForTheSeller) {
    start();
    QMenu& menu = window->trayIcon().menu();
    // Emitting aboutToShow runs the refresh the menu performs as it pops up, without showing the
    // menu.
    emit menu.aboutToShow();
    // Index 2 is the history item, in the order MenuHoldsItsItems checks.
    EXPECT_EQ(menu.actions()[2]->text(), QStringLiteral("发货记录"));
    ASSERT_TRUE(service->openLedger());
    for (const char* order : {"81", "82"}) {
        LedgerEntry waiting;
        waiting.orderNumber = order;
        // Each pending record counts toward the caption until endPending closes it, so two records
        // read "2条", and the plain caption returns once both are ended.
        ASSERT_TRUE(service->ledger().notePending(waiting, PendingReason::NoConsignLink, 1));
    }
    emit menu.aboutToShow();
    EXPECT_EQ(menu.actions()[2]->text(), QStringLiteral("发货记录（2条需要处理）"));
    ASSERT_TRUE(service->ledger().endPending("81", 2));
    ASSERT_TRUE(service->ledger().endPending("82", 2));
    emit menu.aboutToShow();
    EXPECT_EQ(menu.actions()[2]->text(), QStringLiteral("发货记录"));
}

// "开机自动启动" writes the desktop entry into the user's autostart directory
// (here a temporary one), and unticked removes it; the menu shows what is
// there each time it pops up.
TEST_F(TrayTest, StartingWithTheDesktopWritesAndRemovesTheAutostartEntry) {
    test::TempDir config;
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is set before start() so the entry lands in the temporary directory. Its
    // previous value is put back at the end of the test.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
    start();
    QMenu& menu = window->trayIcon().menu();
    // Index 5 is the autostart item, and it must be checkable so its tick can mirror whether the
    // file exists.
    QAction* item = menu.actions()[5];
    ASSERT_EQ(item->text(), QStringLiteral("开机自动启动"));
    ASSERT_TRUE(item->isCheckable());
    emit menu.aboutToShow();
    EXPECT_FALSE(item->isChecked());

    item->trigger();
    const QString entry = QString::fromStdString((config.path() / "autostart" / "zenvik.desktop").string());
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << entry.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    // Exec must hold the running program's own path, in double quotes.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") + QCoreApplication::applicationFilePath() + "\"\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=Zenvik淘宝自动发货\n")));
    emit menu.aboutToShow();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(dialogs.messages.empty());

    item->trigger();
    EXPECT_FALSE(QFile::exists(entry));
    emit menu.aboutToShow();
    EXPECT_FALSE(item->isChecked());
    qputenv("XDG_CONFIG_HOME", before);
}

// The entry is one that desktops take: desktop-file-validate passes it,
// also for a program file whose path holds characters the Exec key
// reserves.
TEST(AutostartEntry, PassesTheDesktopEntryValidator) {
    test::TempDir dir;
    // The second path holds a space, "$", double quotes, a backtick, a backslash and non-ASCII
    // characters. The validator must accept the Exec line for both paths.
    for (const QString& program :
         {QStringLiteral("/opt/zenvik/zenvik"), QStringLiteral("/home/卖家/my $shop/\"z\"/zen`vik\\x")}) {
        SCOPED_TRACE(program.toStdString());
        const QString path = QString::fromStdString((dir.path() / "zenvik.desktop").string());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(desktopEntryText(program).toUtf8());
        file.close();
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {path});
        // Waits up to 10 seconds. If the tool cannot start or does not finish in time, the case
        // fails here.
        ASSERT_TRUE(validate.waitForFinished(10000)) << "desktop-file-validate did not run";
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
        // Success means more than exit code 0: the validator must print nothing at all.
        EXPECT_TRUE(validate.readAllStandardOutput().trimmed().isEmpty());
    }
}

TEST_F(TrayTest, OnlyTheContextActionPopsTheMenuUp) {
    start();
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        bool popsUp;
    };
    for (Case c : {Case{QSystemTrayIcon::Trigger, false}, Case{QSystemTrayIcon::DoubleClick, false},
                   Case{QSystemTrayIcon::MiddleClick, false}, Case{QSystemTrayIcon::Context, true}}) {
        QMenu& menu = window->trayIcon().menu();
        // The menu is hidden before each case, so its visibility reflects only this activation.
        menu.hide();
        emit window->trayIcon().icon().activated(c.reason);
        EXPECT_EQ(menu.isVisible(), c.popsUp) << c.reason;
        if (c.popsUp) {
            // When it pops up, the menu appears 3 pixels right of and below the cursor.
            EXPECT_EQ(menu.pos(), QCursor::pos() + QPoint(3, 3));
        }
    }
}

TEST_F(TrayTest, TipIsTheTitle) {
    start();
    EXPECT_EQ(window->trayIcon().icon().toolTip(), window->windowTitle());
    EXPECT_FALSE(window->trayIcon().icon().icon().isNull());
    EXPECT_TRUE(window->trayIcon().icon().isVisible());
}

// The tip is limited to 62 bytes, with each 汉 counting two bytes. "ab" plus 30 of them is 2 + 60 =
// 62 bytes. "a" plus 30 is 61, and a 31st would make 63, so it is left out rather than split. 70
// ASCII letters are cut to 62.
TEST(TrayTip, IsCutTo62BytesOnACharacterBoundary) {
    struct Case {
        QString title;
        QString tip;
    };
    const QString han40 = QString(40, QChar(u'汉'));
    const Case cases[] = {
        {"ab" + han40, "ab" + QString(30, QChar(u'汉'))},  // exactly 62 bytes
        {"a" + han40, "a" + QString(30, QChar(u'汉'))},    // 61: the next character would straddle
        {QString(70, u'x'), QString(62, u'x')},
    };
    for (const Case& c : cases) {
        QWidget owner;
        // A TrayIcon needs only a title and an owner widget, so this test runs without the
        // application fixture.
        TrayIcon tray(c.title, owner);
        EXPECT_EQ(tray.icon().toolTip(), c.tip) << c.title.size();
    }
}

TEST_F(TrayTest, ShowMainWindowCentresAMovedWindow) {
    start();
    // The window is first moved away from the centre, so the centring can be seen.
    window->move(3, 4);
    item("显示主窗口")->trigger();
    EXPECT_EQ(window->pos(), centre());
}

TEST_F(TrayTest, ShowMainWindowRestoresAMinimisedWindow) {
    start();
    window->move(3, 4);
    window->showMinimized();
    ASSERT_TRUE(window->isMinimized());
    item("显示主窗口")->trigger();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), centre());
}

TEST_F(TrayTest, ShowMainWindowLeavesAHiddenWindowAlone) {
    start();
    // A hidden window is neither shown nor moved by the item.
    window->hide();
    window->move(3, 4);
    item("显示主窗口")->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->pos(), QPoint(3, 4));
}

TEST_F(TrayTest, VisitOpensTheHomePage) {
    start();
    UrlCatcher catcher;
    // The catcher takes http URLs so no browser opens. It is removed straight after the trigger,
    // so later code gets the default handler back.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    item("访问官网")->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(toQString(settings.homeUrl))});
    EXPECT_TRUE(window->isVisible());
}

// "退出" and the close box end the program: the event loop that runs it
// returns, and the tray icon is gone, without a question.
TEST_F(TrayTest, ExitAndTheCloseBoxEndTheProgram) {
    for (bool viaTray : {true, false}) {
        SCOPED_TRACE(viaTray ? "退出" : "close box");
        start();
        // The exit or close is queued to run inside the event loop that exec() starts below.
        // exec() returning 0 shows the loop ended normally.
        QTimer::singleShot(0, window.get(), [&] {
            if (viaTray)
                item("退出")->trigger();
            else
                window->close();
        });
        // A guard: if nothing ends the loop within 15 seconds, exit(1) makes exec() return 1, so
        // the test fails instead of hanging.
        QTimer stuck;
        stuck.setSingleShot(true);
        QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        stuck.start(15000);
        EXPECT_EQ(QApplication::exec(), 0);
        stuck.stop();
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(window->trayIcon().icon().isVisible());
        EXPECT_TRUE(dialogs.questions.empty());
    }
}

// Only MainWindow ends the program: closing another top-level window, such
// as a message box, leaves it running.
TEST_F(TrayTest, ClosingAnotherWindowKeepsTheProgramRunning) {
    start();
    QWidget box;
    box.show();
    QTimer::singleShot(0, &box, [&] { box.close(); });
    // The box closes at once, and only this timer ends the loop 300 ms later. A return value of 5
    // shows that nothing quit the loop earlier.
    QTimer::singleShot(300, [] { QCoreApplication::exit(5); });
    EXPECT_EQ(QApplication::exec(), 5);
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
}  // namespace zenvik::test

#include "tray_icon_test.moc"
