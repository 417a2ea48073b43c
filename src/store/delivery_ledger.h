#pragma once
// The delivery ledger: one entry per card handed to an order, with the road
// it took. A card is reserved for its order (taken from stock in the same
// transaction), reported to the delivery server (recorded as sold in the
// same transaction), and confirmed consigned when the shop no longer lists
// the order. A reserved card whose order left the list waits for the
// seller, who puts it back into stock or records it as sold. A card the
// buyer found bad may get a replacement: an entry of the same order that
// takes a fresh card the same road up to reported, started by the seller
// alone; the delivery never reads one as a card of its order. The ledger is
// one SQLite file; every change is one transaction, so after a crash at any
// moment it says exactly which card each order got.

#include "store/card.h"
#include "store/record_database.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zenvik {

enum class LedgerState {
    Reserved = 0,    // out of stock, kept for its order; not yet accepted by the server
    Reported = 1,    // the server answered; the card is in the sold store
    Consigned = 2,   // reported, and the shop no longer lists the order
    Returned = 3,    // reserved, then put back at the head of the stock by the seller
    SoldByHand = 4,  // reserved, then recorded as sold by the seller
    Pending = 5,     // no card: an order that only the seller can serve, while it is listed
    Handled = 6,     // a pending order that was served after all, or left the list
};

// Why an order waits for the seller (a pending entry); the window words each.
enum class PendingReason {
    None = 0,
    UnknownProduct = 1,  // an item's product is not in the catalogue
    StockShort = 2,      // a stock holds fewer cards than the order needs
    Quantity = 3,        // an item's quantity cannot be read, or is too many
    SeveralItems = 4,    // more items than go at once
    NoConsignLink = 5,   // no consign link of its own
};

struct LedgerEntry {
    std::int64_t id = 0;
    Text orderNumber;
    Text consignId;
    Text product;
    Text buyer;
    Card card;  // its time is the card's time in stock, so a returned card keeps it
    LedgerState state = LedgerState::Reserved;
    // Seconds since the epoch of each state change; 0 while not reached.
    std::int64_t reservedAt = 0;
    std::int64_t reportedAt = 0;
    std::int64_t consignedAt = 0;
    std::int64_t settledAt = 0;  // returned or sold by hand
    int attempts = 0;            // delivery requests sent for it
    int consignCycles = 0;       // consign cycles run since it was reported
    bool unconfirmed = false;    // still listed after kUnconfirmedAfterCycles cycles
    bool leftList = false;       // reserved, and its order left the list: the seller decides
    // The delivery server's HTTP status for the last request it answered;
    // 0 before the first answer. A request without an answer leaves it.
    int lastStatus = 0;
    // An order for several cards has one entry for each: its place among
    // them (1, 2, …, oldest card first) and how many the order gets in all.
    int cardIndex = 1;
    int cardCount = 1;
    PendingReason pendingReason = PendingReason::None;  // with Pending and Handled
    // A replacement: the id of the entry whose card it replaces; else 0.
    std::int64_t replaces = 0;
    // When a replacement of this entry's card was handed out; else 0.
    std::int64_t replacedAt = 0;

    // Reserved, and the delivery server refused the last request: it may
    // have seen the card, so the card stays with the order.
    bool refused() const { return state == LedgerState::Reserved && lastStatus != 0; }
    // A reserved replacement waits for the seller from the start: nothing
    // sends it again by itself, since its order is no longer listed.
    bool needsDecision() const {
        return state == LedgerState::Reserved && (leftList || lastStatus != 0 || replaces != 0);
    }
    // A card the buyer got, not replaced yet: it may get a replacement.
    bool replaceable() const {
        return (state == LedgerState::Reported || state == LedgerState::Consigned ||
                state == LedgerState::SoldByHand) &&
               replacedAt == 0 && !product.empty() && !card.number.empty();
    }
    // Asks for the seller: a decision on a card, a consignment the shop
    // does not take, or an order only the seller can serve.
    bool needsAttention() const {
        return needsDecision() || (state == LedgerState::Reported && unconfirmed) || state == LedgerState::Pending;
    }
};

// Opening the ledger: opened, or why not.
struct LedgerOpening {
    enum class Outcome {
        Opened,
        TooNew,  // a newer version of the program wrote it: neither read nor changed
        Failed,  // it cannot be opened, made or brought up to date, or is no ledger
    };
    Outcome outcome = Outcome::Failed;
    std::string error;  // with Failed, the words for the log
    explicit operator bool() const { return outcome == Outcome::Opened; }
};

// A change of the ledger alone: done, or SQLite's words for why not. With
// confirm(), also the entries it changed.
struct LedgerWrite {
    bool done = false;
    std::string error;
    std::vector<LedgerEntry> changed;
    explicit operator bool() const { return done; }
};

// Consign cycles after which an order that is still listed is called unconfirmed.
constexpr int kUnconfirmedAfterCycles = 3;

class DeliveryLedger {
public:
    DeliveryLedger();
    ~DeliveryLedger();
    DeliveryLedger(const DeliveryLedger&) = delete;
    DeliveryLedger& operator=(const DeliveryLedger&) = delete;

    // Opens the ledger file at path (narrow text), creating it when there is
    // none; a new ledger takes over the order numbers of the older record of
    // delivered orders at formerPath, when that exists, as reported entries.
    // A ledger of an older version is first copied beside itself
    // ("ledger.db.v1-<seconds>.bak") and then brought to this version in
    // one transaction.
    LedgerOpening open(const Text& path, const Text& formerPath);
    bool isOpen() const;
    const Text& path() const { return path_; }

    // The order's entry that holds its card, if any: the newest one that was
    // not returned to stock.
    std::optional<LedgerEntry> entryFor(const Text& orderNumber) const;
    // Every card entry the order ever had, returned ones too, oldest first
    // (no pending entry, no replacement); nothing when the ledger cannot be
    // read.
    std::optional<std::vector<LedgerEntry>> entriesOf(const Text& orderNumber) const;
    // How many entries ask for the seller (LedgerEntry::needsAttention).
    std::size_t attentionCount() const;
    std::optional<LedgerEntry> entry(std::int64_t id) const;
    // The newest replacement of the entry's card that was not returned to
    // stock, if any.
    std::optional<LedgerEntry> replacementOf(std::int64_t id) const;
    // Every entry, newest first.
    std::vector<LedgerEntry> entries() const;
    // What a count of sales needs of every entry, oldest first, without
    // the rest of its texts; the texts are valid during the call only.
    struct CardRow {
        std::string_view product;
        LedgerState state;
        std::int64_t reportedAt;
        std::int64_t settledAt;
        std::string_view cardNumber;
        std::string_view cardPassword;
        bool replacement;
    };
    void forEachCard(const std::function<void(const CardRow&)>& visit) const;

    // Work for a store transaction that takes or puts back the card itself
    // (RecordDatabase::inTransactionWith on this ledger's path):
    // new reserved entries, the cards of one order (each one's id is
    // written into it once the work ran), or one replacement, which fails
    // unless the card it replaces may get one (LedgerEntry::replaceable)
    // and has no other replacement reserved …
    RecordDatabase::AttachedWork reserve(std::vector<LedgerEntry>* entries, std::int64_t now) const;
    // … a reserved entry reported with the server's 2xx status (its attempt
    // counted); a replacement marks the card it replaces replaced …
    RecordDatabase::AttachedWork report(std::int64_t id, int status, std::int64_t now) const;
    // … reserved entries settled by the seller (Returned or SoldByHand);
    // it fails unless every one of them is reserved.
    RecordDatabase::AttachedWork settle(std::vector<std::int64_t> ids, LedgerState state, std::int64_t now) const;

    // Changes of the ledger alone, each one transaction.
    // A request that got no answer (status 0) or was refused with status;
    // an unanswered one keeps the status answered before.
    LedgerWrite countAttempt(std::int64_t id, int status);
    // An entry without a consign id (taken over from the older record)
    // takes the one its order shows, once.
    LedgerWrite takeConsignId(std::int64_t id, const Text& consignId);
    // Counts one more consign cycle of a reported order that is still
    // listed, on each of its delivered entries; marks them unconfirmed once
    // they reach kUnconfirmedAfterCycles. The entry as it is afterwards.
    std::optional<LedgerEntry> countConsignCycle(std::int64_t id);
    // Reserved, reported and pending entries of the delivery (no
    // replacement), oldest first.
    std::vector<LedgerEntry> openEntries() const;
    // An order that only the seller can serve gets a pending entry without
    // a card, once while it waits: `order` gives its number, consign id,
    // buyer and product. Done also when it has one already.
    LedgerWrite notePending(const LedgerEntry& order, PendingReason reason, std::int64_t now);
    // The order is served after all: its pending entry is handled.
    LedgerWrite endPending(const Text& orderNumber, std::int64_t now);
    // With the orders a readable list names and those that have left it for
    // good: reported orders that left are consigned; reserved ones that left
    // wait for the seller, and stop waiting when they are listed again;
    // pending ones that left are handled. The entries it changed come with
    // the write.
    LedgerWrite confirm(const std::vector<Text>& listedOrders, const std::vector<Text>& goneOrders, std::int64_t now);

private:
    // The outcome of a change, with SQLite's words when it did not take.
    LedgerWrite written(bool done) const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    Text path_;
};

}  // namespace zenvik
