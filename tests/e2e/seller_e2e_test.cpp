// The whole program as a seller runs it: MainWindow with its real timers, the
// real browser pressing consign buttons and libcurl sharing the browser's
// cookies, against a fake shop and a fake delivery server on 127.0.0.1.
#include "app_fixture.h"

#include "app/server_address_file.h"
#include "cards/card_window.h"
#include "curl/curl_http_client.h"
#include "fake_delivery_server.h"
#include "fake_shop.h"
#include "fake_smtp_server.h"
#include "fake_webhook_server.h"
#include "fault_server.h"
#include "history/history_window.h"
#include "notify/notice_settings.h"
#include "qt/qt_timer.h"
#include "qt/responsive_http_client.h"
#include "store/store_paths.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <map>

namespace zenvik::test {
namespace {

// Generous: the browser engine starts slowly on a busy machine.
constexpr int kWaitMs = 60000;

const Text kProduct = text::narrow("王者荣耀点券100");

struct StoredCard {
    Text number;
    Text password;
    Text time;
};

class SellerE2e : public AppFixture {
protected:
    SellerE2e() {
        settings.shopHost = shop.host();
        timerFactory = &timers;
        httpClient = &curl;
    }
    // The window goes before the servers and services it uses.
    ~SellerE2e() override { stop(); }

    void stockCards(const std::vector<StoredCard>& cards) {
        makeCatalogue({kProduct});
        RecordDatabase earlier;
        ASSERT_TRUE(earlier.openStore(stockStorePath(dir.base(), kProduct)));
        for (const StoredCard& card : cards) ASSERT_TRUE(earlier.addRecord({card.number, card.password, card.time}));
    }

    std::vector<StoredCard> storedCards(const Text& path) {
        RecordDatabase reader;
        std::vector<StoredCard> cards;
        if (!reader.openStore(path)) return cards;
        reader.goFirst();
        for (std::size_t left = reader.recordCount(); left > 0; --left) {
            cards.push_back({reader.readField(1), reader.readField(2), reader.readField(3)});
            reader.skipRecord();
        }
        return cards;
    }

    void click(const char* name) { QTest::mouseClick(control<QAbstractButton>(name), Qt::LeftButton); }

    // "修改" unlocks the edit, the address is typed, "保存" stores it.
    void saveServerAddress() {
        click("按钮4");
        QTest::keyClicks(control<QLineEdit>("编辑框3"), QString::fromStdString(delivery.address()));
        click("按钮4");
    }

    // AutoDeliveryCheck ticked, a period typed, MonitorSwitchButton pressed.
    // "0.1" (a one-second period) keeps the tests short: the seller could
    // paste it, as a paste passes the edit's typing rule, and it stays as
    // long as the focus does not leave the edit.
    void switchMonitoringOn() {
        auto* check = control<QCheckBox>("选择框1");
        if (!check->isChecked()) click("选择框1");
        ASSERT_TRUE(check->isChecked());
        control<QLineEdit>("编辑框1")->setText(QStringLiteral("0.1"));
        click("按钮1");
    }

    QString tradeStatus() { return control<QLabel>("标签4")->text(); }

    std::size_t shopRequests(const std::string& prefix) const {
        const auto requests = shop.requests();
        return std::count_if(requests.begin(), requests.end(),
                             [&](const RecordedRequest& request) { return request.target.starts_with(prefix); });
    }
    std::size_t polls() const { return shopRequests("/user/order_list_new.htm"); }
    // Loads of the order's consign page before the shop first took a press
    // of it: a page still loading is kept, so one. (A page already pressed
    // is loaded afresh when the order is listed again, which a busy shop
    // may still do after the press.)
    std::size_t consignPageLoadsBeforePress(const std::string& consignId) const {
        std::size_t loads = 0;
        for (const RecordedRequest& request : shop.requests()) {
            if (request.target == "/consign_done?order_id=" + consignId) break;
            loads += request.target.starts_with("/user/consign.htm?order_id=" + consignId);
        }
        return loads;
    }
    std::size_t consignPageLoads(const std::string& consignId) const {
        return shopRequests("/user/consign.htm?order_id=" + consignId);
    }
    std::optional<std::chrono::steady_clock::time_point> consignedAt(const std::string& consignId) const {
        for (const RecordedRequest& request : shop.requests())
            if (request.target == "/consign_done?order_id=" + consignId) return request.at;
        return std::nullopt;
    }

    bool consigned(const std::vector<std::string>& ids) const { return shop.consignedOrderIds() == ids; }
    // Polling goes on: two more polls of the order list after this moment.
    bool pollsAgain() {
        const std::size_t before = polls();
        return QTest::qWaitFor([&] { return polls() >= before + 2; }, kWaitMs);
    }

    FakeShop shop;
    FakeDeliveryServer delivery;
    QtTimerFactory timers;
    ResponsiveHttpClient curl{&sharedCookieJar(), [](CookieJar* jar) { return std::make_unique<CurlHttpClient>(jar); }};
};

// The shop's page holds the orders' markers and nothing else. Three orders
// are delivered and consigned one at a time, with a restart of the program
// between the second and the third.
TEST_F(SellerE2e, ThreeOrdersFromAMarkersOnlyShopAcrossARestart) {
    stockCards({{"c1", "p&1=", ""}, {"c2", "p2", ""}, {"c3", "p3", ""}, {"c4", "p4", ""}});
    shop.setPageShape(PageShape::MarkersOnly);
    shop.setOrders({{"51", kProduct, text::narrow("tb买家"), "61"}, {"52", kProduct, "b", "62"}});
    start();
    saveServerAddress();
    EXPECT_EQ(fileBytes("server.ini"), delivery.address());
    switchMonitoringOn();
    EXPECT_EQ(service->monitorTimer().period(), 1000);

    ASSERT_TRUE(QTest::qWaitFor([&] { return consigned({"61", "62"}); }, kWaitMs));
    EXPECT_TRUE(shop.orders().empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return tradeStatus() == QStringLiteral("当前没有交易"); }, kWaitMs));
    EXPECT_TRUE(pollsAgain());
    EXPECT_EQ(service->monitorTimer().period(), 1000);

    // Every byte of the four values is percent-encoded; the buyer's nick
    // goes as its code page 936 bytes.
    auto requests = delivery.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/fh.php?name=%74%62%C2%F2%BC%D2&ddh=%35%31&card=%63%31&key=%70%26%31%3D");
    EXPECT_EQ(requests[1].target, "/fh.php?name=%62&ddh=%35%32&card=%63%32&key=%70%32");
    // One order at a time: the second card left only after the first order
    // was consigned.
    const auto firstConsigned = consignedAt("61");
    ASSERT_TRUE(firstConsigned);
    EXPECT_LT(*firstConsigned, requests[1].at);
    EXPECT_EQ(consignPageLoads("61"), 1u);
    EXPECT_EQ(consignPageLoads("62"), 1u);

    // A restart on the same directory, then a new order.
    start();
    shop.addOrder({"53", kProduct, "c", "63"});
    switchMonitoringOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return consigned({"61", "62", "63"}); }, kWaitMs));
    requests = delivery.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].target, "/fh.php?name=%63&ddh=%35%33&card=%63%33&key=%70%33");
    EXPECT_EQ(consignPageLoads("63"), 1u);
    EXPECT_TRUE(dialogs.messages.empty());

    stop();
    const auto sold = storedCards(discardStorePath(dir.base(), kProduct));
    ASSERT_EQ(sold.size(), 3u);
    EXPECT_EQ(sold[0].number, "c1");
    EXPECT_EQ(sold[0].password, "p&1=");
    EXPECT_EQ(sold[1].number, "c2");
    EXPECT_EQ(sold[2].number, "c3");
    for (const StoredCard& card : sold) EXPECT_NE(card.time.find(text::narrow("日")), Text::npos) << card.time;
    const auto stock = storedCards(stockStorePath(dir.base(), kProduct));
    ASSERT_EQ(stock.size(), 1u);
    EXPECT_EQ(stock[0].number, "c4");
}

// An order for three cards and one of two products (two cards and one),
// from a markers-only page: every card in its own request with the
// order's name and ddh, each order consigned once, after its last card.
TEST_F(SellerE2e, OrdersForSeveralCardsGetEveryCardBeforeTheyAreConsigned) {
    const Text second = text::narrow("点卡30元");
    makeCatalogue({kProduct, second});
    {
        RecordDatabase earlier;
        for (const auto& [product, numbers] :
             {std::pair{kProduct, std::vector<Text>{"c1", "c2", "c3", "c4", "c5", "c6"}},
              std::pair{second, std::vector<Text>{"d1", "d2"}}}) {
            ASSERT_TRUE(earlier.openStore(stockStorePath(dir.base(), product)));
            for (const Text& number : numbers) ASSERT_TRUE(earlier.addRecord({number, "p" + number, ""}));
        }
    }
    shop.setOrders({{"81", kProduct, "a", "181", "3"}, {"82", kProduct, "b", "182", "2", {{second, "1"}}}});
    writeServerAddress(dir.base(), delivery.address());
    start();
    switchMonitoringOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return consigned({"181", "182"}); }, kWaitMs));

    const auto requests = delivery.requests();
    ASSERT_EQ(requests.size(), 6u);
    const std::string cards[] = {"%63%31", "%63%32", "%63%33", "%63%34", "%63%35", "%64%31"};
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_NE(requests[k].target.find(k < 3 ? "?name=%61&ddh=%38%31&" : "?name=%62&ddh=%38%32&"), std::string::npos)
            << requests[k].target;
        EXPECT_NE(requests[k].target.find("&card=" + cards[k] + "&"), std::string::npos) << requests[k].target;
    }
    // Each order's page was pressed only after its last card was accepted.
    EXPECT_LT(requests[2].at, *consignedAt("181"));
    EXPECT_LT(requests[5].at, *consignedAt("182"));
    EXPECT_EQ(consignPageLoadsBeforePress("181"), 1u);
    EXPECT_EQ(consignPageLoadsBeforePress("182"), 1u);
    stop();
    EXPECT_EQ(storedCards(stockStorePath(dir.base(), kProduct)).size(), 1u);
    EXPECT_EQ(storedCards(stockStorePath(dir.base(), second)).size(), 1u);
    EXPECT_EQ(storedCards(discardStorePath(dir.base(), kProduct)).size(), 5u);
}

// Orders waiting together at the shortest period a seller can type (ten
// seconds): the first is polled as soon as delivery is switched on, and
// each one after it as soon as the consign cycle before it ends, never a
// whole period later.
TEST_F(SellerE2e, ARushIsServedOneConsignCycleApart) {
    stockCards({{"c1", "p1", ""}, {"c2", "p2", ""}, {"c3", "p3", ""}, {"c4", "p4", ""}});
    shop.setOrders({{"91", kProduct, "a", "191"}, {"92", kProduct, "b", "192"}, {"93", kProduct, "c", "193"}});
    writeServerAddress(dir.base(), delivery.address());
    start();
    click("选择框1");
    control<QLineEdit>("编辑框1")->setText(QStringLiteral("1"));
    click("按钮1");
    ASSERT_EQ(service->monitorTimer().period(), 10000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return consigned({"191", "192", "193"}); }, kWaitMs));

    // The poll that served each order after the first came right after the
    // cycle before it, far sooner than the period.
    const auto requests = delivery.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (std::size_t k = 1; k < requests.size(); ++k) {
        const auto before = consignedAt(std::to_string(190 + k));
        ASSERT_TRUE(before);
        EXPECT_LT(requests[k].at - *before, std::chrono::seconds(8)) << "order " << k + 1;
    }
}

// Order 52 waits while the delivery server refuses it; then order 51 is
// listed above it and the server takes cards again. The consign pages take
// their time to load: each is loaded once its order's card was accepted,
// kept while it loads, and pressed only once loaded, so no press ever
// reaches an order whose card the server has not accepted.
class SlowConsignPages : public SellerE2e, public ::testing::WithParamInterface<int> {};

TEST_P(SlowConsignPages, OnlyTheOrderWhoseCardWasAcceptedIsPressed) {
    stockCards({{"c1", "p1", ""}, {"c2", "p2", ""}, {"c3", "p3", ""}});
    for (const char* id : {"61", "62"}) shop.setConsignPageDelay(id, std::chrono::milliseconds(GetParam()));
    delivery.setStatus(503);
    shop.setOrders({{"52", kProduct, "b", "62"}});
    writeServerAddress(dir.base(), delivery.address());
    start();
    switchMonitoringOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivery.requests().size() >= 2; }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tradeStatus().contains(QStringLiteral("HTTP 503")); }, kWaitMs));
    EXPECT_EQ(consignPageLoads("62"), 0u);

    delivery.setStatus(200);
    shop.setOrders({{"51", kProduct, "a", "61"}, {"52", kProduct, "b", "62"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return consigned({"61", "62"}); }, kWaitMs));

    // When the server first accepted each order's card.
    std::map<std::string, std::chrono::steady_clock::time_point> accepted;
    for (const RecordedRequest& request : delivery.requests()) {
        const std::string order = request.target.substr(request.target.find("&ddh=") + 5, 6);
        if (request.status == 200 && !accepted.contains(order)) accepted[order] = request.at;
        // 52 got the same card every time: c1, reserved at its first try.
        if (order == "%35%32") {
            EXPECT_NE(request.target.find("&card=%63%31&"), std::string::npos);
        }
    }
    for (const RecordedRequest& request : shop.requests()) {
        if (!request.target.starts_with("/consign_done?")) continue;
        const std::string order = request.target.ends_with("61") ? "%35%31" : "%35%32";
        ASSERT_TRUE(accepted.contains(order)) << request.target;
        EXPECT_LT(accepted[order], request.at) << request.target;
    }
    // A page that is still loading is kept, never loaded again.
    EXPECT_EQ(consignPageLoadsBeforePress("61"), 1u);
    EXPECT_EQ(consignPageLoadsBeforePress("62"), 1u);
}

INSTANTIATE_TEST_SUITE_P(LoadTimes, SlowConsignPages, ::testing::Values(200, 1000, 3000, 6000),
                         [](const auto& test) { return std::to_string(test.param) + "ms"; });

// Cards "c1", "p1" … enough that no delivery leaves the stock low.
std::vector<StoredCard> numberedCards(int count) {
    std::vector<StoredCard> cards;
    for (int k = 1; k <= count; ++k) cards.push_back({"c" + std::to_string(k), "p" + std::to_string(k), ""});
    return cards;
}

// Remote notices as the seller sets them in notice.ini: the group bot's
// webhook and a mail server, both on 127.0.0.1.
NoticeSettings noticesTo(const FakeWebhookServer& bot, const FakeSmtpServer& mail) {
    NoticeSettings settings;
    settings.webhookOn = true;
    settings.webhookAddress = bot.address();
    settings.mailOn = true;
    settings.mailServer = "127.0.0.1";
    settings.mailPort = mail.port();
    settings.mailSecurity = MailSecurity::Plain;
    settings.mailUser = "shop@example.com";
    settings.mailPassword = "secret";
    settings.mailTo = "phone@example.com";
    return settings;
}

// The shop signs the seller out in the middle of a run: poll after poll
// finds the sign-in page, and each channel gets one notice of it.
TEST_F(SellerE2e, ASignOutDuringARunReachesEachChannelOnce) {
    FakeWebhookServer bot;
    FakeSmtpServer mail;
    ASSERT_TRUE(saveNoticeSettings(noticeSettingsPath(dir.path()), noticesTo(bot, mail)));
    stockCards(numberedCards(7));
    shop.setOrders({{"51", kProduct, "a", "61"}});
    writeServerAddress(dir.base(), delivery.address());
    start();
    switchMonitoringOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return consigned({"61"}); }, kWaitMs));
    // A delivery is no notice unless the seller asked for one of each.
    EXPECT_TRUE(bot.bodies().empty());

    shop.requireCookie("sid=s1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bot.bodies().empty() && !mail.mails().empty(); }, kWaitMs));
    ASSERT_TRUE(pollsAgain());
    ASSERT_TRUE(pollsAgain());
    ASSERT_EQ(bot.bodies().size(), 1u);
    EXPECT_EQ(bot.bodies()[0].find(R"({"msgtype":"text","text":{"content":"Zenvik：需要重新登录\n)"), 0u)
        << bot.bodies()[0];
    ASSERT_EQ(mail.mails().size(), 1u);
    EXPECT_EQ(mailSubject(mail.mails()[0].data), "Zenvik：需要重新登录");
    EXPECT_NE(mailText(mail.mails()[0].data).find("重新登录"), std::string::npos);
    EXPECT_EQ(mail.mails()[0].recipients, std::vector<std::string>{"phone@example.com"});
    stop();
}

// A webhook that never answers while orders arrive, each delivery noticed:
// every order is delivered and consigned all the same, and the program
// still ends at once.
TEST_F(SellerE2e, AWebhookThatHangsNeverHoldsUpADelivery) {
    FakeWebhookServer bot;
    FakeSmtpServer mail;
    bot.hang(true);
    NoticeSettings notices = noticesTo(bot, mail);
    notices.mailOn = false;
    notices.everyDelivery = true;
    ASSERT_TRUE(saveNoticeSettings(noticeSettingsPath(dir.path()), notices));
    stockCards(numberedCards(9));
    shop.setOrders({{"51", kProduct, "a", "61"}, {"52", kProduct, "b", "62"}, {"53", kProduct, "c", "63"}});
    writeServerAddress(dir.base(), delivery.address());
    start();
    switchMonitoringOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return consigned({"61", "62", "63"}); }, kWaitMs));
    // The first notice is still held by the bot.
    EXPECT_EQ(bot.bodies().size(), 1u);
    EXPECT_NE(bot.bodies()[0].find("已发货"), std::string::npos) << bot.bodies()[0];
    stop();
}

// A page that lists one order number twice: the card goes to the first
// listing, and the second one, another buyer's, is never consigned.
TEST_F(SellerE2e, ARepeatedOrderNumberIsConsignedOnlyWhereItsCardWent) {
    stockCards({{"c1", "p1", ""}, {"c2", "p2", ""}});
    shop.setOrders({{"71", kProduct, "a", "81"}, {"71", kProduct, "b", "82"}});
    writeServerAddress(dir.base(), delivery.address());
    start();
    switchMonitoringOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return consigned({"81"}); }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tradeStatus() == QStringLiteral("订单与发货记录不符，请手动处理该订单"); },
                                kWaitMs));
    EXPECT_TRUE(pollsAgain());
    EXPECT_EQ(delivery.requests().size(), 1u);
    EXPECT_EQ(consignPageLoads("82"), 0u);
    EXPECT_EQ(shop.consignedOrderIds(), std::vector<std::string>{"81"});
}

// The button appears only after the cycle's first presses have found
// nothing; a later press of the same cycle consigns the order, so its page is
// loaded once and no second cycle is needed.
TEST_F(SellerE2e, ButtonThatAppearsLateIsPressedByALaterTick) {
    stockCards({{"c1", "p1", ""}, {"c2", "p2", ""}});
    shop.setOrders({{"51", kProduct, "a", "61"}});
    shop.setConsignButton("61", ConsignButton::Late);
    writeServerAddress(dir.base(), delivery.address());
    start();
    switchMonitoringOn();

    ASSERT_TRUE(QTest::qWaitFor([&] { return consigned({"61"}); }, kWaitMs));
    EXPECT_EQ(consignPageLoads("61"), 1u);
    EXPECT_EQ(delivery.requests().size(), 1u);
    EXPECT_TRUE(pollsAgain());
}

// The order stays listed: every later poll gives it another consign cycle,
// on its page loaded afresh, never another card; after three cycles the
// status says so.
TEST_F(SellerE2e, ConsignPageWithoutButtonGetsNoSecondCard) {
    stockCards({{"c1", "p1", ""}, {"c2", "p2", ""}, {"c3", "p3", ""}});
    shop.setOrders({{"51", kProduct, "a", "61"}});
    shop.setConsignButton("61", ConsignButton::Missing);
    writeServerAddress(dir.base(), delivery.address());
    start();
    switchMonitoringOn();

    ASSERT_TRUE(QTest::qWaitFor([&] { return tradeStatus() == QStringLiteral("订单多次发货仍未确认，请到淘宝检查"); },
                                kWaitMs));
    EXPECT_TRUE(pollsAgain());
    EXPECT_GE(consignPageLoads("61"), 2u);
    EXPECT_EQ(delivery.requests().size(), 1u);
    EXPECT_TRUE(shop.consignedOrderIds().empty());
    EXPECT_EQ(shop.orders().size(), 1u);
    EXPECT_TRUE(dialogs.messages.empty());

    stop();
    EXPECT_EQ(storedCards(stockStorePath(dir.base(), kProduct)).size(), 2u);
    EXPECT_EQ(storedCards(discardStorePath(dir.base(), kProduct)).size(), 1u);
}

// CardWindow runs a modal loop of its own; MainWindow's timers tick in it.
TEST_F(SellerE2e, DeliveryRunsWhileCardWindowIsOpen) {
    stockCards({{"c1", "p1", ""}});
    writeServerAddress(dir.base(), delivery.address());
    start();
    switchMonitoringOn();
    control<QTabWidget>("选择夹1")->setCurrentIndex(2);

    // Watches for CardWindow from inside its modal loop: while it is open an
    // order arrives, and the window is closed once the order is consigned.
    bool deliveredInside = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* cardWindow = qobject_cast<CardWindow*>(QApplication::activeModalWidget());
        if (!cardWindow) return;
        watch.stop();
        shop.setOrders({{"51", kProduct, "a", "61"}});
        deliveredInside = QTest::qWaitFor([&] { return consigned({"61"}); }, kWaitMs);
        cardWindow->close();
    });
    watch.start(50);
    click("按钮3");  // returns when CardWindow is closed
    watch.stop();

    EXPECT_TRUE(deliveredInside);
    EXPECT_EQ(delivery.requests().size(), 1u);
    EXPECT_TRUE(pollsAgain());
}

// The delivery history is not modal: deliveries go on while it is open, and
// "刷新" shows each card's road as far as it went.
TEST_F(SellerE2e, DeliveryRunsWhileTheHistoryIsOpen) {
    stockCards({{"c1", "p1", ""}});
    writeServerAddress(dir.base(), delivery.address());
    start();
    switchMonitoringOn();
    control<QTabWidget>("选择夹1")->setCurrentIndex(2);
    click("按钮5");
    HistoryWindow* history = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<HistoryWindow*>(top); found && found->isVisible()) history = found;
    }
    ASSERT_NE(history, nullptr);
    auto* table = history->findChild<QTableView*>(QStringLiteral("HistoryTable"));
    EXPECT_EQ(table->model()->rowCount(), 0);

    shop.setOrders({{"51", kProduct, "a", "61"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return consigned({"61"}); }, kWaitMs));
    // The shop's list is empty now, which proves nothing about where the
    // order went: it shows as delivered.
    auto* refresh = history->findChild<QPushButton*>(QStringLiteral("RefreshButton"));
    const auto shownState = [&] {
        return table->model()->rowCount() == 1 ? table->model()->index(0, HistoryModel::StateColumn).data().toString()
                                               : QString();
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QTest::mouseClick(refresh, Qt::LeftButton);
            return shownState() == QStringLiteral("已发货");
        },
        kWaitMs))
        << shownState().toStdString();
    EXPECT_EQ(table->model()->index(0, HistoryModel::OrderColumn).data().toString(), QStringLiteral("51"));
    EXPECT_EQ(table->model()->index(0, HistoryModel::CardColumn).data().toString(), QStringLiteral("c1"));
    EXPECT_EQ(delivery.requests().size(), 1u);
    EXPECT_TRUE(history->isVisible());
}

// A shop that takes the poll and does not answer: the window goes on
// painting and the tray icon goes on serving while the poll waits.
class HangingShopE2e : public SellerE2e {
protected:
    HangingShopE2e() {
        settings.shopHost = "127.0.0.1:" + std::to_string(hanging.port());
        httpClient = &patient;
    }
    ~HangingShopE2e() override { stop(); }

    FaultServer hanging{FaultServer::Fault::HangAfterRequest};
    // The wait is cut at 2 s here (the program's is 30 s).
    ResponsiveHttpClient patient{&sharedCookieJar(), [](CookieJar* jar) {
                                     return std::make_unique<CurlHttpClient>(
                                         jar,
                                         CurlLimits{std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)});
                                 }};
};

TEST_F(HangingShopE2e, TheWindowRepaintsWhileThePollWaits) {
    start();
    QWidget* status = control<QLabel>("标签4");
    int paints = 0;
    struct PaintCounter : QObject {
        explicit PaintCounter(int& count) : count_(count) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++count_;
            return false;
        }
        int& count_;
    } counter(paints);
    status->installEventFilter(&counter);

    // Asked while the poll waits: does the label paint when it must?
    std::vector<int> paintsDuringThePoll;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const auto heads = hanging.heads();
        const bool polling = std::any_of(heads.begin(), heads.end(), [](const std::string& head) {
            return head.find("MSIE 6.0") != std::string::npos;
        });
        if (!polling || tradeStatus() != QStringLiteral("当前没有交易")) return;
        paintsDuringThePoll.push_back(paints);
        status->update();
    });
    sampler.start(100);
    switchMonitoringOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tradeStatus() == QStringLiteral("无法连接淘宝，请检查网络"); }, kWaitMs));
    sampler.stop();
    ASSERT_GE(paintsDuringThePoll.size(), 5u);
    EXPECT_GT(paintsDuringThePoll.back(), paintsDuringThePoll.front());
}

}  // namespace
}  // namespace zenvik::test
