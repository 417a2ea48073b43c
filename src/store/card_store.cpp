#include "store/card_store.h"

#include "store/exact_store.h"
#include "store/store_paths.h"

namespace zenvik {

namespace {

Card currentCard(const RecordDatabase& db) { return Card{db.readField(1), db.readField(2), db.readField(3)}; }

} // namespace

CardStore::CardStore(RecordDatabase& db, const Text& baseDirectory, const Text& product)
    : db_(db), stockPath_(stockStorePath(baseDirectory, product)),
      soldPath_(discardStorePath(baseDirectory, product)) {}

bool CardStore::reachable() {
    return exact_store::open(db_, soldPath_) && exact_store::open(db_, stockPath_);
}

std::optional<std::vector<Card>> CardStore::cardsOf(const Text& path) {
    if (!exact_store::open(db_, path)) return std::nullopt;
    std::vector<Card> cards;
    db_.goFirst();
    const std::size_t count = db_.recordCount();
    cards.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        cards.push_back(currentCard(db_));
        db_.skipRecord();
    }
    return cards;
}

std::optional<std::vector<Card>> CardStore::stockCards() { return cardsOf(stockPath_); }

std::optional<std::vector<Card>> CardStore::soldCards() { return cardsOf(soldPath_); }

std::optional<std::size_t> CardStore::stockCount() {
    if (!exact_store::open(db_, stockPath_)) return std::nullopt;
    return db_.recordCount();
}

std::optional<std::size_t> CardStore::soldCount() {
    if (!exact_store::open(db_, soldPath_)) return std::nullopt;
    return db_.recordCount();
}

std::optional<Card> CardStore::firstStockCard() {
    if (!exact_store::open(db_, stockPath_)) return std::nullopt;
    db_.goFirst();
    return currentCard(db_);  // empty texts at the end position of an empty store
}

CardStoreOutcome CardStore::addToStock(const std::vector<Card>& cards, const Text& importTime) {
    if (!exact_store::open(db_, stockPath_)) return CardStoreOutcome::Unreachable;
    const bool stored = db_.inTransaction([&] {
        for (const Card& card : cards) {
            if (!db_.addRecord({card.number, card.password, importTime})) return false;
        }
        return true;
    });
    return stored ? CardStoreOutcome::Done : CardStoreOutcome::WriteFailed;
}

CardStoreOutcome CardStore::clearSold() {
    if (!exact_store::open(db_, soldPath_)) return CardStoreOutcome::Unreachable;
    return db_.clearStore() ? CardStoreOutcome::Done : CardStoreOutcome::WriteFailed;
}

CardStoreOutcome CardStore::findStockCard(const Card& card) {
    if (!exact_store::open(db_, stockPath_)) return CardStoreOutcome::Unreachable;
    db_.goFirst();
    const bool found = db_.findRecord([&] { return currentCard(db_) == card; });
    return found ? CardStoreOutcome::Done : CardStoreOutcome::NoSuchCard;
}

CardStoreOutcome CardStore::removeStockCard(const Card& card) {
    const CardStoreOutcome found = findStockCard(card);
    if (found != CardStoreOutcome::Done) return found;
    return db_.deleteRecord() && db_.purgeDeleted() ? CardStoreOutcome::Done : CardStoreOutcome::WriteFailed;
}

CardStoreOutcome CardStore::replaceStockCard(const Card& card, const Card& replacement) {
    const CardStoreOutcome found = findStockCard(card);
    if (found != CardStoreOutcome::Done) return found;
    return db_.updateRecord({replacement.number, replacement.password, replacement.time})
               ? CardStoreOutcome::Done
               : CardStoreOutcome::WriteFailed;
}

CardStoreOutcome CardStore::sellFirstCard(const Card& card, const Text& soldTime, DeliveredOrders& orders,
                                          const Text& orderNumber) {
    // The move names its targets by path and the engine finds them as
    // selectStore does, so each target reached here by its exact path is the
    // very store the move writes.
    if (!orders.open() || !exact_store::open(db_, soldPath_) || !exact_store::open(db_, stockPath_))
        return CardStoreOutcome::Unreachable;
    db_.goFirst();
    if (db_.recordCount() == 0 || currentCard(db_) != card) return CardStoreOutcome::NoSuchCard;
    const bool moved = db_.moveCurrentRecord(
        {{soldPath_, {card.number, card.password, soldTime}}, {orders.path(), {orderNumber, soldTime}}});
    return moved ? CardStoreOutcome::Done : CardStoreOutcome::WriteFailed;
}

} // namespace zenvik
