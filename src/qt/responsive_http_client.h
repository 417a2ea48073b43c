#pragma once
// An HTTP client that keeps the window alive: each request runs on a worker
// thread while the user-interface thread waits in a local event loop that
// goes on painting the windows and serving the tray icon. Meanwhile, as
// while the page bridge waits, no tick of the program's timers runs (they
// are held and run right after) and the seller's input to the windows is
// held until the request is over; one request at a time. When the program
// quits during a wait, the request is ended at once.
//
// The browser's cookies live on the user-interface thread: the worker's
// client gets a copy, and what the response did to them is handed to the
// browser's jar on the user-interface thread afterwards.

#include "platform/http_client.h"

#include <functional>
#include <memory>

namespace zenvik {

class ResponsiveHttpClient : public HttpClient {
public:
    // makeClient builds the client that runs on the worker thread, over the
    // cookie jar it is given.
    using ClientMaker = std::function<std::unique_ptr<HttpClient>(CookieJar* cookies)>;
    ResponsiveHttpClient(CookieJar* browserCookies, const ClientMaker& makeClient);
    ~ResponsiveHttpClient() override;

    HttpResult get(const HttpRequest& request) override;

private:
    CookieJar* browserCookies_;
    // The worker's view of the browser's cookies: a copy taken before the
    // request, and the changes the response made, kept for the
    // user-interface thread.
    std::unique_ptr<MemoryCookieJar> relay_;
    std::unique_ptr<HttpClient> worker_;
};

}  // namespace zenvik
