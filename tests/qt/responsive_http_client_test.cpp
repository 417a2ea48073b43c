// The HTTP client that keeps the window alive: requests on a worker thread,
// the event loop running meanwhile, ticks and the seller's input held until
// the request is over, and a quit ending the request at once.

#include "qt/responsive_http_client.h"
#include "qt/qt_timer.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace zenvik {
namespace {

using namespace std::chrono_literals;

// A request that takes its time on the worker thread, or waits until it is
// cancelled; it touches the cookie jar it was made with, as libcurl's does.
class SlowClient : public HttpClient {
public:
    SlowClient(CookieJar* jar, std::chrono::milliseconds takes) : jar_(jar), takes_(takes) {}

    HttpResult get(const HttpRequest& request) override {
        thread = std::this_thread::get_id();
        if (jar_) {
            seenCookies = jar_->cookieLines();
            jar_->storeCookieLines({"set-by-the-response"});
            jar_->removeCookieLines({"deleted-by-the-response"});
        }
        const auto end = std::chrono::steady_clock::now() + takes_;
        while (std::chrono::steady_clock::now() < end) {
            if (request.cancel && request.cancel->cancelled()) {
                cancelled = true;
                HttpResult result;
                result.failure = HttpFailure::NoAnswer;
                return result;
            }
            std::this_thread::sleep_for(5ms);
        }
        HttpResult result;
        result.response = HttpResponse{200, "ok", request.url};
        return result;
    }

    std::thread::id thread;
    std::vector<std::string> seenCookies;
    std::atomic<bool> cancelled{false};

private:
    CookieJar* jar_;
    std::chrono::milliseconds takes_;
};

// The browser's jar: it records on which thread it was changed.
class BrowserJar : public CookieJar {
public:
    std::vector<std::string> cookieLines() const override { return {"kept-cookie"}; }
    void storeCookieLines(const std::vector<std::string>& lines) override {
        stored = lines;
        threads.push_back(std::this_thread::get_id());
    }
    void removeCookieLines(const std::vector<std::string>& lines) override {
        removed = lines;
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> stored;
    std::vector<std::string> removed;
    std::vector<std::thread::id> threads;
};

struct Client {
    explicit Client(std::chrono::milliseconds takes, CookieJar* browser = nullptr)
        : http(browser, [this, takes](CookieJar* jar) {
              auto made = std::make_unique<SlowClient>(jar, takes);
              slow = made.get();
              return made;
          }) {}
    SlowClient* slow = nullptr;
    ResponsiveHttpClient http;
};

TEST(ResponsiveHttpClient, TheEventLoopRunsWhileTheRequestWaits) {
    Client client(400ms);
    QTimer beat;
    int beats = 0;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++beats; });
    beat.start(20);
    const HttpResult result = client.http.get({"http://shop/"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "ok");
    EXPECT_NE(client.slow->thread, std::this_thread::get_id());
    EXPECT_GE(beats, 10);
}

// A request made by one timer's tick: the other timers' ticks that fall due
// meanwhile run after that tick, not inside it.
TEST(ResponsiveHttpClient, NoTickRunsInsideATickThatWaitsForARequest) {
    Client client(300ms);
    QtTimerFactory factory;
    auto monitor = factory.createTimer();
    auto consign = factory.createTimer();
    bool inPoll = false;
    int requests = 0;
    std::vector<bool> consignTicksDuringAPoll;
    monitor->setHandler([&] {
        if (requests++ > 0) return;
        inPoll = true;
        client.http.get({"http://shop/"});
        inPoll = false;
    });
    consign->setHandler([&] { consignTicksDuringAPoll.push_back(inPoll); });
    monitor->setPeriod(10);
    consign->setPeriod(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return consignTicksDuringAPoll.size() >= 2; }, 5000));
    monitor->setPeriod(0);
    consign->setPeriod(0);
    EXPECT_EQ(std::count(consignTicksDuringAPoll.begin(), consignTicksDuringAPoll.end(), true), 0);
    EXPECT_GE(requests, 2);  // the monitor's held tick ran too, after the first
}

TEST(ResponsiveHttpClient, TheSellersInputWaitsButMenusTakeIt) {
    Client client(300ms);
    QWidget window;
    window.setObjectName(QStringLiteral("MainWindow"));
    auto* edit = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(edit);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    edit->setFocus();
    QMenu menu;
    bool chosen = false;
    QAction* quit = menu.addAction(QStringLiteral("退出"), [&] { chosen = true; });
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    menu.setActiveAction(quit);

    QString textDuringTheRequest;
    bool chosenDuringTheRequest = false;
    QTimer::singleShot(50, [&] {
        QCoreApplication::postEvent(window.windowHandle(), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, {}, "a"));
        QCoreApplication::postEvent(menu.windowHandle(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, {}));
    });
    QTimer::singleShot(200, [&] {
        textDuringTheRequest = edit->text();
        chosenDuringTheRequest = chosen;
    });
    client.http.get({"http://shop/"});
    EXPECT_TRUE(chosenDuringTheRequest);
    EXPECT_EQ(textDuringTheRequest, QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit->text() == QStringLiteral("a"); }, 2000));
}

TEST(ResponsiveHttpClient, CookiesAreReadAndChangedOnTheWindowsThread) {
    BrowserJar browser;
    Client client(10ms, &browser);
    client.http.get({"http://shop/"});
    EXPECT_EQ(client.slow->seenCookies, std::vector<std::string>{"kept-cookie"});
    EXPECT_EQ(browser.stored, std::vector<std::string>{"set-by-the-response"});
    EXPECT_EQ(browser.removed, std::vector<std::string>{"deleted-by-the-response"});
    EXPECT_EQ(browser.threads, (std::vector<std::thread::id>{std::this_thread::get_id(), std::this_thread::get_id()}));

    // A request without the browser's cookies sees none.
    client.http.get({"http://delivery/", false});
    EXPECT_TRUE(client.slow->seenCookies.empty());
}

TEST(ResponsiveHttpClient, QuittingDuringTheWaitEndsTheRequestAtOnce) {
    Client client(60000ms);
    QTimer::singleShot(100, [] { QCoreApplication::exit(0); });
    const auto started = std::chrono::steady_clock::now();
    const HttpResult result = client.http.get({"http://hanging/"});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(result);
    EXPECT_TRUE(client.slow->cancelled);
    EXPECT_LT(took, 1000ms);
    // The application's exit ends every later wait too, until its event
    // loop has run again.
    const auto again = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.http.get({"http://hanging/"}));
    EXPECT_LT(std::chrono::steady_clock::now() - again, 500ms);
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

}  // namespace
}  // namespace zenvik
