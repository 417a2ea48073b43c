#include "delivery/delivery_loop.h"

#include "delivery/percent_encode.h"
#include "delivery/server_address.h"
#include "log/log.h"
#include "store/card_store.h"
#include "store/catalogue.h"
#include "store/store_paths.h"

#include <ctime>
#include <map>

namespace zenvik {

namespace {

constexpr std::int32_t kConsignPeriod = 500;
constexpr std::int32_t kBufferPeriod = 2000;
// "At once": the next turn of the event loop.
constexpr std::int32_t kSoonPeriod = 1;

Text deliveryRequestUrl(const Text& serverAddress, const LedgerEntry& entry) {
    return "http://" + serverAddress + "?name=" + percentEncode(entry.buyer) +
           "&ddh=" + percentEncode(entry.orderNumber) + "&card=" + percentEncode(entry.card.number) +
           "&key=" + percentEncode(entry.card.password);
}

const char* outcomeName(PollOutcome outcome) {
    switch (outcome) {
    case PollOutcome::OrdersWaiting: return "orders waiting";
    case PollOutcome::NoOrders: return "no orders";
    case PollOutcome::SignedOut: return "signed out";
    case PollOutcome::PageChanged: return "page changed";
    case PollOutcome::LeftToSeller: return "left to the seller";
    case PollOutcome::Network: return "network";
    }
    return "?";
}

TradeStatus statusOf(SellerReason reason) {
    switch (reason) {
    case SellerReason::SeveralItems: return TradeStatus::SeveralItems;
    case SellerReason::Quantity: return TradeStatus::SeveralCards;
    case SellerReason::NoConsignLink:
    case SellerReason::None: break;
    }
    return TradeStatus::NoConsignLink;
}

PendingReason pendingReasonOf(SellerReason reason) {
    switch (reason) {
    case SellerReason::SeveralItems: return PendingReason::SeveralItems;
    case SellerReason::Quantity: return PendingReason::Quantity;
    case SellerReason::NoConsignLink:
    case SellerReason::None: break;
    }
    return PendingReason::NoConsignLink;
}

TradeStatus statusOf(const OrderListPage& page) {
    switch (page.outcome) {
    case PollOutcome::OrdersWaiting: return TradeStatus::Handling;
    case PollOutcome::NoOrders: return TradeStatus::NoTrade;
    case PollOutcome::SignedOut: return TradeStatus::SignedOut;
    case PollOutcome::PageChanged: return TradeStatus::PageChanged;
    case PollOutcome::LeftToSeller: return statusOf(page.sellerReason);
    case PollOutcome::Network: return TradeStatus::NetworkDown;
    }
    return TradeStatus::NoTrade;
}

// Only a list whose first order is sound, and whose every order number can
// be read, can tell that an order has left it.
bool tellsDepartures(const OrderListPage& page) {
    return (page.outcome == PollOutcome::OrdersWaiting || page.outcome == PollOutcome::LeftToSeller) &&
           page.listComplete;
}

// "order 610001 (product, buyer)" for the log; never a password.
std::string orderText(const LedgerEntry& entry) {
    return "order " + log::shown(entry.orderNumber) + " (" + log::shown(entry.product) + ", buyer " +
           log::shown(entry.buyer) + ")";
}

// "card 2 of 3" for the log.
std::string cardPlace(const LedgerEntry& entry) {
    return "card " + std::to_string(entry.cardIndex) + " of " + std::to_string(entry.cardCount);
}

// What a failed request for a replacement came to.
ReplacementOutcome replacementOutcomeOf(TradeStatus failure) {
    switch (failure) {
    case TradeStatus::ServerNotReached: return ReplacementOutcome::ServerNotReached;
    case TradeStatus::ServerMaybeReached: return ReplacementOutcome::ServerMaybeReached;
    case TradeStatus::ServerRefused: return ReplacementOutcome::ServerRefused;
    case TradeStatus::SentButNotRecorded: return ReplacementOutcome::SentButNotRecorded;
    default: break;
    }
    return ReplacementOutcome::LedgerUnavailable;
}

}  // namespace

Text orderListUrl(const ProgramSettings& settings) {
    return "http://" + settings.shopHost +
           "/user/order_list_new.htm?spm=z7c6l.5.7.5.lODrrJ&order_status_show=send&mytmenu=fh&utkn=" + settings.utkn +
           "&scm=1028.1.1.301";
}

DeliveryLoop::DeliveryLoop(const ProgramSettings& settings, RecordDatabase& db, DeliveryLedger& ledger,
                           HttpClient& http, const SellerSettings& seller, DeliveryView& view,
                           ConsignPages& consignPages, DeliveryTimers timers)
    : settings_(settings),
      db_(db),
      ledger_(ledger),
      http_(http),
      seller_(seller),
      view_(view),
      consignPages_(consignPages),
      timers_(timers),
      notifications_([this](const TrayNotice& notice) { view_.notify(notice); }),
      clock_([] { return static_cast<std::int64_t>(std::time(nullptr)); }) {
    timers_.monitor.setHandler([this] { pollOrderList(); });
    timers_.consign.setHandler([this] { consignTick(); });
    timers_.buffer.setHandler([this] { bufferTick(); });
    timers_.pollSoon.setHandler([this] {
        timers_.pollSoon.setPeriod(0);
        // A cycle that started meanwhile polls when it ends.
        if (timers_.consign.period() == 0 && timers_.buffer.period() == 0) pollOrderList();
    });
}

DeliveryLoop::~DeliveryLoop() {
    timers_.monitor.setHandler(nullptr);
    timers_.consign.setHandler(nullptr);
    timers_.buffer.setHandler(nullptr);
    timers_.pollSoon.setHandler(nullptr);
}

void DeliveryLoop::pollSoon() { timers_.pollSoon.setPeriod(kSoonPeriod); }

void DeliveryLoop::pollOrderList() {
    // MonitorTimer keeps ticking while a message box of an earlier tick is
    // open; running those ticks would pile the boxes up.
    if (telling_) return;

    OrderListPage page = readOrderList(http_.get({orderListUrl(settings_)}), settings_.shopHost);
    noteOutcome(page);
    notifications_.polled(page.outcome);
    confirmListed(page);
    snapshot_.pageText = std::move(page.pageText);
    takeSnapshot(page.first);
    if (page.outcome == PollOutcome::NoOrders) forgetUnlisted({});
    if (page.outcome != PollOutcome::OrdersWaiting && page.outcome != PollOutcome::LeftToSeller) {
        showStatus(statusOf(page));
        return;
    }
    forgetUnlisted(page.listedOrders);
    // The orders in page order: the first that can be served is served; one
    // that only the seller can serve is told once and passed over, so it
    // never holds up the orders behind it.
    std::optional<TradeStatus> passedOver;  // the caption of the first order passed over
    for (auto order = page.orders.begin(); order != page.orders.end(); ++order) {
        if (order->outcome == PollOutcome::PageChanged) {
            log::warning("poll: an order behind the first cannot be read (" + order->reason + "); nothing served");
            showStatus(TradeStatus::PageChanged);
            return;
        }
        if (order->outcome == PollOutcome::LeftToSeller) {
            notifications_.leftToSeller(order->fields.orderNumber, order->sellerReason);
            notePending(order->fields, pendingReasonOf(order->sellerReason));
            if (!passedOver) passedOver = statusOf(order->sellerReason);
            continue;
        }
        takeSnapshot(order->fields);
        noteOddity(*order);
        // Orders behind this one that may be served: a delivery to this one
        // then ends its cycle with a poll at once.
        moreToServe_ = std::any_of(order + 1, page.orders.end(), [this](const ListedOrder& later) {
            return later.outcome == PollOutcome::OrdersWaiting && !toldOrders_.contains(later.fields.orderNumber);
        });
        const Served served = serveOrder(*order);
        if (served.told) {
            // A message box was open for a while: the page read before it is
            // old news now. The orders behind are served by a fresh poll.
            if (served.status != TradeStatus::NoTrade) showStatus(served.status);
            if (timers_.monitor.period() > 0) pollSoon();
            return;
        }
        if (served.passedOver) {
            if (!passedOver) passedOver = served.status;
            continue;
        }
        showStatus(served.status);
        return;
    }
    if (passedOver && *passedOver != TradeStatus::NoTrade) showStatus(*passedOver);
}

void DeliveryLoop::takeSnapshot(const OrderFields& order) {
    snapshot_.orderNumber = order.orderNumber;
    snapshot_.productTitle = order.productTitle;
    snapshot_.buyerNick = order.buyerNick;
    snapshot_.consignId = order.consignId;
}

// Orders told of once and passed over are told again only when they come
// back after leaving the list.
void DeliveryLoop::forgetUnlisted(const std::vector<Text>& listed) {
    const std::set<Text> onTheList(listed.begin(), listed.end());
    std::erase_if(toldOrders_, [&](const Text& order) { return !onTheList.contains(order); });
    std::erase_if(pendingNoted_, [&](const Text& order) { return !onTheList.contains(order); });
    notifications_.forgetUnlisted(onTheList);
}

// A message box once per order: the seller has seen it, and the orders
// behind it go on being served.
DeliveryLoop::Served DeliveryLoop::passOver(DeliveryNotice notice, TradeStatus status) {
    if (!toldOrders_.insert(snapshot_.orderNumber).second) return {status, true, false};
    tell(notice);
    return {status, true, true};
}

// The seller sees the order in the history among those that ask for them.
void DeliveryLoop::notePending(const OrderFields& order, PendingReason reason) {
    if (pendingNoted_.contains(order.orderNumber) || !openLedger()) return;
    LedgerEntry pending;
    pending.orderNumber = order.orderNumber;
    pending.consignId = order.consignId;
    pending.buyer = order.buyerNick;
    pending.product = order.productTitle;
    if (const LedgerWrite noted = ledger_.notePending(pending, reason, now()); !noted) {
        log::error("ledger: noting order " + log::shown(order.orderNumber) + " for the seller failed: " + noted.error);
        return;
    }
    pendingNoted_.insert(order.orderNumber);
}

void DeliveryLoop::endPending(const Text& orderNumber) {
    pendingNoted_.erase(orderNumber);
    if (const LedgerWrite ended = ledger_.endPending(orderNumber, now()); !ended) {
        log::error("ledger: ending the wait of order " + log::shown(orderNumber) + " failed: " + ended.error);
    }
}

void DeliveryLoop::showStatus(TradeStatus status) {
    view_.showTradeStatus(status, status == TradeStatus::ServerRefused ? refusedWith_ : 0);
}

void DeliveryLoop::noteOutcome(const OrderListPage& page) {
    if (lastOutcome_ == page.outcome) return;
    lastOutcome_ = page.outcome;
    const std::string line = std::string("poll: ") + outcomeName(page.outcome) +
                             (page.reason.empty() ? std::string() : " (" + page.reason + ")");
    if (page.outcome == PollOutcome::OrdersWaiting || page.outcome == PollOutcome::NoOrders) {
        log::info(line);
    } else {
        log::warning(line);
    }
}

// Odd is not wrong: an odd value is delivered, and told in the log once.
void DeliveryLoop::noteOddity(const ListedOrder& order) {
    if (order.oddity.empty() || order.fields.orderNumber == lastOddOrder_) return;
    lastOddOrder_ = order.fields.orderNumber;
    log::warning("poll: order " + log::shown(order.fields.orderNumber) + " looks odd: " + order.oddity);
}

void DeliveryLoop::confirmListed(const OrderListPage& page) {
    if (!tellsDepartures(page) || !openLedger()) return;
    std::vector<Text> followed;
    for (const LedgerEntry& entry : ledger_.openEntries()) {
        if (entry.state == LedgerState::Reported || !entry.leftList) followed.push_back(entry.orderNumber);
    }
    const std::vector<Text> gone = departures_.gone(page.listedOrders, followed, now());
    const LedgerWrite confirmed = ledger_.confirm(page.listedOrders, gone, now());
    if (!confirmed) {
        log::error("ledger: confirming the listed orders failed: " + confirmed.error);
        return;
    }
    for (const LedgerEntry& entry : confirmed.changed) {
        if (entry.state == LedgerState::Consigned) {
            log::info("consigned: " + orderText(entry) + " left the order list");
        } else if (entry.state == LedgerState::Handled) {
            log::info("handled: " + orderText(entry) + ", left to the seller, left the order list");
        } else if (entry.leftList) {
            log::warning("waits for the seller: " + orderText(entry) +
                         " left the order list while its card is reserved");
        } else {
            log::info("listed again: " + orderText(entry) + ", its reserved card goes to it");
        }
    }
}

DeliveryLoop::Served DeliveryLoop::serveOrder(const ListedOrder& order) {
    if (const LedgerOpening opening = openLedger(); !opening) {
        return {opening.outcome == LedgerOpening::Outcome::TooNew ? TradeStatus::LedgerTooNew
                                                                  : TradeStatus::LedgerUnavailable};
    }
    // An order whose entries cannot be read is not served: it may hold
    // cards already.
    const std::optional<std::vector<LedgerEntry>> entries = ledger_.entriesOf(snapshot_.orderNumber);
    if (!entries) {
        log::error("ledger: the entries of order " + log::shown(snapshot_.orderNumber) + " cannot be read");
        return {TradeStatus::LedgerUnavailable};
    }
    OrderCards cards = cardsOf(*entries);
    if (cards.held.empty()) return serveNewOrder(order);
    LedgerEntry& first = cards.held.front();
    // An entry taken over from the older record of delivered orders has
    // no consign id: it takes its order's, once.
    if (first.consignId.empty()) {
        if (const LedgerWrite taken = ledger_.takeConsignId(first.id, snapshot_.consignId); !taken) {
            log::error("ledger: recording the consign id of " + orderText(first) + " failed: " + taken.error);
            return {TradeStatus::LedgerUnavailable};
        }
        first.consignId = snapshot_.consignId;
        log::info("taken over: " + orderText(first) + " has consign id " + log::shown(first.consignId));
    }
    if (!isHeldEntryOfThisOrder(first)) return {TradeStatus::OrderMismatch};
    // Every place holds its card: the order is served, whatever the seller
    // was told of it before.
    if (cards.missing.empty()) endPending(first.orderNumber);
    // The order has all its cards: it is still listed because its
    // consignment has not taken effect.
    const bool allDelivered =
        cards.missing.empty() && std::none_of(cards.held.begin(), cards.held.end(), [](const LedgerEntry& entry) {
            return entry.state == LedgerState::Reserved;
        });
    if (allDelivered) {
        // Pressed in cycle after cycle, it is still listed: the seller looks
        // into it, and the orders behind it are served meanwhile.
        if (first.unconfirmed && moreToServe_) return {TradeStatus::Unconfirmed, true, false};
        return {consignAgain(first)};
    }
    // The cards reserved for it go to it again; a card the seller put back
    // into stock is replaced by a fresh one of the same product.
    return deliverCards(std::move(cards.held), std::move(cards.missing));
}

DeliveryLoop::OrderCards DeliveryLoop::cardsOf(const std::vector<LedgerEntry>& entries) {
    OrderCards cards;
    if (entries.empty()) return cards;
    // The newest entry at each of the order's places holds that place's
    // card, unless the seller returned it to stock.
    const int places = entries.back().cardCount;
    std::map<int, const LedgerEntry*> newest;
    for (const LedgerEntry& entry : entries) {
        if (entry.cardIndex <= places) newest[entry.cardIndex] = &entry;
    }
    for (const auto& [index, entry] : newest) {
        if (entry->state != LedgerState::Returned) cards.held.push_back(*entry);
    }
    if (cards.held.empty()) return cards;
    for (const auto& [index, entry] : newest) {
        if (entry->state != LedgerState::Returned) continue;
        LedgerEntry again = *entry;
        again.id = 0;
        again.card = {};
        cards.missing.push_back(std::move(again));
    }
    return cards;
}

DeliveryLoop::Served DeliveryLoop::serveNewOrder(const ListedOrder& order) {
    Catalogue catalogue(db_, settings_.baseDirectory);
    const bool known =
        catalogue.open() && std::all_of(order.items.begin(), order.items.end(),
                                        [&](const OrderItem& item) { return catalogue.holds(item.product); });
    if (!known || order.items.empty()) {
        notePending(order.fields, PendingReason::UnknownProduct);
        return passOver(DeliveryNotice::ManualOrder, TradeStatus::NoTrade);
    }
    int count = 0;
    for (const OrderItem& item : order.items) count += item.quantity;
    std::vector<LedgerEntry> entries;
    for (const OrderItem& item : order.items) {
        for (int k = 0; k < item.quantity; ++k) {
            LedgerEntry entry;
            entry.orderNumber = snapshot_.orderNumber;
            entry.product = item.product;
            entry.buyer = snapshot_.buyerNick;
            entry.consignId = snapshot_.consignId;
            entry.cardIndex = static_cast<int>(entries.size()) + 1;
            entry.cardCount = count;
            entries.push_back(std::move(entry));
        }
    }
    return deliverCards({}, std::move(entries));
}

DeliveryLoop::Served DeliveryLoop::deliverCards(std::vector<LedgerEntry> held, std::vector<LedgerEntry> toReserve) {
    const Text address = seller_.serverAddress;
    const LedgerEntry& order = held.empty() ? toReserve.front() : held.front();
    if (serverAddressFault(address)) {
        log::warning("delivery of " + orderText(order) + " held: the server address cannot carry a request");
        return {TradeStatus::ServerAddressInvalid};
    }
    if (!toReserve.empty()) {
        if (std::optional<Served> notReserved = reserve(toReserve)) return *notReserved;
        held.insert(held.end(), toReserve.begin(), toReserve.end());
        std::sort(held.begin(), held.end(),
                  [](const LedgerEntry& a, const LedgerEntry& b) { return a.cardIndex < b.cardIndex; });
    }
    // Oldest card first; a card without an answer stops the order there,
    // and the next poll goes on with that same card.
    std::set<Text> reportedProducts;
    for (LedgerEntry& entry : held) {
        if (entry.state != LedgerState::Reserved) continue;
        if (std::optional<TradeStatus> failed = reportCard(address, entry)) return {*failed};
        reportedProducts.insert(entry.product);
    }
    LedgerEntry& first = held.front();
    if (reportedProducts.empty()) return {consignAgain(first)};
    log::info("every card of " + orderText(first) + " reported; consign cycle starts");
    for (const Text& product : reportedProducts) {
        CardStore stores(db_, settings_.baseDirectory, product);
        notifications_.delivered(product, first.buyer, stores.stockCount());
    }
    // Only now, with all its cards reported, is the order's consign page loaded.
    consignPages_.load(first.id, consignUrl(settings_.shopHost, first.consignId));
    startConsignCycle(first);
    // More orders wait behind this one: they are served as soon as this
    // one's cycle ends, not a whole period later.
    backlog_ = moreToServe_;
    return {TradeStatus::Handling};
}

// Takes the cards out of stock for the order, all of them or none; what
// the poll came to when they could not be taken.
std::optional<DeliveryLoop::Served> DeliveryLoop::reserve(std::vector<LedgerEntry>& entries) {
    Text shortProduct;
    const CardStoreResult reserved =
        reserveOrderCards(db_, settings_.baseDirectory, ledger_, entries, now(), &shortProduct);
    const LedgerEntry& order = entries.front();
    switch (reserved.outcome) {
    case CardStoreOutcome::Done:
        endPending(order.orderNumber);
        for (const LedgerEntry& entry : entries) {
            log::info("reserved: card " + log::shown(entry.card.number) + " for " + orderText(entry) + ", " +
                      cardPlace(entry));
            notifications_.cardTaken(entry.product);
        }
        return std::nullopt;
    case CardStoreOutcome::NoCard:
        log::warning("sold out: " + log::shown(shortProduct) + " has too few cards for " + orderText(order) +
                     "; nothing reserved");
        notifications_.soldOut(shortProduct);
        notePending({snapshot_.orderNumber, order.product, snapshot_.buyerNick, snapshot_.consignId},
                    PendingReason::StockShort);
        // An order for one card is told in a message box, as ever; an order
        // for several waits with its own caption until the stock has them all.
        if (order.cardCount == 1) return passOver(DeliveryNotice::SoldOut, TradeStatus::Handling);
        return Served{TradeStatus::StockShort, true, false};
    case CardStoreOutcome::Unreachable:
        log::error("stores of " + log::shown(shortProduct.empty() ? order.product : shortProduct) +
                   " or the ledger cannot be reached; nothing sent");
        return Served{ledger_.isOpen() ? TradeStatus::StoresUnavailable : TradeStatus::LedgerUnavailable};
    case CardStoreOutcome::NoSuchCard:
    case CardStoreOutcome::WriteFailed: break;
    }
    log::error("reserving cards for " + orderText(order) + " failed: " + reserved.error);
    return Served{TradeStatus::LedgerUnavailable};
}

// A held entry belongs to the listed order only when the consign id, and
// the buyer where the entry knows it, match too: a page may list one order
// number twice, and the second listing's buyer never got a card.
bool DeliveryLoop::isHeldEntryOfThisOrder(const LedgerEntry& held) {
    const bool same =
        held.consignId == snapshot_.consignId && (held.buyer.empty() || held.buyer == snapshot_.buyerNick);
    if (same || lastMismatchOrder_ == held.orderNumber) return same;
    lastMismatchOrder_ = held.orderNumber;
    log::warning("order " + log::shown(held.orderNumber) + " is listed with buyer " + log::shown(snapshot_.buyerNick) +
                 " and consign id " + log::shown(snapshot_.consignId) + ", but its card went to " + orderText(held) +
                 " with consign id " + log::shown(held.consignId) + "; nothing sent or pressed");
    return false;
}

TradeStatus DeliveryLoop::consignAgain(const LedgerEntry& entry) {
    consignPages_.load(entry.id, consignUrl(settings_.shopHost, entry.consignId));
    startConsignCycle(entry);
    // Its page may not have loaded in its first cycle; the orders behind it
    // need not wait a whole period for the next. A page that keeps not
    // loading gets a few such cycles at once, then one a period as before,
    // so the shop is not polled every few seconds for it.
    if (entry.id != quickAgainEntry_) {
        quickAgainEntry_ = entry.id;
        quickAgainCycles_ = 0;
    }
    backlog_ = moreToServe_ && quickAgainCycles_++ < kUnconfirmedAfterCycles;
    log::info("consign again: " + orderText(entry) + " is still listed");
    return entry.unconfirmed ? TradeStatus::Unconfirmed : TradeStatus::Handling;
}

// Sends one reserved card to the delivery server and records it as sold
// when the server takes it; what the poll came to when it did not.
std::optional<TradeStatus> DeliveryLoop::reportCard(const Text& address, LedgerEntry& entry) {
    // It goes without the seller's cookies and follows no redirect to
    // another server, which could open shop pages in the seller's name.
    const HttpResult answer = http_.get({deliveryRequestUrl(address, entry), false, true});
    if (!answer) {
        if (const LedgerWrite counted = ledger_.countAttempt(entry.id, 0); !counted) {
            log::error("ledger: counting a request for " + orderText(entry) + " failed: " + counted.error);
        }
        notifications_.requestUnanswered();
        const bool sent = answer.failure == HttpFailure::NoAnswer;
        log::warning(std::string("delivery request for ") + orderText(entry) +
                     (sent ? " got no answer" : " did not reach the server") + ": " + answer.error +
                     "; the card stays reserved for it");
        return sent ? TradeStatus::ServerMaybeReached : TradeStatus::ServerNotReached;
    }
    // Only a 2xx answer says the server took the card. Any other may still
    // mean it saw the card, so it stays reserved for this order alone.
    const int status = static_cast<int>(answer->status);
    if (status < 200 || status > 299) {
        if (const LedgerWrite counted = ledger_.countAttempt(entry.id, status); !counted) {
            log::error("ledger: counting a request for " + orderText(entry) + " failed: " + counted.error);
        }
        refusedWith_ = status;
        notifications_.requestRefused(status);
        log::warning("delivery request for " + orderText(entry) + " was refused with status " + std::to_string(status) +
                     "; the card stays reserved for it");
        return TradeStatus::ServerRefused;
    }
    log::info("reported: " + orderText(entry) + ", " + cardPlace(entry) + ", server answered " +
              std::to_string(status));

    entry.lastStatus = status;
    CardStore stores(db_, settings_.baseDirectory, entry.product);
    if (const CardStoreResult recorded = stores.recordReported(ledger_, entry, text::timeStampNow(), now());
        recorded.outcome != CardStoreOutcome::Done) {
        // The entry stays reserved: the next tick that finds this order
        // first sends the same card to it again, and no other order gets it.
        log::error("recording the sale of " + orderText(entry) + " failed: " + recorded.error);
        return TradeStatus::SentButNotRecorded;
    }
    entry.state = LedgerState::Reported;
    log::info("recorded as sold: card " + log::shown(entry.card.number));
    return std::nullopt;
}

Replacement DeliveryLoop::replaceCard(std::int64_t deliveredId) {
    if (!openLedger()) return {ReplacementOutcome::LedgerUnavailable, 0, {}};
    const std::optional<LedgerEntry> delivered = ledger_.entry(deliveredId);
    if (!delivered) return {ReplacementOutcome::LedgerUnavailable, 0, {}};
    const std::optional<LedgerEntry> earlier = ledger_.replacementOf(deliveredId);
    if (!delivered->replaceable() || (earlier && earlier->state == LedgerState::Reserved)) {
        return {ReplacementOutcome::NotReplaceable, 0, {}};
    }
    if (serverAddressFault(seller_.serverAddress)) {
        log::warning("replacement for " + orderText(*delivered) + " held: the server address cannot carry a request");
        return {ReplacementOutcome::ServerAddressInvalid, 0, {}};
    }
    LedgerEntry replacement;
    for (Text LedgerEntry::*field :
         {&LedgerEntry::orderNumber, &LedgerEntry::consignId, &LedgerEntry::product, &LedgerEntry::buyer}) {
        replacement.*field = (*delivered).*field;
    }
    replacement.cardIndex = delivered->cardIndex;
    replacement.cardCount = delivered->cardCount;
    replacement.replaces = deliveredId;
    std::vector<LedgerEntry> entries{replacement};
    const CardStoreResult reserved = reserveOrderCards(db_, settings_.baseDirectory, ledger_, entries, now());
    switch (reserved.outcome) {
    case CardStoreOutcome::Done: break;
    case CardStoreOutcome::NoCard:
        log::warning("replacement for " + orderText(*delivered) + " not sent: the stock is empty");
        return {ReplacementOutcome::NoCard, 0, {}};
    case CardStoreOutcome::Unreachable:
        log::error("replacement for " + orderText(*delivered) + ": the stores cannot be reached; nothing sent");
        return {ReplacementOutcome::StoresUnavailable, 0, {}};
    case CardStoreOutcome::NoSuchCard:
    case CardStoreOutcome::WriteFailed:
        log::error("reserving a replacement for " + orderText(*delivered) + " failed: " + reserved.error);
        return {ReplacementOutcome::LedgerUnavailable, 0, {}};
    }
    log::info("reserved: card " + log::shown(entries.front().card.number) + " for " + orderText(*delivered) +
              ", replacing card " + log::shown(delivered->card.number));
    notifications_.cardTaken(delivered->product);
    return sendReplacement(std::move(entries.front()));
}

Replacement DeliveryLoop::sendReplacementAgain(std::int64_t replacementId) {
    if (!openLedger()) return {ReplacementOutcome::LedgerUnavailable, 0, {}};
    const std::optional<LedgerEntry> replacement = ledger_.entry(replacementId);
    if (!replacement) return {ReplacementOutcome::LedgerUnavailable, 0, {}};
    if (replacement->state != LedgerState::Reserved || replacement->replaces == 0) {
        return {ReplacementOutcome::NotReplaceable, 0, *replacement};
    }
    if (serverAddressFault(seller_.serverAddress)) return {ReplacementOutcome::ServerAddressInvalid, 0, *replacement};
    log::info("replacement for " + orderText(*replacement) + " sent again by the seller");
    return sendReplacement(*replacement);
}

Replacement DeliveryLoop::sendReplacement(LedgerEntry entry) {
    const std::optional<TradeStatus> failed = reportCard(seller_.serverAddress, entry);
    Replacement sent{failed ? replacementOutcomeOf(*failed) : ReplacementOutcome::Sent,
                     failed == TradeStatus::ServerRefused ? refusedWith_ : 0, std::move(entry)};
    // The entry as the ledger now holds it: its attempts, its answer.
    if (std::optional<LedgerEntry> stored = ledger_.entry(sent.entry.id)) sent.entry = std::move(*stored);
    return sent;
}

void DeliveryLoop::startConsignCycle(const LedgerEntry& entry) {
    consigning_ = entry.id;
    pressedInCycle_ = false;
    backlog_ = false;
    timers_.pollSoon.setPeriod(0);
    timers_.monitor.setPeriod(0);
    timers_.consign.setPeriod(kConsignPeriod);
}

void DeliveryLoop::consignTick() {
    // The press may run nested loops in which another cycle begins: it
    // counts only for the entry it was made for.
    const std::int64_t entry = consigning_;
    if (consignPages_.press(entry) && consigning_ == entry) pressedInCycle_ = true;
    // A BufferTimer tick may have run inside the press (ticks held while the
    // page answers run when it has) and ended the cycle: arming BufferTimer
    // then would start one more tick after the cycle's end.
    if (timers_.consign.period() > 0) timers_.buffer.setPeriod(kBufferPeriod);
}

void DeliveryLoop::bufferTick() {
    timers_.consign.setPeriod(0);
    timers_.buffer.setPeriod(0);
    const std::int32_t period = text::monitorPeriod(seller_.period);
    timers_.monitor.setPeriod(period);
    countPressedCycle();
    if (backlog_ && period > 0) pollSoon();
    backlog_ = false;
}

// A cycle counts only when a press reached the order's own page: one whose
// page never loaded says nothing about the shop.
void DeliveryLoop::countPressedCycle() {
    if (!pressedInCycle_ || consigning_ == 0) return;
    pressedInCycle_ = false;
    const std::optional<LedgerEntry> counted = ledger_.countConsignCycle(consigning_);
    if (counted && counted->unconfirmed && counted->consignCycles == kUnconfirmedAfterCycles) {
        log::warning("unconfirmed: " + orderText(*counted) + " is still listed after its cycles");
    }
}

LedgerOpening DeliveryLoop::openLedger() {
    if (ledger_.isOpen()) return {LedgerOpening::Outcome::Opened, {}};
    const Text path = ledgerPath(settings_.baseDirectory);
    LedgerOpening opening = ledger_.open(path, deliveredStorePath(settings_.baseDirectory));
    if (opening) {
        log::info("ledger opened");
    } else {
        log::error("the ledger " + log::shown(path) + " cannot be opened: " + opening.error);
    }
    return opening;
}

void DeliveryLoop::tell(DeliveryNotice notice) {
    telling_ = true;
    view_.tell(notice);
    telling_ = false;
}

}  // namespace zenvik
