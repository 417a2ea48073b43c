#pragma once
// The delivery on a temporary program directory, with a scripted HTTP
// client, a recording view, a manual clock and answered message boxes.

#include "delivery/delivery_service.h"
#include "manual_clock.h"
#include "shop_page.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zenvik::test {

inline const std::string kShopHost = "wuliu.example.com";
inline const std::string kConsignStart = consignStart(kShopHost);

using PageOrder = ShopOrder;

// One order's markup as the shop writes it.
inline std::string orderBlock(const PageOrder& order) { return orderMarkup(order, kShopHost, "\r\n"); }

inline std::string orderPage(const std::vector<PageOrder>& orders) {
    return shopPage(orders, kShopHost, PageShape::Form);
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

class RecordingView : public DeliveryView, public ConsignPages {
public:
    void showTradeStatus(TradeStatus status, int shownHttpStatus) override {
        tradeStatus = status;
        httpStatus = shownHttpStatus;
    }
    void tell(DeliveryNotice notice) override {
        notices.push_back(notice);
        if (onTell) onTell(notice);
    }
    // The page is ready as soon as it is loaded, unless a test says otherwise.
    void load(std::int64_t entryId, const Text& url) override {
        consignPages.push_back(url);
        shownEntry = entryId;
    }
    bool press(std::int64_t entryId) override {
        ++presses;
        if (onPress) onPress();
        return pageReady && entryId == shownEntry;
    }
    void notify(const TrayNotice& notice) override { trayNotices.push_back(notice); }

    std::optional<TradeStatus> tradeStatus;
    int httpStatus = 0;
    std::vector<DeliveryNotice> notices;
    std::function<void(DeliveryNotice)> onTell;
    std::vector<Text> consignPages;
    std::int64_t shownEntry = 0;
    bool pageReady = true;
    int presses = 0;
    std::function<void()> onPress;
    std::vector<TrayNotice> trayNotices;
};

class DeliveryFixture : public ::testing::Test {
protected:
    DeliveryFixture();

    void addProduct(const Text& name);  // catalogue record and two empty stores
    void addCards(const Text& product, const std::vector<std::pair<Text, Text>>& cards);
    void listOrders(const std::vector<PageOrder>& orders);
    std::vector<std::vector<Text>> records(const Text& path);  // fields 1 to 3 of every record
    std::vector<std::string> deliveryRequests() const;         // requests other than the order list
    // The card numbers that the delivery requests carried, in order.
    std::vector<Text> deliveredCards() const;
    // A start of the program on the same directory: fresh stores and delivery.
    void restart();

    Text stock(const Text& product) const;
    Text discard(const Text& product) const;

    TempDir dir;
    const std::int64_t startedAt = static_cast<std::int64_t>(std::time(nullptr));
    ProgramSettings settings;
    std::unique_ptr<RecordDatabase> db = std::make_unique<RecordDatabase>();
    ScriptedHttp http;
    RecordingView view;
    ManualClock clock;
    std::unique_ptr<DeliveryService> service;
    // The parts of the service as the last start made them.
    DeliveryLedger* ledger = nullptr;
    DeliveryLoop* loop = nullptr;
    Timer* monitor = nullptr;
    Timer* consign = nullptr;
    Timer* buffer = nullptr;
};

}  // namespace zenvik::test
