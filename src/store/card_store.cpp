/*
 * Implements one product's card stores over a shared RecordDatabase whose current store and cursor
 * may change between calls, so each operation first opens its store by exact path and then walks
 * it from the first record. Reads copy fields 1 to 3 of each record into a Card. Writes report
 * through written(), which logs the database's last error. Steps with the delivery ledger join
 * store writes and the ledger's work in one transaction. The free functions reserveOrderCards and
 * settleOrderCards handle orders spanning several products, and CardStore's one-card steps go
 * through them after ownCard stamps the entry with this product.
 */
#include "store/card_store.h"

#include "log/log.h"
#include "store/exact_store.h"
#include "store/store_paths.h"

#include <algorithm>
#include <utility>

namespace zenvik {

namespace {

// Reads whatever record the cursor is on, so callers position it first with goFirst, findRecord or
// skipRecord.
Card currentCard(const RecordDatabase& db) { return Card{db.readField(1), db.readField(2), db.readField(3)}; }

// A write that the store did not take, with SQLite's words, also for the log.
CardStoreResult written(bool ok, const RecordDatabase& db, const char* what, const Text& path) {
    // A true ok becomes an empty Done result; otherwise lastError is read once, so the log line
    // and the returned error carry the same text.
    if (ok) return {};
    const std::string error = db.lastError();
    log::error(std::string("store: ") + what + " in " + log::shown(path) + " failed: " + error);
    return {CardStoreOutcome::WriteFailed, error};
}

}  // namespace

CardStore::CardStore(RecordDatabase& db, const Text& baseDirectory, const Text& product)
    : db_(db),
      baseDirectory_(baseDirectory),
      product_(product),
      stockPath_(stockStorePath(baseDirectory, product)),
      soldPath_(discardStorePath(baseDirectory, product)) {}

bool CardStore::reachable() { return exact_store::open(db_, soldPath_) && exact_store::open(db_, stockPath_); }

std::optional<std::vector<Card>> CardStore::cardsOf(const Text& path) {
    if (!exact_store::open(db_, path)) return std::nullopt;
    std::vector<Card> cards;
    db_.goFirst();
    // The count is read once and the loop skips exactly that many records, giving one Card per
    // record in store order.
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

// Opening makes the stock store current, so recordCount counts that store and no other.
std::optional<std::size_t> CardStore::stockCount() {
    if (!exact_store::open(db_, stockPath_)) return std::nullopt;
    return db_.recordCount();
}

std::optional<std::size_t> CardStore::soldCount() {
    if (!exact_store::open(db_, soldPath_)) return std::nullopt;
    return db_.recordCount();
}

CardStoreResult CardStore::addToStock(const std::vector<Card>& cards, const Text& importTime) {
    if (!exact_store::open(db_, stockPath_)) return {CardStoreOutcome::Unreachable, {}};
    // Each card is stored with importTime in place of its own time; a refused addRecord makes the
    // work return false, failing the whole batch. An empty list writes nothing and gives Done.
    const bool stored = db_.inTransaction([&] {
        for (const Card& card : cards) {
            if (!db_.addRecord({card.number, card.password, importTime})) return false;
        }
        return true;
    });
    return written(stored, db_, "importing cards", stockPath_);
}

CardStoreResult CardStore::clearSold() {
    if (!exact_store::open(db_, soldPath_)) return {CardStoreOutcome::Unreachable, {}};
    return written(db_.clearStore(), db_, "clearing", soldPath_);
}

CardStoreResult CardStore::findStockCard(const Card& card) {
    if (!exact_store::open(db_, stockPath_)) return {CardStoreOutcome::Unreachable, {}};
    db_.goFirst();
    // The search starts at the first record and leaves the cursor on the match, which the remove
    // and replace steps then act on.
    const bool found = db_.findRecord([&] { return currentCard(db_) == card; });
    return {found ? CardStoreOutcome::Done : CardStoreOutcome::NoSuchCard, {}};
}

CardStoreResult CardStore::removeStockCard(const Card& card) {
    const CardStoreResult found = findStockCard(card);
    if (found.outcome != CardStoreOutcome::Done) return found;
    // The purge runs only after the delete succeeded.
    return written(db_.deleteRecord() && db_.purgeDeleted(), db_, "removing a card", stockPath_);
}

CardStoreResult CardStore::replaceStockCard(const Card& card, const Card& replacement) {
    const CardStoreResult found = findStockCard(card);
    if (found.outcome != CardStoreOutcome::Done) return found;
    // The replacement is written with its own time, not the old card's.
    return written(db_.updateRecord({replacement.number, replacement.password, replacement.time}), db_,
                   "changing a card", stockPath_);
}

CardStoreResult CardStore::withLedger(const Text& path, DeliveryLedger& ledger,
                                      const RecordDatabase::AttachedWork& work, const std::function<bool()>& write) {
    // The ledger is checked before the store, so a closed ledger does not open the store.
    if (!ledger.isOpen() || !exact_store::open(db_, path)) return {CardStoreOutcome::Unreachable, {}};
    return written(db_.inTransactionWith(ledger.path(), work, write), db_, "a card's step with the ledger", path);
}

CardStoreResult CardStore::reserveFirstCard(DeliveryLedger& ledger, LedgerEntry& order, std::int64_t now) {
    // Reserved as a one-entry order; order is overwritten only on Done, so on failure the caller's
    // entry stays as it was.
    std::vector<LedgerEntry> entries{ownCard(order)};
    const CardStoreResult result = reserveOrderCards(db_, baseDirectory_, ledger, entries, now);
    if (result.outcome == CardStoreOutcome::Done) order = entries.front();
    return result;
}

CardStoreResult reserveOrderCards(RecordDatabase& db, const Text& baseDirectory, DeliveryLedger& ledger,
                                  std::vector<LedgerEntry>& entries, std::int64_t now, Text* shortProduct) {
    if (entries.empty()) return {CardStoreOutcome::NoCard, {}};
    // Each product's cards, in the entries' order.
    std::vector<std::pair<Text, std::vector<LedgerEntry*>>> products;
    // Groups entries by product in order of first appearance: entries for A, B, A give A with
    // entries 0 and 2, then B with entry 1. That order later lets products[k] and stockPaths[k]
    // refer to the same product.
    for (LedgerEntry& entry : entries) {
        auto product = std::find_if(products.begin(), products.end(),
                                    [&](const auto& known) { return known.first == entry.product; });
        if (product == products.end()) product = products.insert(products.end(), {entry.product, {}});
        product->second.push_back(&entry);
    }
    std::vector<Text> stockPaths;
    for (const auto& [product, cardsOfIt] : products) {
        // The sold store must be at hand too before a card leaves the stock:
        // it is where the card goes once the server has it.
        const Text stockPath = stockStorePath(baseDirectory, product);
        // Every product's stores are checked before anything is written, so an unreachable product
        // stops the order before any card leaves any stock.
        if (!ledger.isOpen() || !exact_store::open(db, discardStorePath(baseDirectory, product)) ||
            !exact_store::open(db, stockPath)) {
            return {CardStoreOutcome::Unreachable, {}};
        }
        db.goFirst();
        // Only peeks at the stock's first records: a product's i-th entry gets its i-th card, and
        // a card lacking a number or password ends the whole order with NoCard before any write.
        for (LedgerEntry* entry : cardsOfIt) {
            const Card card = currentCard(db);
            if (card.number.empty() || card.password.empty()) {
                if (shortProduct != nullptr) *shortProduct = product;
                return {CardStoreOutcome::NoCard, {}};
            }
            entry->card = card;
            db.skipRecord();
        }
        stockPaths.push_back(stockPath);
    }
    // Set before ledger.reserve is given the entries, so the ledger's work sees every entry
    // reserved at now.
    for (LedgerEntry& entry : entries) {
        entry.state = LedgerState::Reserved;
        entry.reservedAt = now;
    }
    const bool reserved = db.inTransactionAcross(stockPaths, ledger.path(), ledger.reserve(&entries, now), [&] {
        for (std::size_t k = 0; k < stockPaths.size(); ++k) {
            if (!exact_store::select(db, stockPaths[k])) return false;
            db.goFirst();
            // Deletes as many leading records as were peeked: for two entries of one product it
            // deletes, skips, deletes, skips, then purges, removing exactly those two cards.
            for (std::size_t taken = 0; taken < products[k].second.size(); ++taken) {
                if (!db.deleteRecord() || !db.skipRecord()) return false;
            }
            if (!db.purgeDeleted()) return false;
        }
        return true;
    });
    // On failure each entry's card and id are cleared, so the caller is left with no sign of a
    // reservation.
    if (!reserved) {
        for (LedgerEntry& entry : entries) {
            entry.card = {};
            entry.id = 0;
        }
    }
    // entries is not empty here, so stockPaths holds at least the first product's path, which
    // names the failure in the log.
    return written(reserved, db, "reserving an order's cards", stockPaths.front());
}

CardStoreResult CardStore::recordReported(DeliveryLedger& ledger, const LedgerEntry& reserved, const Text& soldTime,
                                          std::int64_t now) {
    // The ledger's work comes from the entry's id and last status; the sold record takes the
    // reserved card's number and password with soldTime.
    return withLedger(soldPath_, ledger, ledger.report(reserved.id, reserved.lastStatus, now), [&] {
        return db_.addRecord({reserved.card.number, reserved.card.password, soldTime});
    });
}

CardStoreResult CardStore::returnReserved(DeliveryLedger& ledger, const LedgerEntry& reserved, std::int64_t now) {
    // A one-card order returned to this product's stock, with no sold time.
    return settleOrderCards(db_, baseDirectory_, ledger, {ownCard(reserved)}, LedgerState::Returned, {}, now);
}

CardStoreResult CardStore::recordReservedAsSold(DeliveryLedger& ledger, const LedgerEntry& reserved,
                                                const Text& soldTime, std::int64_t now) {
    return settleOrderCards(db_, baseDirectory_, ledger, {ownCard(reserved)}, LedgerState::SoldByHand, soldTime, now);
}

LedgerEntry CardStore::ownCard(LedgerEntry entry) const {
    // Replaces any product the entry carried, so the free functions reach this CardStore's stores.
    entry.product = product_;
    return entry;
}

CardStoreResult settleOrderCards(RecordDatabase& db, const Text& baseDirectory, DeliveryLedger& ledger,
                                 const std::vector<LedgerEntry>& reserved, LedgerState decision, const Text& soldTime,
                                 std::int64_t now) {
    // Only Returned and SoldByHand are decisions; any other state, or an empty list, is refused as
    // NoSuchCard before any store is touched.
    const bool toStock = decision == LedgerState::Returned;
    if (reserved.empty() || (!toStock && decision != LedgerState::SoldByHand))
        return {CardStoreOutcome::NoSuchCard, {}};
    // The store each card goes to, and the ids whose entries it settles.
    std::vector<Text> paths;
    std::vector<std::int64_t> ids;
    for (const LedgerEntry& entry : reserved) {
        const Text path =
            toStock ? stockStorePath(baseDirectory, entry.product) : discardStorePath(baseDirectory, entry.product);
        // Each card's destination store and the ledger are checked up front; paths is
        // de-duplicated, so two cards of one product put its store into the transaction once.
        if (!ledger.isOpen() || !exact_store::open(db, path)) return {CardStoreOutcome::Unreachable, {}};
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
        ids.push_back(entry.id);
    }
    const bool settled = db.inTransactionAcross(paths, ledger.path(), ledger.settle(ids, decision, now), [&] {
        if (!toStock) {
            // SoldByHand appends the cards in the entries' order, each selecting its product's
            // sold store first.
            return std::all_of(reserved.begin(), reserved.end(), [&](const LedgerEntry& entry) {
                return exact_store::select(db, discardStorePath(baseDirectory, entry.product)) &&
                       db.addRecord({entry.card.number, entry.card.password, soldTime});
            });
        }
        // Back in front of the stock, each with its own time, in the order
        // they left it: the last one goes back first.
        return std::all_of(reserved.rbegin(), reserved.rend(), [&](const LedgerEntry& entry) {
            // For entries e0 and e1 of one product, e1 is prepended first and e0 then lands in
            // front of it, so e0 heads the stock again.
            return exact_store::select(db, stockStorePath(baseDirectory, entry.product)) &&
                   db.prependRecord({entry.card.number, entry.card.password, entry.card.time});
        });
    });
    // paths.front() is the first entry's destination and serves only to name the log line.
    return written(settled, db, toStock ? "returning cards to stock" : "recording cards as sold", paths.front());
}

}  // namespace zenvik
