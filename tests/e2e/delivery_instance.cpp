// The program's delivery code as one process, for the crash trials
// (crash_trials_test): the real stores, ledger, libcurl client and delivery
// loop on a program directory, against the fake shop and delivery server of
// the test. Its timers run on a manual clock that is moved on as fast as the
// work allows, so it polls, delivers and consigns without pause until it is
// killed, or until the shop lists no order; it then ends with exit code 0.
//
// The consign button is pressed as the browser presses it: the page's
// script asks the shop for "/consign_done?order_id=<consign id>" of the page
// that the loop last loaded. Pages are slow as a shop's may be: each takes
// 0.2, 1, 3 or 6 s of the manual clock to load, by its consign id, and a
// press before it has loaded does nothing.
//
// As a seller may, it replaces cards the buyers found bad while it
// delivers: "replace.txt" in the program directory names orders, one a
// line, whose first card gets a replacement (补发) once it was handed out,
// between the loop's ticks as the window's button does it. A replacement
// left waiting by a kill or a refusal is sent again by a later run, as the
// seller's "重新发送" does it. It ends only when every one of them went
// through.
//
// Each step it takes goes into the program's log, "trial: " first, so that
// the test can tell from the log where a kill landed.
//
// A fourth argument names a step at which the process kills itself with
// SIGKILL, for instants too short for a kill from outside to hit:
// "before send 1" (the first delivery request of this run not yet out),
// "after send 2" (the second one answered), "after press 1" and so on.
//
// Usage: delivery_instance <program directory ending in "/"> <shop host> <delivery server address> [<step>]

#include "curl/curl_http_client.h"
#include "delivery/delivery_service.h"
#include "log/log.h"
#include "manual_clock.h"
#include "store/crash_leftovers.h"

#include <sys/prctl.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <utility>

namespace zenvik::test {
namespace {

// The loop's requests as they go and come back, in the log; the process
// kills itself at the step it was given.
class LoggedHttpClient : public HttpClient {
public:
    LoggedHttpClient(HttpClient& http, std::string killStep) : http_(http), killStep_(std::move(killStep)) {}

    HttpResult get(const HttpRequest& request) override {
        const std::string kind = kindOf(request.url);
        const std::string count = std::to_string(++counts_[kind]);
        const std::string what = described(kind, request.url);
        killAt("before " + kind + " " + count);
        log::info("trial: " + what);
        HttpResult result = http_.get(request);
        log::info("trial: done " + what + (result ? "" : " (no answer)"));
        killAt("after " + kind + " " + count);
        return result;
    }

private:
    static std::string kindOf(const std::string& url) {
        if (url.find("/user/order_list_new.htm") != std::string::npos) return "poll";
        if (url.find("/consign_done?") != std::string::npos) return "press";
        return "send";
    }

    // With the consign id of a press, the order and card of a delivery
    // request; never its password.
    static std::string described(const std::string& kind, const std::string& url) {
        if (kind == "press") return "press " + url.substr(url.find('=') + 1);
        const std::size_t order = url.find("&ddh=");
        const std::size_t card = url.find("&card=");
        const std::size_t key = url.find("&key=");
        if (kind != "send" || order == std::string::npos || card == std::string::npos || key == std::string::npos) {
            return kind;
        }
        return "send " + url.substr(order + 1, card - order - 1) + " " + url.substr(card + 1, key - card - 1);
    }

    void killAt(const std::string& step) const {
        if (step != killStep_) return;
        log::info("trial: killed itself " + step);
        std::raise(SIGKILL);
    }

    HttpClient& http_;
    std::string killStep_;
    std::map<std::string, int> counts_;
};

class ConsignView : public DeliveryView, public ConsignPages {
public:
    ConsignView(Text shopHost, HttpClient& http, const ManualClock& clock)
        : shopHost_(std::move(shopHost)), http_(http), clock_(clock) {}

    void showTradeStatus(TradeStatus status, int) override {
        if (status == TradeStatus::NoTrade) noOrdersLeft_ = true;
    }
    // The trials give each product enough cards, and sell only listed products.
    void tell(DeliveryNotice) override { log::error("trial: a message box would stop the program here"); }
    void load(std::int64_t entryId, const Text& url) override {
        if (entryId == entryId_) return;  // loaded or loading: kept
        static constexpr std::int64_t kLoadMs[] = {200, 1000, 3000, 6000};
        entryId_ = entryId;
        loading_ = url;
        readyAt_ = clock_.now() + kLoadMs[std::hash<std::string>{}(url) % std::size(kLoadMs)];
    }
    // As a browser does, the page before stays shown until the new one has
    // loaded; a press clicks the button of the page shown.
    bool press(std::int64_t entryId) override {
        if (!loading_.empty() && clock_.now() >= readyAt_) shown_ = std::exchange(loading_, Text());
        const std::size_t id = shown_.find("order_id=");
        if (entryId != entryId_ || !loading_.empty() || id == Text::npos) return false;
        http_.get({"http://" + shopHost_ + "/consign_done?" + shown_.substr(id), false});
        return true;
    }
    void notify(const TrayNotice&) override {}

    bool noOrdersLeft() const { return noOrdersLeft_; }

private:
    Text shopHost_;
    HttpClient& http_;
    const ManualClock& clock_;
    std::int64_t entryId_ = 0;
    Text loading_;  // the page being loaded, until it has loaded
    Text shown_;    // the page shown
    std::int64_t readyAt_ = 0;
    bool noOrdersLeft_ = false;
};

// The orders of "replace.txt".
std::vector<Text> ordersToReplace(const Text& baseDirectory) {
    std::vector<Text> orders;
    std::ifstream in(baseDirectory + "replace.txt", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) orders.push_back(line);
    }
    return orders;
}

// One step of the seller's replacements: each order's first card gets one
// once it was handed out, and one left waiting is sent again. True while
// any of them has not gone through.
bool replaceCards(DeliveryService& delivery, const std::vector<Text>& orders) {
    DeliveryLedger& ledger = delivery.ledger();
    bool left = false;
    for (const Text& order : orders) {
        std::optional<LedgerEntry> first;
        for (const LedgerEntry& entry : ledger.entriesOf(order).value_or(std::vector<LedgerEntry>{})) {
            if (entry.cardIndex == 1 && entry.state != LedgerState::Returned) first = entry;
        }
        if (!first || first->replacedAt != 0) {
            left = left || !first;
            continue;
        }
        left = true;
        const std::optional<LedgerEntry> waiting = ledger.replacementOf(first->id);
        if (!first->replaceable() && !waiting) continue;  // not handed out yet
        log::info("trial: replacing order " + order);
        const Replacement result = waiting && waiting->state == LedgerState::Reserved
                                       ? delivery.loop().sendReplacementAgain(waiting->id)
                                       : delivery.loop().replaceCard(first->id);
        log::info("trial: replaced order " + order + (result.outcome == ReplacementOutcome::Sent ? "" : " (not yet)"));
    }
    return left;
}

int run(const Text& baseDirectory, const Text& shopHost, const Text& serverAddress, const std::string& killStep) {
    // It never outlives the test, whatever became of the test.
    const pid_t parent = getppid();
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) return 2;
    if (!log::open(baseDirectory)) return 2;
    log::info("trial: started");
    // As the program's start does, before any store is opened.
    removeCrashLeftovers(baseDirectory, {});

    ProgramSettings settings = defaultSettings(baseDirectory);
    settings.shopHost = shopHost;
    RecordDatabase db;
    // Short limits: the fake servers answer at once or not at all.
    CurlHttpClient curl(nullptr, CurlLimits{std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)});
    LoggedHttpClient http(curl, killStep);
    ManualClock clock;
    ConsignView view(shopHost, http, clock);
    DeliveryService delivery(settings, db, http, clock);
    delivery.attach(&view, &view);
    delivery.setServerAddressText(serverAddress);
    delivery.setPeriodText("1");
    delivery.switchMonitoring(true);
    const std::vector<Text> toReplace = ordersToReplace(baseDirectory);
    bool replacing = true;
    while (!view.noOrdersLeft() || replacing) {
        clock.advance(250);
        // As the program's start opens it; a list without orders does not.
        if (delivery.openLedger()) replacing = replaceCards(delivery, toReplace);
    }
    log::info("trial: no order left");
    log::close();
    return 0;
}

}  // namespace
}  // namespace zenvik::test

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: delivery_instance <program directory/> <shop host> <delivery server address> [<step>]\n");
        return 2;
    }
    return zenvik::test::run(argv[1], argv[2], argv[3], argc == 5 ? argv[4] : "");
}
