/*
 * Three GET handlers share one mutex-guarded state: the order list, which may demand a cookie and
 * sign browsers in; each order's consign page, whose script calls /consign_done; and /consign_done
 * itself, which drops the order from the list and notes its id once. Setters and getters lock the
 * same mutex, and every handler records its request through record() before taking the lock, since
 * record() locks it too and a std::mutex is not recursive. Delays are slept with the lock
 * released.
 */
#include "fake_shop.h"

#include "loopback_server.h"

#include <algorithm>

namespace zenvik::test {

namespace {

// Immediate puts the button in the markup, Late has a script append it after kLateButtonMs, and
// Missing gives no button at all, so consign() is never called.
Text consignButtonHtml(ConsignButton button) {
    switch (button) {
    case ConsignButton::Immediate:
        return text::narrow(
            "<input type=\"button\" id=\"logis:noLogis\" value=\"无需物流\" onclick=\"consign()\">\r\n");
    case ConsignButton::Late:
        return "<script>setTimeout(function () { var button = document.createElement('input'); "
               "button.type = 'button'; button.id = 'logis:noLogis'; button.onclick = consign; "
               "document.body.appendChild(button); }, " +
               std::to_string(kLateButtonMs) + ");</script>\r\n";
    case ConsignButton::Missing: break;
    }
    return {};
}

// The page's consign() requests /consign_done with the same order id, which is what the third
// handler in the constructor answers.
Text consignPage(const std::string& orderId, ConsignButton button) {
    return text::narrow("<html><head><meta charset=\"gbk\"><title>发货</title></head><body>\r\n<p>订单 ") + orderId +
           "</p>\r\n<script>function consign() { var request = new XMLHttpRequest(); "
           "request.open('GET', '/consign_done?order_id=" +
           orderId + "'); request.send(); }</script>\r\n" + consignButtonHtml(button) + "</body></html>\r\n";
}

// Splits the Cookie header at each ';', drops leading spaces and looks for an exact "name=value"
// part: with "a=1; sid=x" and "sid=x" the parts are "a=1" and "sid=x", so it matches, while
// "sid=xy" would not. The loop also runs when start equals the size, so a trailing ';' gives one
// last empty part.
bool carriesCookie(const std::string& header, const std::string& nameValue) {
    std::size_t start = 0;
    while (start <= header.size()) {
        std::size_t end = header.find(';', start);
        if (end == std::string::npos) end = header.size();
        std::string part = header.substr(start, end - start);
        part.erase(0, part.find_first_not_of(' '));
        if (part == nameValue) return true;
        start = end + 1;
    }
    return false;
}

constexpr const char* kHtml = "text/html; charset=GBK";

}  // namespace

FakeShop::FakeShop() : server_(std::make_unique<httplib::Server>()) {
    server_->Get("/user/order_list_new.htm", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string cookie = request.get_header_value("Cookie");
        const bool poll = request.get_header_value("User-Agent") == kPollUserAgent;
        // record() takes mutex_ itself, so it must run before the lock below is taken.
        record(request);
        std::unique_lock lock(mutex_);
        const std::chrono::milliseconds delay = orderListDelay_;
        lock.unlock();
        std::this_thread::sleep_for(delay);
        lock.lock();
        // Without the required cookie, a poll, or any request while no sign-in cookie is set, gets
        // the sign-in form, no Set-Cookie and no sign-in counted.
        if (!requiredCookie_.empty() && !carriesCookie(cookie, requiredCookie_)) {
            if (poll || signInSetCookie_.empty()) {
                response.set_content(text::narrow("<html><body><form action=\"/login\">请登录 <input name=\"user\"> "
                                                  "<input type=\"password\" name=\"password\"></form></body></html>"),
                                     kHtml);
                return;
            }
            // A browser is signed in: it gets the sign-in cookie and the order list, but not the
            // setCookieOnOrderList header.
            response.set_header("Set-Cookie", signInSetCookie_);
            ++signIns_;
        } else if (!setCookie_.empty()) {
            response.set_header("Set-Cookie", setCookie_);
        }
        response.set_content(shopPage(orders_, host(), shape_), kHtml);
    });
    server_->Get("/user/consign.htm", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        const std::string id = request.get_param_value("order_id");
        std::unique_lock lock(mutex_);
        // Only ids given a delay wait; the lock is dropped for the sleep and retaken to read the
        // button.
        const auto delay = consignDelays_.find(id);
        if (delay != consignDelays_.end()) {
            const std::chrono::milliseconds wait = delay->second;
            lock.unlock();
            std::this_thread::sleep_for(wait);
            lock.lock();
        }
        // Any id gets a page, with the Immediate button when none was set.
        const auto button = buttons_.find(id);
        response.set_content(consignPage(id, button == buttons_.end() ? ConsignButton::Immediate : button->second),
                             kHtml);
    });
    server_->Get("/consign_done", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        const std::string id = request.get_param_value("order_id");
        std::lock_guard lock(mutex_);
        // Removes every listed order with this consign id; a press for an id no longer listed
        // leaves the list unchanged.
        std::erase_if(orders_, [&](const ShopOrder& order) { return order.consignId == id; });
        // A repeated press is recorded as a request but not added again, so consignedOrderIds()
        // keeps first-press order without duplicates.
        if (std::find(consigned_.begin(), consigned_.end(), id) == consigned_.end()) consigned_.push_back(id);
        response.set_content("ok", "text/plain");
    });
    port_ = serveOnLoopback(*server_, thread_);
}

FakeShop::~FakeShop() { stopServing(*server_, thread_); }

Text FakeShop::host() const { return "localhost:" + std::to_string(port_); }

void FakeShop::setOrders(std::vector<ShopOrder> orders) {
    std::lock_guard lock(mutex_);
    orders_ = std::move(orders);
}

void FakeShop::addOrder(ShopOrder order) {
    std::lock_guard lock(mutex_);
    orders_.push_back(std::move(order));
}

void FakeShop::setConsignButton(const std::string& consignId, ConsignButton button) {
    std::lock_guard lock(mutex_);
    buttons_[consignId] = button;
}

void FakeShop::setConsignPageDelay(const std::string& consignId, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    consignDelays_[consignId] = delay;
}

std::vector<ShopOrder> FakeShop::orders() const {
    std::lock_guard lock(mutex_);
    return orders_;
}

std::vector<std::string> FakeShop::consignedOrderIds() const {
    std::lock_guard lock(mutex_);
    return consigned_;
}

std::vector<RecordedRequest> FakeShop::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeShop::requireCookie(std::string nameValue) {
    std::lock_guard lock(mutex_);
    requiredCookie_ = std::move(nameValue);
}

void FakeShop::signInBrowsers(std::string setCookie) {
    std::lock_guard lock(mutex_);
    signInSetCookie_ = std::move(setCookie);
}

std::size_t FakeShop::signIns() const {
    std::lock_guard lock(mutex_);
    return signIns_;
}

void FakeShop::setOrderListDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    orderListDelay_ = delay;
}

void FakeShop::setCookieOnOrderList(std::string setCookie) {
    std::lock_guard lock(mutex_);
    setCookie_ = std::move(setCookie);
}

// Matches only the exact user agent string; a request without that header is not a poll.
bool isPoll(const RecordedRequest& request) {
    const auto agent = request.headers.find("User-Agent");
    return agent != request.headers.end() && agent->second == kPollUserAgent;
}

void FakeShop::setPageShape(PageShape shape) {
    std::lock_guard lock(mutex_);
    shape_ = shape;
}

// Callers must not hold mutex_, which this locks.
void FakeShop::record(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(recorded(request));
}

}  // namespace zenvik::test
