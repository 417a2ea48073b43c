#pragma once
// MainWindow's notification-area icon and its pop-up TrayMenu. Only the
// context action (right button or the menu key) pops the menu up; a click or
// a double-click does nothing. Without a system tray the program still runs.

#include <QObject>
#include <QSystemTrayIcon>
#include <cstddef>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace zenvik {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // The tip is the title cut to 62 bytes of code page 936, on a character
    // boundary.
    TrayIcon(const QString& title, QWidget& window);

    void show();
    void remove();
    // A notice beside the icon; nothing where the desktop has no tray.
    void showNotice(const QString& title, const QString& message);
    // The history's item names how many records ask for the seller
    // ("发货记录（2条需要处理）"); asked each time the menu pops up.
    void setAttentionCount(const std::function<std::size_t()>& count) { attentionCount_ = count; }

    QSystemTrayIcon& icon() { return icon_; }
    QMenu& menu() { return *menu_; }

signals:
    void showMainWindowChosen();
    void visitHomePageChosen();
    void historyChosen();
    void overviewChosen();
    void noticeSettingsChosen();
    // The seller ticked or unticked "开机自动启动".
    void startWithTheDesktopChosen(bool on);
    void exitChosen();

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon icon_;
    QMenu* menu_;
    QAction* historyItem_ = nullptr;
    QAction* autostartItem_ = nullptr;
    std::function<std::size_t()> attentionCount_;
};

// The program's own icon, from its resources.
QIcon programIcon();

}  // namespace zenvik
