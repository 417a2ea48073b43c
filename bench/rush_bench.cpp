// Orders served by the real program: MainWindow with its real timers, the
// real browser pressing each consign button and libcurl on a worker thread,
// against the fake shop and the fake delivery server on 127.0.0.1. The
// seller's "设置" switches delivery on at the shortest period a seller can
// type (1, ten seconds).
//
// BM_Rush/0: twenty orders are waiting when delivery is switched on; the
// time until the shop has consigned all of them, and each order's wait from
// its placement to its card reaching the delivery server.
// BM_Rush/1: ten orders arrive one at a time, 4 to 15 s apart, while
// delivery runs: each order's wait from its placement to its card.
#include "app/main_window.h"
#include "app/server_address_file.h"
#include "browser/browser_profile.h"
#include "browser/profile_cookie_jar.h"
#include "browser/qt_window_system.h"
#include "curl/curl_http_client.h"
#include "fake_delivery_server.h"
#include "fake_dialogs.h"
#include "fake_shop.h"
#include "page/page_automation.h"
#include "qt/qt_timer.h"
#include "qt/responsive_http_client.h"
#include "store/card_store.h"
#include "store/catalogue.h"
#include "store/store_paths.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>

namespace zenvik {
namespace {

using Clock = std::chrono::steady_clock;

const Text kProduct = text::narrow("王者荣耀点券100");

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::string query(const std::string& target, const std::string& key) {
    const std::size_t at = target.find(key + "=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size() + 1;
    std::string decoded;
    const std::string encoded = target.substr(start, target.find('&', start) - start);
    for (std::size_t i = 0; i + 2 < encoded.size() + 1; i += 3) {
        decoded += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
    }
    return decoded;
}

// A program directory with the product, enough cards and the server's
// address, as the seller leaves it before switching delivery on.
bool prepare(const test::TempDir& dir, const std::string& serverAddress, int cards) {
    RecordDatabase db;
    std::filesystem::create_directories(dir.path() / "sp");
    Catalogue catalogue(db, dir.base());
    if (!catalogue.create() || !catalogue.open() || catalogue.add(kProduct).outcome != AddOutcome::Added) return false;
    std::vector<Card> stock;
    for (int k = 0; k < cards; ++k)
        stock.push_back({"WZ100-" + std::to_string(1000 + k), "PW" + std::to_string(k), {}});
    return CardStore(db, dir.base(), kProduct).addToStock(stock, "t") == CardStoreOutcome::Done &&
           writeServerAddress(dir.base(), serverAddress);
}

void BM_Rush(benchmark::State& state) {
    const bool arriving = state.range(0) == 1;
    const int orderCount = arriving ? 10 : 20;
    test::TempDir dir;
    test::FakeShop shop;
    test::FakeDeliveryServer server;
    if (!prepare(dir, server.address("/fh.php"), orderCount + 5)) {
        state.SkipWithError("the program directory cannot be made");
        return;
    }
    ProgramSettings settings = defaultSettings(dir.base());
    settings.shopHost = shop.host();
    settings.homeUrl = "http://127.0.0.1:9/";  // nothing leaves the machine
    std::unique_ptr<QWebEngineProfile> profile = createBrowserProfile(dir.base());
    ProfileCookieJar cookies(profile.get(), cookieMirrorFile(dir.base()));
    ResponsiveHttpClient http(&cookies, [](CookieJar* jar) { return std::make_unique<CurlHttpClient>(jar); });
    QtTimerFactory timers;
    QtWindowSystem windows;
    page::PageAutomation automation{windows};
    automation.create();
    test::FakeDialogs dialogs;

    std::map<std::string, Clock::time_point> placed;  // order number → when the buyer placed it
    Clock::time_point switchedOn;
    {
        RecordDatabase db;
        DeliveryService service(settings, db, http, timers);
        MainWindow window(settings, {db, dialogs, timers, service, *profile, windows, automation});
        window.showCentred();
        // The browser engine takes a while to start; the seller is not that fast.
        QTest::qWait(3000);

        std::vector<test::ShopOrder> orders;
        for (int k = 0; k < orderCount; ++k) {
            const std::string n = std::to_string(k + 1);
            orders.push_back({"30210" + n, kProduct, text::narrow("买家") + n, "880" + n});
        }
        std::vector<std::unique_ptr<QTimer>> arrivals;
        for (auto _ : state) {
            switchedOn = Clock::now();
            if (arriving) {
                std::mt19937 random(2026);
                std::uniform_int_distribution<int> pause(4000, 15000);
                int at = 0;
                for (const test::ShopOrder& order : orders) {
                    at += pause(random);
                    auto timer = std::make_unique<QTimer>();
                    timer->setSingleShot(true);
                    QObject::connect(timer.get(), &QTimer::timeout, [&shop, &placed, order] {
                        placed[order.orderNumber] = Clock::now();
                        shop.addOrder(order);
                    });
                    timer->start(at);
                    arrivals.push_back(std::move(timer));
                }
            } else {
                for (const test::ShopOrder& order : orders) placed[order.orderNumber] = switchedOn;
                shop.setOrders(orders);
            }
            // The seller ticks "自动发货", types 1 (ten seconds) and presses "设置".
            QTest::mouseClick(window.findChild<QCheckBox*>(QStringLiteral("选择框1")), Qt::LeftButton);
            window.findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("1"));
            QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
            const bool done = QTest::qWaitFor(
                [&] { return shop.consignedOrderIds().size() == static_cast<std::size_t>(orderCount); }, 900000);
            state.SetIterationTime(secondsBetween(switchedOn, Clock::now()));
            if (!done) state.SkipWithError("not every order was consigned");
        }
        window.close();
    }
    automation.destroy();

    // Each order's wait: from its placement to its card at the server.
    std::vector<double> waits;
    for (const test::RecordedRequest& request : server.requests()) {
        const auto order = placed.find(query(request.target, "ddh"));
        if (order != placed.end()) waits.push_back(secondsBetween(order->second, request.at));
    }
    if (waits.size() != static_cast<std::size_t>(orderCount)) {
        state.SkipWithError("an order did not get exactly one card");
        return;
    }
    std::sort(waits.begin(), waits.end());
    double sum = 0;
    for (double wait : waits) sum += wait;
    state.counters["orders"] = orderCount;
    state.counters["wait_mean_s"] = sum / static_cast<double>(waits.size());
    state.counters["wait_median_s"] = waits[waits.size() / 2];
    state.counters["wait_max_s"] = waits.back();
    if (!arriving) {
        const std::vector<test::RecordedRequest> shopRequests = shop.requests();
        Clock::time_point lastConsigned = switchedOn;
        for (const test::RecordedRequest& request : shopRequests) {
            if (request.target.starts_with("/consign_done?")) lastConsigned = std::max(lastConsigned, request.at);
        }
        const double all = secondsBetween(switchedOn, lastConsigned);
        state.counters["all_consigned_s"] = all;
        state.counters["per_order_s"] = all / orderCount;
    }
}
BENCHMARK(BM_Rush)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zenvik
