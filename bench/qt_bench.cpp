// How long the window goes without its event loop during a delivering tick
// whose shop and delivery server each answer after 5 s: the longest gap
// between two turns of the user-interface thread's event loop, measured by
// a timer that asks for a turn every millisecond. First argument 0: the
// program's client, which waits on a worker thread; 1: libcurl called on the
// user-interface thread, as the program did before. Second argument 0: the
// program directory on tmpfs (/dev/shm), where SQLite's syncs cost next to
// nothing; 1: on the disk of the build directory, syncs and all. Third
// argument 1: each delivery's notice also goes to a group bot's webhook that
// never answers, as the program's remote notices send it.
#include "curl/curl_http_client.h"
#include "delivery/delivery_service.h"
#include "fake_delivery_server.h"
#include "fake_shop.h"
#include "fake_webhook_server.h"
#include "manual_clock.h"
#include "notify/remote_notices.h"
#include "qt/qt_timer.h"
#include "qt/responsive_http_client.h"
#include "store/card_store.h"
#include "store/catalogue.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <filesystem>

namespace zenvik {
namespace {

// The delivery's notices, each also posted to the remote notices as the
// window posts them; nothing shown, nothing pressed.
class PostingView : public DeliveryView, public ConsignPages {
public:
    explicit PostingView(RemoteNotices& notices) : notices_(notices) {}
    void showTradeStatus(TradeStatus, int) override {}
    void tell(DeliveryNotice) override {}
    void notify(const TrayNotice&) override { notices_.post(NoticeWeight::Other, "delivered", "a card went out"); }
    void load(std::int64_t, const Text&) override {}
    bool press(std::int64_t) override { return false; }

private:
    RemoteNotices& notices_;
};

void BM_LongestEventLoopGapDuringASlowDelivery(benchmark::State& state) {
    using namespace std::chrono_literals;
    test::TempDir dir(state.range(1) == 0 ? std::filesystem::path("/dev/shm") : std::filesystem::current_path());
    test::FakeShop shop;
    test::FakeDeliveryServer server;
    shop.setOrderListDelay(5s);
    server.setDelay(5s);
    const Text product = text::narrow("Q币10元");
    ProgramSettings settings{dir.base(), shop.host(), "g,abcdefghijklmnopqrstu0w1381232000000", ""};
    std::filesystem::create_directories(dir.path() / "sp");
    RecordDatabase db;
    Catalogue catalogue(db, dir.base());
    if (!catalogue.create() || !catalogue.open() || catalogue.add(product).outcome != AddOutcome::Added) {
        state.SkipWithError("no catalogue");
        return;
    }
    CardStore stores(db, dir.base(), product);
    std::vector<Card> cards;
    for (int i = 0; i < 10; ++i) cards.push_back({"CARD" + std::to_string(i), "PW", {}});
    stores.addToStock(cards, "t");

    CurlHttpClient blocking(nullptr);
    ResponsiveHttpClient responsive(nullptr, [](CookieJar*) { return std::make_unique<CurlHttpClient>(nullptr); });
    HttpClient& http = state.range(0) == 0 ? static_cast<HttpClient&>(responsive) : blocking;
    ManualClock clock;  // the tick is run by hand below
    // The delivery without a window: it shows nothing and presses nothing.
    DeliveryService delivery(settings, db, http, clock);
    delivery.setServerAddressText(server.address("/fh.php"));
    test::FakeWebhookServer bot;
    bot.hang(true);
    NoticeSettings noticeSettings;
    noticeSettings.webhookOn = state.range(2) == 1;
    noticeSettings.webhookAddress = bot.address();
    noticeSettings.everyDelivery = true;
    RemoteNotices notices(noticeSettings, [](int) { return std::pair<std::string, std::string>{"held back", ""}; });
    PostingView view(notices);
    delivery.attach(&view, &view);
    DeliveryLoop& loop = delivery.loop();
    Timer* consign = &delivery.consignTimer();

    long order = 0;
    double longest = 0;
    for (auto _ : state) {
        ++order;
        shop.setOrders({{std::to_string(order), product, "nick", std::to_string(order)}});
        QElapsedTimer sinceLastTurn;
        qint64 gap = 0;
        QTimer turns;
        turns.setTimerType(Qt::PreciseTimer);
        QObject::connect(&turns, &QTimer::timeout, [&] { gap = std::max(gap, sinceLastTurn.restart()); });
        QTimer::singleShot(0, [&] { loop.pollOrderList(); });
        sinceLastTurn.start();
        turns.start(1);
        while (server.requests().size() < static_cast<std::size_t>(order) || consign->period() == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            gap = std::max(gap, sinceLastTurn.restart());
        }
        turns.stop();
        longest = std::max(longest, static_cast<double>(gap));
        state.SetIterationTime(static_cast<double>(gap) / 1000.0);
        consign->setPeriod(0);
    }
    state.counters["longest_gap_ms"] = longest;
}
BENCHMARK(BM_LongestEventLoopGapDuringASlowDelivery)
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 0, 0})
    ->Args({0, 0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace zenvik
