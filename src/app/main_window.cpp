#include "app/main_window.h"

#include "app/autostart.h"

#include "app/catalogue_actions.h"
#include "app/directory_paths.h"
#include "app/remote_notice_text.h"
#include "app/server_address_file.h"
#include "app/trade_status_text.h"
#include "app/tray_icon.h"
#include "app/window_placement.h"
#include "browser/consign_page.h"
#include "browser/qt_window_system.h"
#include "cards/card_window.h"
#include "delivery/server_address.h"
#include "history/history_window.h"
#include "log/log.h"
#include "notices/notice_window.h"
#include "notify/remote_notices.h"
#include "overview/overview_window.h"
#include "page/page_automation.h"
#include "qt/fixed_layout.h"
#include "qt/integer_edit.h"
#include "qt/layout_font.h"
#include "qt/qt_text.h"
#include "store/catalogue.h"
#include "store/store_paths.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdio>

namespace zenvik {

namespace {

const QString kTitle = QStringLiteral("Zenvik淘宝自动发货系统-您的贴心小助手");
const QString kMonitoringOff = QStringLiteral("自动发货已关闭");

// The outer size 693 x 503 of the original layout holds a frame drawn by the
// system; here the window manager adds its own frame, so the client area is
// made exactly as large as MainTabs, which fills it.
const QSize clientSize(688, 480);

// The seller's remote notices as notice.ini has them; every channel stays
// off when it cannot be read.
std::unique_ptr<RemoteNotices> remoteNoticesOf(const Text& baseDirectory) {
    const std::optional<std::string> directory = text::toUtf8(baseDirectory);
    const std::optional<NoticeSettings> settings =
        directory ? loadNoticeSettings(noticeSettingsPath(*directory)) : std::nullopt;
    if (!settings) log::error("remote notices: notice.ini cannot be read; every channel stays off");
    return std::make_unique<RemoteNotices>(settings.value_or(NoticeSettings{}), heldBackNoticeWords);
}

QLabel* label(const QString& caption, const QString& name, const QRect& geometry, QWidget& parent) {
    return place(new QLabel(caption, &parent), name, geometry);
}

// Why an address cannot be saved, naming the character as the seller can
// read it.
Text addressFaultMessage(const AddressFault& fault) {
    if (fault.kind == AddressFault::Kind::Empty) return text::narrow("服务器地址不能只有空格，请修改后再保存");
    const auto byte = static_cast<unsigned char>(fault.character);
    std::string named;
    if (byte == ' ') {
        named = "空格";
    } else if (byte < 0x20 || byte == 0x7F) {
        char code[8];
        std::snprintf(code, sizeof code, "U+%04X", byte);
        named = std::string("控制字符（") + code + "）";
    } else {
        named = std::string("“") + static_cast<char>(byte) + "”";
    }
    return text::narrow("服务器地址不能含有" + named + "，请修改后再保存");
}

}  // namespace

MainWindow::MainWindow(const ProgramSettings& settings, MainWindowServices services, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      db_(services.db),
      dialogs_(services.dialogs),
      timers_(services.timers),
      delivery_(services.delivery),
      browserProfile_(services.browserProfile),
      windows_(services.windows),
      pageAutomation_(services.pageAutomation),
      remoteNotices_(remoteNoticesOf(settings.baseDirectory)) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(kTitle);
    setWindowIcon(programIcon());
    // Qt::Tool keeps the window off the taskbar (a utility window on X11);
    // the hints then ask for a title bar with minimise and close boxes only.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(clientSize);
    // The layout is fixed pixels; the desktop's font must not cut its captions.
    useLayoutFont(*this);
    // The program ends when this window closes, and only then (closeEvent).
    // Qt does not count a tool window as a last window: left on, closing any
    // message box or CardWindow would end the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    mainTabs_ = place(new QTabWidget(this), QStringLiteral("选择夹1"), QRect(QPoint(0, 0), clientSize));
    auto* home = new QWidget;
    auto* products = new QWidget;
    auto* cards = new QWidget;
    mainTabs_->addTab(home, QStringLiteral("首页"));
    mainTabs_->addTab(products, QStringLiteral("商品管理"));
    mainTabs_->addTab(cards, QStringLiteral("卡密管理"));
    mainTabs_->setCurrentIndex(0);
    buildHomePage(*home);
    buildProductPage(*products);
    buildCardPage(*cards);

    // Below the client area, so never seen, yet shown and rendering: consign
    // pages load into it and their button is pressed in its live document.
    consignBrowser_ = createBrowser(QStringLiteral("超文本浏览框2"), QRect(10, 507, 680, 205), *this);
    consignBrowser_->load(QUrl(QStringLiteral("about:blank")));
    consignPage_ = new ConsignPage(*consignBrowser_, browserProfile_, windows_, pageAutomation_);
    delivery_.attach(this, consignPage_);

    initMainWindow();
}

// The browser pages must be gone before the profile that their owner keeps.
MainWindow::~MainWindow() {
    delivery_.attach(nullptr, nullptr);
    delete orderListBrowser_;
    delete consignBrowser_;
    delete consignPage_;
}

void MainWindow::buildHomePage(QWidget& page) {
    label(QStringLiteral("服务器地址"), QStringLiteral("标签6"), QRect(10, 85, 64, 24), page);
    schemeCombo_ = place(new QComboBox(&page), QStringLiteral("组合框1"), QRect(72, 88, 56, 20));
    schemeCombo_->addItem(QStringLiteral("http://"));
    schemeCombo_->setCurrentIndex(0);
    serverAddressEdit_ = place(new QLineEdit(&page), QStringLiteral("编辑框3"), QRect(128, 88, 232, 20));
    serverAddressEdit_->setEnabled(false);
    serverAddressButton_ = button(QStringLiteral("修改"), QStringLiteral("按钮4"), QRect(360, 80, 64, 32), page);
    connect(serverAddressButton_, &QPushButton::clicked, this, &MainWindow::toggleServerAddress);
    // The delivery uses the box's text as it stands, saved or not.
    connect(serverAddressEdit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { delivery_.setServerAddressText(toNarrowLossy(text)); });
    delivery_.setServerAddressText({});

    label(QStringLiteral("发货监控周期"), QStringLiteral("标签1"), QRect(9, 131, 80, 24), page);
    periodEdit_ = place(new IntegerEdit(-32768, 32767, &page), QStringLiteral("编辑框1"), QRect(91, 135, 86, 20));
    connect(periodEdit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { delivery_.setPeriodText(toNarrowLossy(text)); });
    delivery_.setPeriodText({});
    label(QStringLiteral("（单位：10秒）"), QStringLiteral("标签2"), QRect(177, 131, 80, 24), page);
    autoDeliveryCheck_ =
        place(new QCheckBox(QStringLiteral("自动发货"), &page), QStringLiteral("选择框1"), QRect(259, 131, 80, 24));
    monitorSwitchButton_ = button(QStringLiteral("设置"), QStringLiteral("按钮1"), QRect(345, 123, 80, 32), page);
    connect(monitorSwitchButton_, &QPushButton::clicked, this, &MainWindow::applyMonitoringSwitch);

    statusGroup_ =
        place(new QGroupBox(QStringLiteral("当前状态"), &page), QStringLiteral("分组框1"), QRect(433, 63, 248, 96));
    tradeStatusLabel_ =
        label(QStringLiteral("当前没有交易"), QStringLiteral("标签4"), QRect(8, 56, 232, 32), *statusGroup_);
    // Some captions say what the seller should do and take both lines.
    tradeStatusLabel_->setWordWrap(true);
    // Created after the group box so that it lies over the box's top edge.
    monitorStateLabel_ = label(kMonitoringOff, QStringLiteral("标签3"), QRect(440, 77, 232, 24), page);

    orderListBrowser_ = createBrowser(QStringLiteral("超文本浏览框1"), QRect(2, 168, 680, 305), page);
    orderListBrowser_->load(QUrl(toQString(orderListUrl(settings_))));
}

void MainWindow::buildProductPage(QWidget& page) {
    label(QStringLiteral("商品名称(必须与淘宝店铺里的商品名称完全一致)"), QStringLiteral("标签5"),
          QRect(11, 24, 272, 24), page);
    productNameEdit_ = place(new QLineEdit(&page), QStringLiteral("编辑框2"), QRect(288, 24, 281, 24));
    addProductButton_ = button(QStringLiteral("添加"), QStringLiteral("按钮2"), QRect(576, 23, 104, 25), page);
    connect(addProductButton_, &QPushButton::clicked, this, &MainWindow::addProductClicked);

    productList_ = place(new QListWidget(&page), QStringLiteral("列表框1"), QRect(2, 56, 680, 416));
    productList_->setSelectionMode(QAbstractItemView::SingleSelection);
    productList_->setSortingEnabled(false);
    productList_->viewport()->installEventFilter(this);

    productListMenu_ = new QMenu(this);
    productListMenu_->setObjectName(QStringLiteral("ProductListMenu"));
    connect(productListMenu_->addAction(QStringLiteral("删除")), &QAction::triggered, this,
            &MainWindow::deleteSelectedProduct);
}

void MainWindow::buildCardPage(QWidget& page) {
    cardWindowButton_ =
        button(QStringLiteral("进入卡密管理平台"), QStringLiteral("按钮3"), QRect(272, 240, 120, 32), page);
    connect(cardWindowButton_, &QPushButton::clicked, this,
            [this] { CardWindow::openModal(settings_, db_, dialogs_, timers_); });
    auto* historyButton = button(QStringLiteral("发货记录"), QStringLiteral("按钮5"), QRect(272, 288, 120, 32), page);
    connect(historyButton, &QPushButton::clicked, this, &MainWindow::showHistory);
    auto* overviewButton = button(QStringLiteral("经营概览"), QStringLiteral("按钮6"), QRect(272, 336, 120, 32), page);
    connect(overviewButton, &QPushButton::clicked, this, &MainWindow::showOverview);
}

QWebEngineView* MainWindow::createBrowser(const QString& name, const QRect& geometry, QWidget& parent) {
    auto* view = place(new QWebEngineView(&parent), name, geometry);
    view->setPage(new QWebEnginePage(&browserProfile_, view));
    return view;
}

void MainWindow::initMainWindow() {
    tray_ = new TrayIcon(windowTitle(), *this);
    connect(tray_, &TrayIcon::showMainWindowChosen, this, &MainWindow::showFromTray);
    connect(tray_, &TrayIcon::visitHomePageChosen, this, &MainWindow::visitHomePage);
    connect(tray_, &TrayIcon::historyChosen, this, &MainWindow::showHistory);
    connect(tray_, &TrayIcon::overviewChosen, this, &MainWindow::showOverview);
    connect(tray_, &TrayIcon::noticeSettingsChosen, this, &MainWindow::showNoticeSettings);
    tray_->setAttentionCount([this] { return delivery_.ledger().attentionCount(); });
    connect(tray_, &TrayIcon::startWithTheDesktopChosen, this, [this](bool on) {
        const QString failure = startWithTheDesktop(on, QCoreApplication::applicationFilePath());
        if (!failure.isEmpty()) {
            dialogs_.inform(toNarrowLossy(
                (on ? QStringLiteral("无法设置开机自动启动：") : QStringLiteral("无法取消开机自动启动：")) + failure));
        }
    });
    connect(tray_, &TrayIcon::exitChosen, this, &MainWindow::close);
    tray_->show();

    Catalogue(db_, settings_.baseDirectory).open();
    fillProductList();

    serverAddressEdit_->setText(toQString(readServerAddress(settings_.baseDirectory)));

    Text stores = storesDirectory(settings_.baseDirectory);
    if (!isDirectoryWritable(stores)) makeDirectoryPath(stores);

    // The ledger says what each listed order has had; on the first start it
    // takes over the older record of delivered orders. When it cannot be
    // opened now, each delivery tries again and says so.
    if (delivery_.openLedger().outcome == LedgerOpening::Outcome::TooNew) {
        dialogs_.inform(toNarrowLossy(ledgerTooNewText(toQString(ledgerPath(settings_.baseDirectory)))));
    }
}

void MainWindow::fillProductList() {
    productNames_ = Catalogue(db_, settings_.baseDirectory).names();
    productList_->clear();
    for (const Text& name : productNames_) productList_->addItem(toQString(name));
}

// Centred by the size known before showing, and again once the frame that
// the window system adds is known (the second move is skipped when nothing
// changed).
void MainWindow::showCentred() {
    moveToScreenCentre(*this);
    show();
    moveToScreenCentre(*this);
}

void MainWindow::toggleServerAddress() {
    if (!serverAddressEdit_->isEnabled()) {
        serverAddressButton_->setText(QStringLiteral("保存"));
        serverAddressEdit_->setEnabled(true);
        return;
    }
    std::optional<Text> address = toNarrow(serverAddressEdit_->text());
    if (!address) {
        // Saving it would store another address than the one shown.
        dialogs_.inform(text::narrow("服务器地址含有无法保存的字符，请修改后再保存"));
        return;
    }
    // An address on which no delivery can be sent is not saved; an empty
    // one is, as it always was (deliveries then say that none is set).
    if (!address->empty()) {
        if (std::optional<AddressFault> fault = serverAddressFault(*address)) {
            dialogs_.inform(addressFaultMessage(*fault));
            return;
        }
    }
    writeServerAddress(settings_.baseDirectory, *address);
    serverAddressEdit_->setEnabled(false);
    serverAddressButton_->setText(QStringLiteral("修改"));
}

void MainWindow::applyMonitoringSwitch() {
    if (autoDeliveryCheck_->isChecked()) {
        monitorStateLabel_->setText(QStringLiteral("周期为") + periodEdit_->text() + QStringLiteral("0秒，发货监控中"));
        delivery_.switchMonitoring(true);
    } else {
        monitorStateLabel_->setText(kMonitoringOff);
        delivery_.switchMonitoring(false);
    }
}

void MainWindow::addProductClicked() {
    std::optional<Text> name = toNarrow(productNameEdit_->text());
    if (!name) {
        dialogs_.inform(unconvertibleNameMessage());
        return;
    }
    switch (addProduct(db_, settings_.baseDirectory, *name, dialogs_)) {
    case AddProductOutcome::Added: fillProductList(); break;
    case AddProductOutcome::CatalogueCreated:
        close();  // the next start opens the new catalogue
        break;
    case AddProductOutcome::Declined:
    case AddProductOutcome::Refused: break;
    }
}

void MainWindow::deleteSelectedProduct() {
    QList<QListWidgetItem*> selected = productList_->selectedItems();
    if (selected.isEmpty()) return;
    int row = productList_->row(selected.front());
    if (row < 0 || static_cast<std::size_t>(row) >= productNames_.size()) return;
    deleteProduct(db_, settings_.baseDirectory, productNames_[static_cast<std::size_t>(row)], dialogs_);
    fillProductList();
}

void MainWindow::showFromTray() {
    if (!isVisible()) return;  // a minimised window still counts as shown
    if (isMinimized() || isMaximized()) {
        showNormal();
        activateWindow();
    }
    moveToScreenCentre(*this);
}

void MainWindow::comeForward() {
    showFromTray();
    raise();
    activateWindow();
}

void MainWindow::visitHomePage() { QDesktopServices::openUrl(QUrl(toQString(settings_.homeUrl))); }

namespace {

// A window of its own that stays open beside the main window: centred when
// it comes up, again once its frame is known; left where the seller put it
// while it stays open.
void bringUp(QWidget& window) {
    const bool opening = !window.isVisible();
    if (opening) moveToScreenCentre(window);
    window.showNormal();
    if (opening) moveToScreenCentre(window);
    window.raise();
    window.activateWindow();
}

}  // namespace

void MainWindow::showHistory() {
    if (!history_) {
        history_ = std::make_unique<HistoryWindow>(settings_.baseDirectory, db_, delivery_.ledger(), dialogs_);
        history_->setCardReplacer(&delivery_.loop());
    } else {
        history_->reload();
    }
    bringUp(*history_);
}

void MainWindow::showOverview() {
    if (!overview_)
        overview_ = std::make_unique<OverviewWindow>(settings_.baseDirectory, db_, delivery_.ledger());
    else
        overview_->reload();
    bringUp(*overview_);
}

// Shown again after it was closed, it shows the saved settings, not what
// was typed and left unsaved.
void MainWindow::showNoticeSettings() {
    if (!noticeSettings_) {
        noticeSettings_ =
            std::make_unique<NoticeWindow>(toFileSystemPath(settings_.baseDirectory), dialogs_, curlNoticeSenders());
        // The notices sent from now on follow what the seller saved.
        noticeSettings_->setOnSaved([this](const NoticeSettings& saved) { remoteNotices_->setSettings(saved); });
    } else if (!noticeSettings_->isVisible()) {
        noticeSettings_->reload();
    }
    bringUp(*noticeSettings_);
}

void MainWindow::showTradeStatus(TradeStatus status, int httpStatus) {
    tradeStatusLabel_->setText(tradeStatusCaption(status, httpStatus));
}

void MainWindow::notify(const TrayNotice& notice) {
    const TrayNoticeText shown = trayNoticeText(notice);
    tray_->showNotice(shown.title, shown.message);
    if (notice.kind == TrayNotice::Kind::Delivered && !remoteNotices_->settings().everyDelivery) return;
    const auto [subject, text] = remoteNoticeWords(notice);
    remoteNotices_->post(noticeWeight(notice.kind), subject, text);
}

void MainWindow::tell(DeliveryNotice notice) { dialogs_.inform(toNarrowLossy(deliveryNoticeText(notice))); }

// Closing ends the program: nothing is asked, the tray icon goes and no
// timer ticks any more. A tool window does not count as the application's
// last window, so the event loop is told to end here; outside a running
// loop (tests) the request does nothing.
void MainWindow::closeEvent(QCloseEvent* event) {
    delivery_.stop();
    tray_->remove();
    event->accept();
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == productList_->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
        popUpAtPointer(*productListMenu_);
    return QWidget::eventFilter(watched, event);
}

}  // namespace zenvik
