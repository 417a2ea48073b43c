#pragma once
// The blocking GET of the delivery loop, over libcurl: HTTP/1.0, straight to
// the server whatever proxy the environment names, never from a cache, with
// the browser profile's cookies (unless a request asks for none).

#include "platform/http_client.h"

#include <chrono>

namespace zenvik {

// A request that has not connected after `connect`, or not finished after
// `total` (redirects included), fails rather than freezing the window for good.
struct CurlLimits {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds total{30000};
};

class CurlHttpClient : public HttpClient {
public:
    // cookies may be null: requests then carry no cookies and keep none.
    explicit CurlHttpClient(CookieJar* cookies, CurlLimits limits = CurlLimits{});
    HttpResult get(const HttpRequest& request) override;

    // Redirects followed at most, as a browser gives up on a loop.
    static constexpr int kMaxRedirects = 10;
    // A larger body is no page of the shop's: the request fails.
    static constexpr std::size_t kMaxBodyBytes = 16u << 20;

private:
    CookieJar* cookies_;
    CurlLimits limits_;
};

}  // namespace zenvik
