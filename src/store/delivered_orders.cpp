#include "store/delivered_orders.h"

#include "store/exact_store.h"
#include "store/store_paths.h"

namespace zenvik {

std::vector<FieldSpec> deliveredFields() {
    return {FieldSpec{text::narrow("订单编号")}, FieldSpec{text::narrow("时间")}};
}

DeliveredOrders::DeliveredOrders(RecordDatabase& db, const Text& baseDirectory)
    : db_(db), path_(deliveredStorePath(baseDirectory)) {}

bool DeliveredOrders::open() {
    return exact_store::openOrCreate(db_, path_, deliveredFields());
}

std::optional<bool> DeliveredOrders::holds(const Text& orderNumber) {
    if (!open()) return std::nullopt;
    db_.goFirst();
    return db_.findRecord([&] { return db_.readField(1) == orderNumber; });
}

} // namespace zenvik
