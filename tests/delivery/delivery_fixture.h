#pragma once
// A delivery loop on a temporary program directory, with a scripted HTTP
// client, a recording view, a manual clock and answered message boxes.

#include "delivery/delivery_loop.h"
#include "manual_clock.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zenvik::test {

// The shop's markers, byte for byte in code page 936.
inline const std::string kNumberStart = "<span class=\"order-number\">\xB6\xA9\xB5\xA5\xB1\xE0\xBA\xC5\xA3\xBA";
inline const std::string kNumberEnd = "</span>\r\n    \t\t\t\t\t\t            \t\t\t\t<span class=\"order-date\">";
inline const std::string kTitleStart = "<a target=\"_blank\" title=\"\xC3\xFB\xB3\xC6\xA3\xBA";
inline const std::string kTitleEnd = " \xA1\xEC\xCA\xFD\xC1\xBF\xA3\xBA";
inline const std::string kNickStart = "<span class=\"ww ww:token\" ww:params=\"nick=";
inline const std::string kNickEnd = "&amp;tnick=";
inline const std::string kShopHost = "wuliu.example.com";
inline const std::string kConsignStart = "http://" + kShopHost + "/user/consign.htm?order_id=";
inline const std::string kConsignEnd = "\">\xB7\xA2\xBB\xF5</a>";

struct PageOrder {
    std::string number;
    std::string title;
    std::string nick;
    std::string consignId;
};

// One order block as the shop writes it.
inline std::string orderBlock(const PageOrder& order) {
    return "<div>" + kNumberStart + order.number + kNumberEnd + "2014-03-16</span>\r\n" + kTitleStart +
           order.title + kTitleEnd + "1\">x</a>\r\n" + kNickStart + order.nick + kNickEnd + order.nick +
           "\"></span>\r\n<a href=\"" + kConsignStart + order.consignId + kConsignEnd + "\r\n</div>\r\n";
}

// The order list's own frame, which a sign-in or error page lacks.
inline const std::string kListFrame = "<form id=\"orders\" action=\"/user/order_list_new.htm\">";

inline std::string orderPage(const std::vector<PageOrder>& orders) {
    std::string page = "<html><body>\r\n" + kListFrame + "\r\n";
    for (const auto& order : orders) page += orderBlock(order);
    return page + "</form></body></html>";
}

class ScriptedHttp : public HttpClient {
public:
    HttpResult get(const HttpRequest& request) override {
        const std::string& url = request.url;
        requests.push_back(url);
        options.push_back(request);
        if (onGet) onGet(url);
        HttpResult result;
        if (url == orderListAddress) {
            result.response = orderList;
        } else if (deliveryFailure) {
            result.failure = *deliveryFailure;
            result.error = "scripted failure";
        } else {
            result.response = deliveryAnswer;
        }
        // Unless a test says otherwise, the request ends where it was sent.
        if (result.response && result.response->effectiveUrl.empty()) result.response->effectiveUrl = url;
        return result;
    }

    std::string orderListAddress;
    std::optional<HttpResponse> orderList;
    HttpResponse deliveryAnswer{200, "ok"};
    std::optional<HttpFailure> deliveryFailure;  // the delivery request gets no response
    std::vector<std::string> requests;
    std::vector<HttpRequest> options;
    std::function<void(const std::string&)> onGet;
};

class RecordingView : public DeliveryView {
public:
    Text serverAddressText() const override { return serverAddress; }
    Text periodText() const override { return period; }
    void showTradeStatus(TradeStatus status) override { tradeStatus = status; }
    void tell(DeliveryNotice notice) override {
        notices.push_back(notice);
        if (onTell) onTell(notice);
    }
    void loadConsignPage(const Text& url) override { consignPages.push_back(url); }
    void pressConsignButton() override {
        ++presses;
        if (onPress) onPress();
    }
    void notify(const TrayNotice& notice) override { trayNotices.push_back(notice); }

    Text serverAddress = "127.0.0.1:8080/fh.php";
    Text period = "1";
    std::optional<TradeStatus> tradeStatus;
    std::vector<DeliveryNotice> notices;
    std::function<void(DeliveryNotice)> onTell;
    std::vector<Text> consignPages;
    int presses = 0;
    std::function<void()> onPress;
    std::vector<TrayNotice> trayNotices;
};

class DeliveryFixture : public ::testing::Test {
protected:
    DeliveryFixture();

    void addProduct(const Text& name);                    // catalogue record and two empty stores
    void addCards(const Text& product, const std::vector<std::pair<Text, Text>>& cards);
    void listOrders(const std::vector<PageOrder>& orders);
    std::vector<std::vector<Text>> records(const Text& path);  // fields 1 to 3 of every record
    std::vector<std::string> deliveryRequests() const;         // requests other than the order list
    // The card numbers that the delivery requests carried, in order.
    std::vector<Text> deliveredCards() const;
    std::unique_ptr<DeliveryLoop> makeLoop();
    // A start of the program on the same directory: fresh stores, ledger and loop.
    void restart();

    Text stock(const Text& product) const;
    Text discard(const Text& product) const;

    TempDir dir;
    ProgramSettings settings;
    std::unique_ptr<RecordDatabase> db = std::make_unique<RecordDatabase>();
    std::unique_ptr<DeliveryLedger> ledger = std::make_unique<DeliveryLedger>();
    ScriptedHttp http;
    RecordingView view;
    ManualClock clock;
    std::unique_ptr<Timer> monitor = clock.createTimer();
    std::unique_ptr<Timer> consign = clock.createTimer();
    std::unique_ptr<Timer> buffer = clock.createTimer();
    std::unique_ptr<DeliveryLoop> loop;
};

} // namespace zenvik::test
