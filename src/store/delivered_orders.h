#pragma once
// The orders that have been delivered a card, kept in "delivered.edb" so
// that no order gets a second card, also after a restart or when the shop
// lists an order again before its consignment has taken effect. An order is
// put on record together with its card's sale, by CardStore::sellFirstCard.

#include "store/record_database.h"

#include <optional>

namespace zenvik {

std::vector<FieldSpec> deliveredFields();  // "订单编号", "时间"

class DeliveredOrders {
public:
    DeliveredOrders(RecordDatabase& db, const Text& baseDirectory);

    const Text& path() const { return path_; }

    // Opens the record, creating it when there is no file yet; true when it
    // is reached at its own path.
    bool open();

    // Whether the order number is on record; nothing when the record cannot
    // be opened or created.
    std::optional<bool> holds(const Text& orderNumber);

private:
    RecordDatabase& db_;
    Text path_;
};

} // namespace zenvik
