#pragma once
// MainWindow: the tabs "首页", "商品管理" and "卡密管理" with their controls,
// the two browser controls and the tray icon. It is a view of the delivery:
// it hands the service what the seller types and does, and shows what the
// service tells; nothing here reads the environment or a command line.

#include "delivery/delivery_service.h"
#include "platform/dialogs.h"
#include "platform/settings.h"
#include "platform/timer.h"
#include "store/record_database.h"

#include <QWidget>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QWebEngineProfile;
class QWebEngineView;

namespace zenvik {

namespace page {
class PageAutomation;
}
class ConsignPage;
class HistoryWindow;
class OverviewWindow;
class NoticeWindow;
class IntegerEdit;
class RemoteNotices;
class QtWindowSystem;
class TrayIcon;

// What MainWindow works with; the caller keeps each alive longer than the
// window (the browser profile too: its pages must go first).
struct MainWindowServices {
    RecordDatabase& db;
    Dialogs& dialogs;
    TimerFactory& timers;
    // The delivery, which the start sequence keeps longer than the window.
    DeliveryService& delivery;
    QWebEngineProfile& browserProfile;
    // The program's windows as page automation sees them, and the one
    // PageAutomation that presses the consign page's button.
    QtWindowSystem& windows;
    page::PageAutomation& pageAutomation;
};

class MainWindow : public QWidget, public DeliveryView {
    Q_OBJECT
public:
    MainWindow(const ProgramSettings& settings, MainWindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Centred on the screen and shown, as the program starts.
    void showCentred();

    // The actions of the window's buttons and menus.
    void toggleServerAddress();
    void applyMonitoringSwitch();
    void addProductClicked();
    void deleteSelectedProduct();
    void showFromTray();
    // A second start of the program on this directory: as "显示主窗口", and
    // in front of the other windows.
    void comeForward();
    void visitHomePage();
    // Opens the delivery history "发货记录" (not modal), read afresh.
    void showHistory();
    void showOverview();
    // Opens the remote notices' settings "通知设置" (not modal).
    void showNoticeSettings();

    // DeliveryView
    void showTradeStatus(TradeStatus status, int httpStatus) override;
    void tell(DeliveryNotice notice) override;
    void notify(const TrayNotice& notice) override;

    TrayIcon& trayIcon() { return *tray_; }
    // The notices that reach the seller away from the desk (notice.ini).
    RemoteNotices& remoteNotices() { return *remoteNotices_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHomePage(QWidget& page);
    void buildProductPage(QWidget& page);
    void buildCardPage(QWidget& page);
    QWebEngineView* createBrowser(const QString& name, const QRect& geometry, QWidget& parent);
    void initMainWindow();
    void fillProductList();

    ProgramSettings settings_;
    RecordDatabase& db_;
    Dialogs& dialogs_;
    TimerFactory& timers_;
    DeliveryService& delivery_;
    QWebEngineProfile& browserProfile_;
    QtWindowSystem& windows_;
    page::PageAutomation& pageAutomation_;

    QTabWidget* mainTabs_ = nullptr;
    QComboBox* schemeCombo_ = nullptr;
    QLineEdit* serverAddressEdit_ = nullptr;
    QPushButton* serverAddressButton_ = nullptr;
    IntegerEdit* periodEdit_ = nullptr;
    QCheckBox* autoDeliveryCheck_ = nullptr;
    QPushButton* monitorSwitchButton_ = nullptr;
    QGroupBox* statusGroup_ = nullptr;
    QLabel* monitorStateLabel_ = nullptr;
    QLabel* tradeStatusLabel_ = nullptr;
    QWebEngineView* orderListBrowser_ = nullptr;
    QLineEdit* productNameEdit_ = nullptr;
    QPushButton* addProductButton_ = nullptr;
    QListWidget* productList_ = nullptr;
    QMenu* productListMenu_ = nullptr;
    QPushButton* cardWindowButton_ = nullptr;
    QWebEngineView* consignBrowser_ = nullptr;
    ConsignPage* consignPage_ = nullptr;  // ConsignBrowser's page, one ledger entry's at a time
    TrayIcon* tray_ = nullptr;

    // The catalogue's names as last listed, row by row, so that a selected
    // row names its product without a round trip through the shown text.
    std::vector<Text> productNames_;
    // Made when first opened; it goes before the ledger it shows.
    std::unique_ptr<HistoryWindow> history_;
    std::unique_ptr<OverviewWindow> overview_;
    // Each tray notice also goes to the seller's webhook and mail, when on.
    std::unique_ptr<RemoteNotices> remoteNotices_;
    std::unique_ptr<NoticeWindow> noticeSettings_;
};

}  // namespace zenvik
