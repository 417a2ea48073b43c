/*
 * Builds MainWindow's tray icon and its menu, forwards each menu item as one of TrayIcon's
 * signals, and refreshes the autostart tick and the history item's count just before the menu pops
 * up. The icon is a member of TrayIcon, TrayIcon is a child of the window, and the menu is the
 * window's child, so all go when the window goes.
 */
#include "app/tray_icon.h"

#include "app/autostart.h"
#include "app/window_placement.h"
#include "qt/qt_text.h"

#include <QIcon>
#include <QMenu>
#include <QWidget>

// The resources live in this static library; naming their initialiser here
// keeps the linker from dropping them.
static void initProgramResources() { Q_INIT_RESOURCE(app_resources); }

namespace zenvik {

namespace {

// The tooltip's limit, counted in bytes of the narrow text rather than in characters.
const std::size_t kTipBytes = 62;
// How long a notice stays, where the desktop lets the program say.
constexpr int kNoticeMs = 10000;

// The title is narrowed, cut to kTipBytes bytes and turned back into a QString for the tooltip.
QString trayTip(const QString& title) { return toQString(text::cutToBytes(toNarrowLossy(title), kTipBytes)); }

}  // namespace

QIcon programIcon() {
    // Called before any file is named, so the resources are registered before the first lookup.
    initProgramResources();
    QIcon icon;
    // One image per size, each registered with its own size, so the desktop can pick the one it
    // needs.
    for (int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/zenvik/zenvik_%1.png").arg(size), QSize(size, size));
    return icon;
}

TrayIcon::TrayIcon(const QString& title, QWidget& window)
    : QObject(&window), icon_(programIcon(), this), menu_(new QMenu(&window)) {
    icon_.setToolTip(trayTip(title));
    menu_->setObjectName(QStringLiteral("TrayMenu"));
    connect(menu_->addAction(QStringLiteral("显示主窗口")), &QAction::triggered, this, &TrayIcon::showMainWindowChosen);
    connect(menu_->addAction(QStringLiteral("访问官网")), &QAction::triggered, this, &TrayIcon::visitHomePageChosen);
    // Kept so that the pop-up handler can change its text.
    historyItem_ = menu_->addAction(QStringLiteral("发货记录"));
    connect(historyItem_, &QAction::triggered, this, &TrayIcon::historyChosen);
    connect(menu_->addAction(QStringLiteral("经营概览")), &QAction::triggered, this, &TrayIcon::overviewChosen);
    connect(menu_->addAction(QStringLiteral("通知设置")), &QAction::triggered, this, &TrayIcon::noticeSettingsChosen);
    autostartItem_ = menu_->addAction(QStringLiteral("开机自动启动"));
    autostartItem_->setCheckable(true);
    connect(autostartItem_, &QAction::triggered, this, &TrayIcon::startWithTheDesktopChosen);
    connect(menu_->addAction(QStringLiteral("退出")), &QAction::triggered, this, &TrayIcon::exitChosen);
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
    // Read on every pop-up, so an autostart change made elsewhere shows next time; a count of 2
    // makes the item read "发货记录（2条需要处理）", while no count function or a count of 0 keeps the plain
    // name.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        autostartItem_->setChecked(startsWithTheDesktop());
        const std::size_t count = attentionCount_ ? attentionCount_() : 0;
        historyItem_->setText(count == 0 ? QStringLiteral("发货记录")
                                         : QStringLiteral("发货记录（%1条需要处理）").arg(count));
    });
}

void TrayIcon::show() { icon_.show(); }

void TrayIcon::showNotice(const QString& title, const QString& message) {
    // Nothing is shown without a tray, or while the icon is hidden, before show() or after
    // remove().
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !icon_.isVisible()) return;
    icon_.showMessage(title, message, QSystemTrayIcon::Information, kNoticeMs);
}

void TrayIcon::remove() {
    // The menu is hidden too, so one that is open does not stay on screen after the icon is gone.
    menu_->hide();
    icon_.hide();
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
    // Trigger, DoubleClick and MiddleClick are ignored; only the context activation pops the menu.
    if (reason == QSystemTrayIcon::Context) popUpAtPointer(*menu_);
}

}  // namespace zenvik
