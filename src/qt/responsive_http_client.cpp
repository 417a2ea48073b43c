/*
 * Runs each request on a new worker thread while the calling thread waits in a local event loop,
 * passing the browser's cookies to the worker through a memory jar and back afterwards.
 */
#include "qt/responsive_http_client.h"

#include "platform/timer.h"
#include "qt/input_hold.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <thread>

namespace zenvik {

ResponsiveHttpClient::ResponsiveHttpClient(CookieJar* browserCookies, const ClientMaker& makeClient)
    : browserCookies_(browserCookies),
      relay_(std::make_unique<MemoryCookieJar>()),
      worker_(makeClient(browserCookies ? relay_.get() : nullptr)) {}

ResponsiveHttpClient::~ResponsiveHttpClient() = default;

HttpResult ResponsiveHttpClient::get(const HttpRequest& request) {
    TickHold ticks;
    InputHold input;
    *relay_ = MemoryCookieJar{};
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
        // The quit is queued, so it reaches the loop even when the worker finishes between the
        // done check and exec; exec then ends on it.
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The loop ends when the worker is done, or earlier when the program
    // quits (which ends every event loop): then the request is ended.
    if (!done) wait.exec();
    if (!done) cancel.cancel();
    // The thread is joined in every case, because it refers to this call's locals.
    worker.join();

    if (browserCookies_) {
        if (!relay_->stored.empty()) browserCookies_->storeCookieLines(relay_->stored);
        if (!relay_->removed.empty()) browserCookies_->removeCookieLines(relay_->removed);
    }
    return result;
}

}  // namespace zenvik
