#include "qt/responsive_http_client.h"

#include "platform/timer.h"
#include "qt/input_hold.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <thread>

namespace zenvik {

// The worker's view of the browser's cookies: a copy taken before the
// request, and the changes the response made, kept for the
// user-interface thread.
class ResponsiveHttpClient::RelayJar : public CookieJar {
public:
    std::vector<std::string> cookieLines() const override { return lines; }
    void storeCookieLines(const std::vector<std::string>& received) override {
        stored.insert(stored.end(), received.begin(), received.end());
    }
    void removeCookieLines(const std::vector<std::string>& deleted) override {
        removed.insert(removed.end(), deleted.begin(), deleted.end());
    }

    std::vector<std::string> lines;
    std::vector<std::string> stored;
    std::vector<std::string> removed;
};

ResponsiveHttpClient::ResponsiveHttpClient(CookieJar* browserCookies, const ClientMaker& makeClient)
    : browserCookies_(browserCookies), relay_(std::make_unique<RelayJar>()),
      worker_(makeClient(browserCookies ? relay_.get() : nullptr)) {}

ResponsiveHttpClient::~ResponsiveHttpClient() = default;

HttpResult ResponsiveHttpClient::get(const HttpRequest& request) {
    TickHold ticks;
    InputHold input;
    *relay_ = RelayJar{};
    if (browserCookies_ && request.browserCookies) relay_->lines = browserCookies_->cookieLines();

    HttpCancel cancel;
    HttpRequest sent = request;
    sent.cancel = &cancel;
    HttpResult result;
    std::atomic<bool> done{false};
    QEventLoop wait;
    std::thread worker([&] {
        result = worker_->get(sent);
        done = true;
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The loop ends when the worker is done, or earlier when the program
    // quits (which ends every event loop): then the request is ended.
    if (!done) wait.exec();
    if (!done) cancel.cancel();
    worker.join();

    if (browserCookies_) {
        if (!relay_->stored.empty()) browserCookies_->storeCookieLines(relay_->stored);
        if (!relay_->removed.empty()) browserCookies_->removeCookieLines(relay_->removed);
    }
    return result;
}

} // namespace zenvik
