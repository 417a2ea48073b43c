#pragma once
// A blocking HTTP GET, as the delivery loop needs it.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zenvik {

// Ends a request that runs on another thread: the request gives up at once
// and comes back without a response. Thread-safe.
class HttpCancel {
public:
    void cancel();
    bool cancelled() const;
    // How the running request is woken when it is cancelled; an empty one
    // when it no longer runs.
    void onCancel(std::function<void()> wake);

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<void()> wake_;
};

struct HttpRequest {
    std::string url;
    // Carries the browser's cookies and keeps the cookies that the response
    // sets or deletes; without, the request carries no cookie at all.
    bool browserCookies = true;
    // Follows a redirect only to the same scheme, host and port; a redirect
    // elsewhere is then the response. Without, any http or https address is
    // followed.
    bool sameOriginRedirectsOnly = false;
    // Cancels the request from another thread, when given.
    HttpCancel* cancel = nullptr;
};

struct HttpResponse {
    HttpResponse(long status_ = 0, std::string body_ = {}, std::string effectiveUrl_ = {})
        : status(status_), body(std::move(body_)), effectiveUrl(std::move(effectiveUrl_)) {}

    long status = 0;
    std::string body;          // the whole body, whatever the status
    std::string effectiveUrl;  // where the request ended, after redirects
};

// Why no HTTP response came.
enum class HttpFailure {
    NotSent,   // nothing reached a server: no address, unknown host, refused, no connection
    NoAnswer,  // the request went out, but no whole response came back (a time-out, a reset,
               // a cut-off or oversized body, a redirect to a server that does not answer)
};

struct HttpResult {
    std::optional<HttpResponse> response;        // nothing when no HTTP response came
    HttpFailure failure = HttpFailure::NotSent;  // meaningful without a response
    std::string error;                           // the client's own words for the failure, for the log

    explicit operator bool() const { return response.has_value(); }
    const HttpResponse* operator->() const { return &*response; }
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual HttpResult get(const HttpRequest& request) = 0;
};

// The cookies that the browser controls hold, as lines of libcurl's cookie
// file (platform/cookie_line.h).
class CookieJar {
public:
    virtual ~CookieJar() = default;
    virtual std::vector<std::string> cookieLines() const = 0;
    // Cookies that a response set or changed; they go into the browser
    // profile too.
    virtual void storeCookieLines(const std::vector<std::string>& lines) = 0;
    // Cookies of cookieLines() that a response deleted (a sign-out sets them
    // expired); they go from the browser profile too.
    virtual void removeCookieLines(const std::vector<std::string>& lines) = 0;
};

// Cookies held in memory: the lines it gives, set beforehand, and every
// line that responses stored or removed, in order, for whoever hands them on.
class MemoryCookieJar : public CookieJar {
public:
    std::vector<std::string> cookieLines() const override { return lines; }
    void storeCookieLines(const std::vector<std::string>& received) override;
    void removeCookieLines(const std::vector<std::string>& deleted) override;

    std::vector<std::string> lines;
    std::vector<std::string> stored;
    std::vector<std::string> removed;
};

}  // namespace zenvik
