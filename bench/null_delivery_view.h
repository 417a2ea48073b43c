#pragma once
// A DeliveryView with no window behind it, for the benchmarks that run the
// delivery loop: it gives the delivery server's address and the period "1"
// (10 s) and takes in every caption, notice and consign step without a word.

#include "delivery/delivery_loop.h"

#include <utility>

namespace zenvik::bench {

class NullView : public DeliveryView {
public:
    explicit NullView(Text server) : server_(std::move(server)) {}
    Text serverAddressText() const override { return server_; }
    Text periodText() const override { return "1"; }
    void showTradeStatus(TradeStatus, int) override {}
    void tell(DeliveryNotice) override {}
    void notify(const TrayNotice&) override {}
    void loadConsignPage(std::int64_t, const Text&) override {}
    bool pressConsignButton(std::int64_t) override { return true; }

private:
    Text server_;
};

} // namespace zenvik::bench
