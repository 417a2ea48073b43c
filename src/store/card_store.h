#pragma once
// CardStore: one product's two stores, the stock of unsold cards (a queue,
// oldest first) and the sold cards. Every operation opens the store it needs
// when it is not open yet and makes it current by its exact path (see
// exact_store.h), so a product never reads or writes another product's
// store, also when their names differ only in letter case. Nothing is kept
// between calls: another handler may make another store current, or take
// cards, between two of them.

#include "store/card.h"
#include "store/delivered_orders.h"
#include "store/record_database.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace zenvik {

enum class CardStoreOutcome {
    Done,
    Unreachable,  // a store the step needs is not reached at its own path
    NoSuchCard,   // the stock holds no card equal to the one given
    WriteFailed,  // the store did not take the write
};

class CardStore {
public:
    CardStore(RecordDatabase& db, const Text& baseDirectory, const Text& product);

    const Text& stockPath() const { return stockPath_; }
    const Text& soldPath() const { return soldPath_; }

    // Opens both stores; true when each is reached at its own path.
    bool reachable();

    // Every card in store order; nothing when the store is not reached.
    std::optional<std::vector<Card>> stockCards();
    std::optional<std::vector<Card>> soldCards();
    std::optional<std::size_t> stockCount();
    std::optional<std::size_t> soldCount();

    // The oldest unsold card, or a card of empty texts when the stock is
    // empty; nothing when the stock is not reached.
    std::optional<Card> firstStockCard();

    // Every operation below changes nothing unless it gives Done.

    // Appends the cards after the last unsold card, each with importTime as
    // its time, in one transaction.
    CardStoreOutcome addToStock(const std::vector<Card>& cards, const Text& importTime);
    // Removes every sold card.
    CardStoreOutcome clearSold();
    // The first unsold card equal to card in all three texts is removed, or
    // rewritten in its place in the queue; it is found by its texts, not by
    // its row, since a delivery may have taken cards since it was shown.
    CardStoreOutcome removeStockCard(const Card& card);
    CardStoreOutcome replaceStockCard(const Card& card, const Card& replacement);

    // A delivery's record of a sale, in one transaction across the three
    // files: the first unsold card, which must equal card, leaves the stock
    // and is appended to the sold cards with soldTime, and the order number
    // is put on record in orders with the same time. After a crash at any
    // moment either all of it happened or none.
    CardStoreOutcome sellFirstCard(const Card& card, const Text& soldTime, DeliveredOrders& orders,
                                   const Text& orderNumber);

private:
    std::optional<std::vector<Card>> cardsOf(const Text& path);
    // Makes the unsold card equal to card the current record.
    CardStoreOutcome findStockCard(const Card& card);

    RecordDatabase& db_;
    Text stockPath_;
    Text soldPath_;
};

} // namespace zenvik
