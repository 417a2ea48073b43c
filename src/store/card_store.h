#pragma once
// CardStore: one product's two stores, the stock of unsold cards (a queue,
// oldest first) and the sold cards. Every operation opens the store it needs
// when it is not open yet and makes it current by its exact path (see
// exact_store.h), so a product never reads or writes another product's
// store, also when their names differ only in letter case. Nothing is kept
// between calls: another handler may make another store current, or take
// cards, between two of them.

#include "store/card.h"
#include "store/delivery_ledger.h"
#include "store/record_database.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zenvik {

enum class CardStoreOutcome {
    Done,
    Unreachable,  // a store the step needs is not reached at its own path
    NoSuchCard,   // the stock holds no card equal to the one given
    NoCard,       // the stock is empty, or its first card lacks a number or a password
    WriteFailed,  // the store did not take the write
};

// What a step gave, with SQLite's words when a store did not take it.
struct CardStoreResult {
    CardStoreOutcome outcome = CardStoreOutcome::Done;
    std::string error;  // with WriteFailed
    operator CardStoreOutcome() const { return outcome; }
};

class CardStore {
public:
    CardStore(RecordDatabase& db, const Text& baseDirectory, const Text& product);

    // Opens both stores; true when each is reached at its own path.
    bool reachable();

    // Every card in store order; nothing when the store is not reached.
    std::optional<std::vector<Card>> stockCards();
    std::optional<std::vector<Card>> soldCards();
    std::optional<std::size_t> stockCount();
    std::optional<std::size_t> soldCount();

    // Every operation below changes nothing unless it gives Done.

    // Appends the cards after the last unsold card, each with importTime as
    // its time, in one transaction.
    CardStoreResult addToStock(const std::vector<Card>& cards, const Text& importTime);
    // Removes every sold card.
    CardStoreResult clearSold();
    // The first unsold card equal to card in all three texts is removed, or
    // rewritten in its place in the queue; it is found by its texts, not by
    // its row, since a delivery may have taken cards since it was shown.
    CardStoreResult removeStockCard(const Card& card);
    CardStoreResult replaceStockCard(const Card& card, const Card& replacement);

    // A card's road with the delivery ledger. Each step is one transaction
    // across the store and the ledger: after a crash at any moment either
    // all of it happened or none.
    //
    // Takes the oldest unsold card out of stock and writes the ledger entry
    // `order` (its card filled in) as reserved for it. NoCard when the stock
    // is empty or its first card is incomplete, which is left where it is.
    // (An order of one card, as reserveOrderCards takes it.)
    CardStoreResult reserveFirstCard(DeliveryLedger& ledger, LedgerEntry& order, std::int64_t now);
    // The reserved card reached the delivery server, which accepted it with
    // the status in reserved.lastStatus: it is appended to the sold cards
    // with soldTime, and its entry becomes reported.
    CardStoreResult recordReported(DeliveryLedger& ledger, const LedgerEntry& reserved, const Text& soldTime,
                                   std::int64_t now);
    // The seller's decision on a reserved card whose order left the list:
    // put it back in front of the stock, keeping its time … (as
    // settleOrderCards does it for one card)
    CardStoreResult returnReserved(DeliveryLedger& ledger, const LedgerEntry& reserved, std::int64_t now);
    // … or record it as sold.
    CardStoreResult recordReservedAsSold(DeliveryLedger& ledger, const LedgerEntry& reserved, const Text& soldTime,
                                         std::int64_t now);

private:
    // The entry as this product's: its card goes to or comes from these stores.
    LedgerEntry ownCard(LedgerEntry entry) const;
    std::optional<std::vector<Card>> cardsOf(const Text& path);
    // Makes the unsold card equal to card the current record.
    CardStoreResult findStockCard(const Card& card);
    // Writes to the store at path and the ledger's work in one transaction.
    CardStoreResult withLedger(const Text& path, DeliveryLedger& ledger, const RecordDatabase::AttachedWork& work,
                               const std::function<bool()>& write);

    RecordDatabase& db_;
    Text baseDirectory_;
    Text product_;
    Text stockPath_;
    Text soldPath_;
};

// The cards of one order, from the stocks of one product or several:
// entries[k].product names the product of each card, and each product's
// oldest cards go to its entries in their order. All of them leave their
// stocks and are written into the ledger as reserved in one transaction,
// or none is (the entries' cards and ids are filled in only then). NoCard,
// with the product in *shortProduct, when a stock holds fewer whole cards
// than the order needs of it; nothing is taken then, not even from the
// other products.
CardStoreResult reserveOrderCards(RecordDatabase& db, const Text& baseDirectory, DeliveryLedger& ledger,
                                  std::vector<LedgerEntry>& entries, std::int64_t now, Text* shortProduct = nullptr);

// The seller's decision on an order's reserved cards, all of them together
// in one transaction: Returned puts each back in front of its product's
// stock with its own time, the order's first card first in line;
// SoldByHand appends each to its product's sold cards with soldTime.
CardStoreResult settleOrderCards(RecordDatabase& db, const Text& baseDirectory, DeliveryLedger& ledger,
                                 const std::vector<LedgerEntry>& reserved, LedgerState decision, const Text& soldTime,
                                 std::int64_t now);

}  // namespace zenvik
