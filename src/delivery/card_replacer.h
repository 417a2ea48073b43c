#pragma once
// 补发: a buyer found the card bad, and the seller sends another one. The
// replacement takes the product's oldest card for the same order, goes to
// the delivery server with the same name and ddh, and is recorded as sold,
// on the ledger's road: a replacement that got no answer stays reserved for
// that order, and only the seller sends it again. Nothing is consigned: the
// order was consigned with its first card.

#include "store/delivery_ledger.h"

#include <cstdint>

namespace zenvik {

// What a replacement came to; the window words each.
enum class ReplacementOutcome {
    Sent,                  // the server took the card, and it is recorded as sold
    NotReplaceable,        // the card is not one that was handed out, is replaced, or its replacement waits
    NoCard,                // the product's stock is empty: nothing taken, nothing sent
    ServerAddressInvalid,  // the server address cannot carry a request: nothing taken, nothing sent
    LedgerUnavailable,     // the ledger cannot be opened, read or written: nothing sent
    StoresUnavailable,     // the product's stores cannot be reached: nothing sent
    ServerNotReached,      // nothing reached the server; the card waits, reserved for the order
    ServerMaybeReached,    // no answer: the server may have the card; it waits, reserved for the order
    ServerRefused,         // the server answered with a status other than 2xx; the card waits
    SentButNotRecorded,    // the server has the card, but it could not be recorded as sold; it waits
};

struct Replacement {
    ReplacementOutcome outcome = ReplacementOutcome::LedgerUnavailable;
    int httpStatus = 0;  // with ServerRefused, the server's answer
    LedgerEntry entry;   // the replacement as it stands, once one was reserved
};

class CardReplacer {
public:
    virtual ~CardReplacer() = default;
    // A fresh card for the card of the entry `deliveredId`.
    virtual Replacement replaceCard(std::int64_t deliveredId) = 0;
    // The reserved replacement `replacementId` goes to the server again,
    // with the same card.
    virtual Replacement sendReplacementAgain(std::int64_t replacementId) = 0;
};

}  // namespace zenvik
