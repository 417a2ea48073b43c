/*
 * Runs the curl-based HTTP client against local loopback servers and checks what it sends, what it
 * returns and how it fails. OddServer supplies error statuses, redirects, binary bodies and
 * oversized bodies. FakeDeliveryServer records the requests it receives, and FaultServer resets or
 * stalls a connection after the request arrives. Each test builds a client with no jar or with a
 * MemoryCookieJar. It then inspects the status, body and effective URL, or the failure kind.
 */
#include "curl/curl_http_client.h"
#include "fake_delivery_server.h"
#include "fault_server.h"
#include "loopback_server.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zenvik::test {
namespace {

// A server with the odd answers the client must cope with.
class OddServer {
public:
    // Routes are registered before serveOnLoopback starts the listening thread, so port_ is only
    // set at the end of the constructor. The /moved handler reads port_ only when a request
    // arrives, by which time it is set.
    OddServer() {
        server_.Get("/status/404", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("not here", "text/html");
        });
        server_.Get("/moved", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("http://127.0.0.1:" + std::to_string(port_) + "/target");
        });
        // Redirects to whatever the to query parameter holds, which lets a test send the client to
        // another server or to a closed port.
        server_.Get("/elsewhere", [](const httplib::Request& request, httplib::Response& response) {
            response.set_redirect(request.get_param_value("to"));
        });
        server_.Get("/target", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("arrived", "text/plain");
        });
        server_.Get("/binary", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string("a\0b", 3), "application/octet-stream");
        });
        // This route serves one byte over kMaxBodyBytes, while /limit serves exactly that many, so
        // together they pin the edge of the body limit.
        server_.Get("/huge", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(CurlHttpClient::kMaxBodyBytes + 1, 'x'), "text/plain");
        });
        server_.Get("/limit", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(CurlHttpClient::kMaxBodyBytes, 'x'), "text/plain");
        });
        port_ = serveOnLoopback(server_, thread_);
    }
    ~OddServer() { stopServing(server_, thread_); }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

TEST(CurlHttpClient, SendsTheRequestOfAnOldBrowserWithoutCache) {
    FakeDeliveryServer server;
    // No cookie jar is given, so the request is expected to carry no Cookie header.
    CurlHttpClient client(nullptr);
    const auto response = client.get({"http://" + server.address("/fh.php?a=%41")});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "ok");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/fh.php?a=%41");
    // The client sends HTTP/1.0 with fixed Accept and User-Agent headers and both no-cache
    // headers, and the target keeps %41 undecoded.
    EXPECT_EQ(requests[0].version, "HTTP/1.0");
    EXPECT_EQ(requests[0].headers.at("Accept"), "*/*");
    EXPECT_EQ(requests[0].headers.at("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
    EXPECT_EQ(requests[0].headers.at("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[0].headers.at("Pragma"), "no-cache");
    EXPECT_EQ(requests[0].cookie, "");
}

TEST(CurlHttpClient, GivesTheWholeBodyWhateverTheStatus) {
    OddServer server;
    CurlHttpClient client(nullptr);
    struct Case {
        const char* path;
        long status;
        std::string body;
    };
    // A 404 still yields a response with its body. /moved is followed to /target, giving 200. The
    // embedded zero byte shows the body is kept by length, not cut at the NUL.
    for (const auto& c : {Case{"/status/404", 404, "not here"}, Case{"/moved", 200, "arrived"},
                          Case{"/binary", 200, std::string("a\0b", 3)}}) {
        SCOPED_TRACE(c.path);
        const auto response = client.get({server.url(c.path)});
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->body, c.body);
    }
}

TEST(CurlHttpClient, ABodyOverTheLimitIsAFailedRequest) {
    OddServer server;
    CurlHttpClient client(nullptr);
    // A body of exactly kMaxBodyBytes comes back whole; one byte more fails the whole request
    // rather than truncating it.
    const auto atLimit = client.get({server.url("/limit")});
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->body.size(), CurlHttpClient::kMaxBodyBytes);
    EXPECT_FALSE(client.get({server.url("/huge")}));
}

// Returns a port a FakeDeliveryServer listened on until it was destroyed on return, so connections
// to it are expected to be refused.
int closedPort() {
    FakeDeliveryServer gone;
    return gone.port();
}

TEST(CurlHttpClient, RedirectsEndWhereTheResponseCameFrom) {
    OddServer server;
    FakeDeliveryServer other;
    CurlHttpClient client(nullptr);
    const std::string elsewhere = server.url("/elsewhere?to=http://" + other.address());

    const auto followed = client.get({server.url("/moved")});
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->effectiveUrl, server.url("/target"));
    const auto anyHost = client.get({elsewhere});
    ASSERT_TRUE(anyHost);
    EXPECT_EQ(anyHost->effectiveUrl, "http://" + other.address());
    // Without the origin flag, the redirect to the other server's port is followed, and that
    // server records exactly one request.
    EXPECT_EQ(other.requests().size(), 1u);
    const auto plain = client.get({server.url("/target")});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->effectiveUrl, server.url("/target"));
}

TEST(CurlHttpClient, ARequestKeptToItsOriginFollowsNoRedirectElsewhere) {
    OddServer server;
    FakeDeliveryServer other;
    CurlHttpClient client(nullptr);

    // The third request field keeps the request to its origin. A redirect within the same server
    // is still followed to /target.
    const auto sameOrigin = client.get({server.url("/moved"), false, true});
    ASSERT_TRUE(sameOrigin);
    EXPECT_EQ(sameOrigin->status, 200);
    EXPECT_EQ(sameOrigin->body, "arrived");

    // The redirect itself is the answer: the server has the request.
    const std::string elsewhere = server.url("/elsewhere?to=http://" + other.address());
    // A redirect to another port is not followed. The 302 itself is returned, the effective URL
    // stays at the address requested, and the other server sees nothing.
    const auto refused = client.get({elsewhere, false, true});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 302);
    EXPECT_EQ(refused->effectiveUrl, elsewhere);
    EXPECT_TRUE(other.requests().empty());
}

TEST(CurlHttpClient, NoResponseSaysWhetherTheRequestWentOut) {
    OddServer server;
    FaultServer reset(FaultServer::Fault::ResetAfterRequest);
    FaultServer hang(FaultServer::Fault::HangAfterRequest);
    // Tight CurlLimits make the case against the hanging server end within seconds.
    CurlHttpClient client(nullptr, CurlLimits{std::chrono::milliseconds(1000), std::chrono::milliseconds(1500)});
    const std::string closed = "127.0.0.1:" + std::to_string(closedPort());
    struct Case {
        std::string url;
        HttpFailure failure;
    };
    // NotSent covers a URL with no host, a refused connection, an unresolvable name and an
    // unsupported scheme. NoAnswer covers a request that went out and then met a reset, silence,
    // an oversized body, or a redirect to a closed port.
    for (const Case& c :
         {Case{"http://?name=%61", HttpFailure::NotSent}, Case{"http://" + closed + "/", HttpFailure::NotSent},
          Case{"http://name.invalid/", HttpFailure::NotSent}, Case{"ftp://127.0.0.1/", HttpFailure::NotSent},
          Case{"http://" + reset.address(), HttpFailure::NoAnswer},
          Case{"http://" + hang.address(), HttpFailure::NoAnswer}, Case{server.url("/huge"), HttpFailure::NoAnswer},
          Case{server.url("/elsewhere?to=http://" + closed + "/"), HttpFailure::NoAnswer}}) {
        SCOPED_TRACE(c.url);
        const HttpResult result = client.get({c.url});
        EXPECT_FALSE(result);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_FALSE(result.error.empty());
    }
    // Each fault server received the request exactly once, which is what makes NoAnswer mean the
    // request left the client.
    EXPECT_EQ(reset.targets(), std::vector<std::string>{"/fh.php"});
    EXPECT_EQ(hang.targets(), std::vector<std::string>{"/fh.php"});
}

TEST(CurlHttpClient, ARequestWithoutBrowserCookiesCarriesNoneAndKeepsNone) {
    httplib::Server server;
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "fresh=1; Path=/");
        response.set_content("ok", "text/plain");
    });
    std::vector<std::string> cookies;
    server.set_logger([&cookies](const httplib::Request& request, const httplib::Response&) {
        cookies.push_back(request.get_header_value("Cookie"));
    });
    std::thread thread;
    const int port = serveOnLoopback(server, thread);
    MemoryCookieJar jar;
    // Jar lines use the Netscape cookie-file layout: domain, subdomain flag, path, secure flag,
    // expiry, name and value, separated by tabs.
    jar.lines = {"127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tsigned-in"};
    CurlHttpClient client(&jar);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    // The second request field decides whether jar cookies go out. With it false, the answer's
    // Set-Cookie is not stored either.
    EXPECT_TRUE(client.get({url, false}));
    EXPECT_TRUE(jar.stored.empty());
    EXPECT_TRUE(client.get({url, true}));
    stopServing(server, thread);
    // The logger runs once per request. The first entry therefore has no Cookie header, and the
    // second has the jar's sid cookie.
    EXPECT_EQ(cookies, (std::vector<std::string>{"", "sid=signed-in"}));
    ASSERT_EQ(jar.stored.size(), 1u);
    EXPECT_NE(jar.stored[0].find("fresh\t1"), std::string::npos);
}

// What a response's Set-Cookie header does to the jar: a deleted cookie
// (expired by Max-Age or by a past date, as a sign-out does it) is removed,
// a new value is stored, the cookie the response left alone is neither.
TEST(CurlHttpClient, ResponsesThatDeleteCookiesRemoveThemFromTheJar) {
    httplib::Server server;
    server.Get("/", [](const httplib::Request& request, httplib::Response& response) {
        response.set_header("Set-Cookie", request.get_param_value("set"));
        response.set_content("ok", "text/plain");
    });
    std::thread thread;
    const int port = serveOnLoopback(server, thread);
    const std::string sid = "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tsigned-in";
    const std::string other = "127.0.0.1\tFALSE\t/\tFALSE\t0\tother\tkept";
    struct Case {
        std::string setCookie;
        std::vector<std::string> stored;
        std::vector<std::string> removed;
    };
    // Each case starts from a fresh jar holding sid and other. A cookie without Max-Age or Expires
    // is stored with 0 in the expiry field, and the untouched other line appears in neither list.
    for (const Case& c : {Case{"sid=; Max-Age=0; Path=/", {}, {sid}},
                          Case{"sid=gone; Expires=Thu, 01 Jan 1970 00:00:01 GMT; Path=/", {}, {sid}},
                          Case{"sid=again; Path=/", {"127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tagain"}, {}},
                          Case{"third=1; Path=/", {"127.0.0.1\tFALSE\t/\tFALSE\t0\tthird\t1"}, {}}}) {
        SCOPED_TRACE(c.setCookie);
        MemoryCookieJar jar;
        jar.lines = {sid, other};
        CurlHttpClient client(&jar);
        // The Set-Cookie value travels as an httplib-encoded query parameter, and the handler
        // echoes it back as the response header.
        httplib::Params query{{"set", c.setCookie}};
        EXPECT_TRUE(client.get(
            {"http://127.0.0.1:" + std::to_string(port) + "/?" + httplib::detail::params_to_query_str(query)}));
        EXPECT_EQ(jar.stored, c.stored);
        EXPECT_EQ(jar.removed, c.removed);
    }
    stopServing(server, thread);
}

TEST(CurlHttpClient, IgnoresTheEnvironmentsProxy) {
    FakeDeliveryServer server;
    int deadProxy = 0;
    {
        FakeDeliveryServer gone;
        deadProxy = gone.port();
    }
    const std::string proxy = "http://127.0.0.1:" + std::to_string(deadProxy);
    // Points every usual proxy variable at a closed port and clears both no-proxy lists. The
    // request can then reach the server only if the client disregards them.
    for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"}) setenv(name, proxy.c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    CurlHttpClient client(nullptr);
    const auto response = client.get({"http://" + server.address()});
    for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"}) unsetenv(name);
    EXPECT_TRUE(response);
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace zenvik::test
