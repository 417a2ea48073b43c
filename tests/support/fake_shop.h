#pragma once
// A shop on 127.0.0.1 for tests, benchmarks and the demo: it serves the
// order list of the orders awaiting shipment in code page 936, built from
// the shop's markers alone in the shape a test picks, and each order's
// consign page, whose no-logistics button tells the shop that the order is
// consigned, so that it leaves the list.

#include "shop_page.h"
#include "text/narrow_text.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace zenvik::test {

struct RecordedRequest {
    std::string target;   // path and query, as sent
    std::string cookie;   // the Cookie header, empty when none
    std::string version;  // "HTTP/1.0"
    std::map<std::string, std::string> headers;
    // When it arrived, to tell the order of requests to different servers.
    std::chrono::steady_clock::time_point at;
    int status = 200;  // the status it was answered with
};

// How an order's consign page offers its no-logistics button.
enum class ConsignButton {
    Immediate,  // in the page as it arrives
    Late,       // added by the page's script kLateButtonMs after it starts loading
    Missing,    // never: the order cannot be consigned
};
// After the consign cycle's first press (500 ms in), and early enough that
// a page that takes over a second to load on a busy machine still shows
// the button before the cycle's last press (2.5 s in).
constexpr int kLateButtonMs = 800;

// The user agent of the program's HTTP client; a browser's is another.
constexpr const char* kPollUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
bool isPoll(const RecordedRequest& request);

class FakeShop {
public:
    FakeShop();  // listening when constructed
    ~FakeShop();
    FakeShop(const FakeShop&) = delete;
    FakeShop& operator=(const FakeShop&) = delete;

    int port() const { return port_; }
    // The host as the program's settings name it: "localhost:<port>", a
    // name of its own so that cookies for it are not the delivery server's.
    Text host() const;

    void setOrders(std::vector<ShopOrder> orders);
    // A buyer's new order, listed after those already waiting.
    void addOrder(ShopOrder order);
    void setConsignButton(const std::string& consignId, ConsignButton button);
    // The order's consign page answers only after this long.
    void setConsignPageDelay(const std::string& consignId, std::chrono::milliseconds delay);
    std::vector<ShopOrder> orders() const;
    std::vector<std::string> consignedOrderIds() const;
    std::vector<RecordedRequest> requests() const;

    // With a required cookie ("name=value"), a request without it gets a
    // sign-in page instead of the order list.
    void requireCookie(std::string nameValue);
    // The seller's sign-in as the tests play it: a browser's request for the
    // order list that lacks the required cookie gets the order list with
    // this Set-Cookie header, as if the seller had signed in on the way. A
    // poll (the user agent kPollUserAgent) is never signed in. Empty: no
    // request is signed in.
    void signInBrowsers(std::string setCookie);
    std::size_t signIns() const;
    // A Set-Cookie header sent with every order list.
    void setCookieOnOrderList(std::string setCookie);
    // The order list answers only after this long (the request is recorded at once).
    void setOrderListDelay(std::chrono::milliseconds delay);

    // The shape of the order-list page; PageShape::MarkersOnly unless set.
    void setPageShape(PageShape shape);

private:
    void record(const httplib::Request& request);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<ShopOrder> orders_;
    std::vector<std::string> consigned_;
    std::map<std::string, ConsignButton> buttons_;                    // by consign id; Immediate when absent
    std::map<std::string, std::chrono::milliseconds> consignDelays_;  // by consign id
    std::vector<RecordedRequest> requests_;
    std::string requiredCookie_;
    std::string signInSetCookie_;
    std::size_t signIns_ = 0;
    std::string setCookie_;
    std::chrono::milliseconds orderListDelay_{0};
    PageShape shape_ = PageShape::MarkersOnly;
};

}  // namespace zenvik::test
