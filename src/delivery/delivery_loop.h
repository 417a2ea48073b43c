#pragma once
// The delivery loop: each MonitorTimer tick polls the order list, a matched
// order gets its products' oldest cards, as many as it is for, and the
// ConsignTimer and BufferTimer ticks press the consign button and hand back
// to polling. Every card's road is kept in the delivery ledger, so that each
// order gets exactly its cards, also across failed requests and restarts.

#include "delivery/card_replacer.h"
#include "delivery/list_departures.h"
#include "delivery/notifications.h"
#include "delivery/order_page.h"
#include "platform/http_client.h"
#include "platform/settings.h"
#include "platform/timer.h"
#include "store/delivery_ledger.h"
#include "store/record_database.h"
#include "text/narrow_text.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

namespace zenvik {

// The last fetched order list, and the order of it last looked at: the
// first, or the one served.
struct OrderSnapshot {
    Text pageText;
    Text orderNumber;
    Text productTitle;
    Text buyerNick;
    Text consignId;
};

// What TradeStatusLabel says after a tick; the window words each one.
enum class TradeStatus {
    NoTrade,               // the order list holds no order
    Handling,              // an order is being delivered or consigned
    SignedOut,             // the shop wants the seller to sign in again
    PageChanged,           // the order list cannot be read any more
    NetworkDown,           // the shop cannot be reached
    NoConsignLink,         // an order has no consign link of its own: the seller handles it
    SeveralItems,          // an order holds several items: the seller handles it
    SeveralCards,          // an item's quantity cannot be read or is too many: the seller handles it
    StockShort,            // a product's stock holds fewer cards than an order for several needs: nothing sent
    ServerAddressInvalid,  // the server address cannot carry a request: nothing sent
    LedgerUnavailable,     // the ledger cannot be opened or written: nothing sent
    StoresUnavailable,     // the product's stores cannot be reached: nothing sent
    ServerNotReached,      // nothing reached the delivery server; the card waits for this order
    ServerMaybeReached,    // no answer: the server may have the card; the same card goes again
    SentButNotRecorded,    // the server has the card, but it could not be recorded as sold
    ServerRefused,         // the server answered with a status other than 2xx; the same card goes again
    OrderMismatch,         // the order number has a card, but the page shows another buyer or consign id
    LedgerTooNew,          // the ledger was written by a newer version: nothing sent
    Unconfirmed,           // still listed after several consign cycles
};

// The loop's message boxes; the window words each one.
enum class DeliveryNotice {
    ManualOrder,  // the order's product is not in the catalogue
    SoldOut,      // the product's stock is empty
};

// What the delivery shows the seller; the window words each one.
class DeliveryView {
public:
    virtual ~DeliveryView() = default;
    // httpStatus: with ServerRefused, the delivery server's answer; else 0.
    virtual void showTradeStatus(TradeStatus status, int httpStatus) = 0;
    // A modal message box; returns when it is closed.
    virtual void tell(DeliveryNotice notice) = 0;
    // A notice in the tray; never blocks.
    virtual void notify(const TrayNotice& notice) = 0;
};

// ConsignBrowser's page, one ledger entry's at a time.
class ConsignPages {
public:
    virtual ~ConsignPages() = default;
    // Loads the consign page of a ledger entry. A page of the same entry
    // that is still loading, or loaded and not yet pressed, is kept.
    virtual void load(std::int64_t entryId, const Text& url) = 0;
    // Clicks the "logis:noLogis" button of the entry's own page, and only
    // when the last page loaded is that entry's and has finished loading.
    // True when the press reached that page.
    virtual bool press(std::int64_t entryId) = 0;
};

// What the seller's boxes hold, as the window last handed it over: the
// delivery uses the server address box's text, saved or not, and the
// consign cycle's end the period box's.
struct SellerSettings {
    Text serverAddress;
    Text period;
};

struct DeliveryTimers {
    Timer& monitor;
    Timer& consign;
    Timer& buffer;
    // A poll that comes at once, outside any other tick: it stops itself.
    Timer& pollSoon;
};

class DeliveryLoop : public CardReplacer {
public:
    // The ledger is opened when it is first needed, if it is not open yet.
    DeliveryLoop(const ProgramSettings& settings, RecordDatabase& db, DeliveryLedger& ledger, HttpClient& http,
                 const SellerSettings& seller, DeliveryView& view, ConsignPages& consignPages, DeliveryTimers timers);
    ~DeliveryLoop() override;
    DeliveryLoop(const DeliveryLoop&) = delete;
    DeliveryLoop& operator=(const DeliveryLoop&) = delete;

    void pollOrderList();  // MonitorTimer tick
    void consignTick();    // ConsignTimer tick
    void bufferTick();     // BufferTimer tick
    // A poll as soon as the event loop comes round, outside any other tick.
    void pollSoon();

    const OrderSnapshot& snapshot() const { return snapshot_; }
    // Opens the ledger when it is not open yet; false when it cannot be
    // (the ledger then says why, and whether it is too new).
    LedgerOpening openLedger();

    // The seller's replacements; they run between the loop's ticks, on the
    // same thread, so no tick serves an order meanwhile.
    Replacement replaceCard(std::int64_t deliveredId) override;
    Replacement sendReplacementAgain(std::int64_t replacementId) override;

    // The clock of the ledger's times and of an order's leaving the list,
    // in seconds since the epoch; the local clock unless a test sets one.
    void setClock(std::function<std::int64_t()> secondsNow) { clock_ = std::move(secondsNow); }

private:
    void noteOutcome(const OrderListPage& page);
    void noteOddity(const ListedOrder& order);
    void confirmListed(const OrderListPage& page);
    // What serving one order came to; passedOver: only the seller can serve
    // it, and the orders behind it go on.
    struct Served {
        TradeStatus status = TradeStatus::NoTrade;
        bool passedOver = false;
        bool told = false;  // a message box was shown for it
    };
    void takeSnapshot(const OrderFields& order);
    void forgetUnlisted(const std::vector<Text>& listed);
    // The ledger's cards of an order: those it holds, one per place, oldest
    // first, and, for places whose card the seller put back into stock,
    // entries to reserve afresh. Nothing held: the order is served anew.
    struct OrderCards {
        std::vector<LedgerEntry> held;
        std::vector<LedgerEntry> missing;
    };
    static OrderCards cardsOf(const std::vector<LedgerEntry>& entries);
    Served serveOrder(const ListedOrder& order);
    Served serveNewOrder(const ListedOrder& order);
    Served passOver(DeliveryNotice notice, TradeStatus status);
    bool isHeldEntryOfThisOrder(const LedgerEntry& held);
    TradeStatus consignAgain(const LedgerEntry& entry);
    Served deliverCards(std::vector<LedgerEntry> held, std::vector<LedgerEntry> toReserve);
    std::optional<Served> reserve(std::vector<LedgerEntry>& entries);
    std::optional<TradeStatus> reportCard(const Text& address, LedgerEntry& entry);
    Replacement sendReplacement(LedgerEntry entry);
    void startConsignCycle(const LedgerEntry& entry);
    void countPressedCycle();
    void notePending(const OrderFields& order, PendingReason reason);
    void endPending(const Text& orderNumber);
    void showStatus(TradeStatus status);
    void tell(DeliveryNotice notice);
    std::int64_t now() const { return clock_(); }

    const ProgramSettings& settings_;
    RecordDatabase& db_;
    DeliveryLedger& ledger_;
    HttpClient& http_;
    const SellerSettings& seller_;
    DeliveryView& view_;
    ConsignPages& consignPages_;
    DeliveryTimers timers_;
    OrderSnapshot snapshot_;
    std::optional<PollOutcome> lastOutcome_;
    Text lastOddOrder_;            // the last first order whose odd values were logged
    Text lastMismatchOrder_;       // the last order whose mismatch was logged
    std::set<Text> toldOrders_;    // orders passed over after a message box, while listed
    std::set<Text> pendingNoted_;  // orders noted in the ledger as the seller's, while listed
    int refusedWith_ = 0;          // the delivery server's status when it last refused a request
    // The entry of the running consign cycle, and whether a press of it
    // reached its own page.
    std::int64_t consigning_ = 0;
    bool pressedInCycle_ = false;
    // The poll that led to the running cycle's delivery listed more orders
    // behind the first: the cycle's end polls at once.
    bool backlog_ = false;
    bool moreToServe_ = false;  // orders that may be served stand behind the one being served
    // The entry last consigned again, and how many of its cycles polled at once.
    std::int64_t quickAgainEntry_ = 0;
    int quickAgainCycles_ = 0;
    ListDepartures departures_;
    NotificationPolicy notifications_;
    std::function<std::int64_t()> clock_;
    bool telling_ = false;  // one of this loop's message boxes is open
};

// The order-list address: host and utkn from the settings, five keys in order.
Text orderListUrl(const ProgramSettings& settings);

}  // namespace zenvik
