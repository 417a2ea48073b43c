#pragma once
// The delivery as the program runs it: the delivery ledger, the delivery
// loop and its timers. The start sequence makes it and keeps it until
// the program ends; a window shows what it tells and hands it what the
// seller types, and the browser side loads and presses consign pages for it.
// Without a window attached it delivers all the same and shows nothing.

#include "delivery/delivery_loop.h"
#include "platform/timer.h"

#include <memory>

namespace zenvik {

class DeliveryService : private DeliveryView, private ConsignPages {
public:
    DeliveryService(const ProgramSettings& settings, RecordDatabase& db, HttpClient& http, TimerFactory& timers);
    ~DeliveryService() override;
    DeliveryService(const DeliveryService&) = delete;
    DeliveryService& operator=(const DeliveryService&) = delete;

    // What shows the delivery's captions, boxes and notices, and what loads
    // and presses consign pages; nullptr for none.
    void attach(DeliveryView* view, ConsignPages* consignPages);

    // The seller's boxes, handed over whenever they change.
    void setServerAddressText(const Text& text) { seller_.serverAddress = text; }
    void setPeriodText(const Text& text) { seller_.period = text; }
    const SellerSettings& sellerSettings() const { return seller_; }
    // "设置" with "自动发货" ticked or not: polling at the period the box
    // holds, or none. Switched from off to on outside a consign cycle, the
    // first poll comes at once.
    void switchMonitoring(bool on);
    // Stops every timer: the program is ending.
    void stop();

    LedgerOpening openLedger() { return loop_->openLedger(); }
    DeliveryLedger& ledger() { return ledger_; }
    DeliveryLoop& loop() { return *loop_; }
    Timer& monitorTimer() { return *monitor_; }
    Timer& consignTimer() { return *consign_; }
    Timer& bufferTimer() { return *buffer_; }

private:
    // DeliveryView and ConsignPages, passed on to what is attached.
    void showTradeStatus(TradeStatus status, int httpStatus) override;
    void tell(DeliveryNotice notice) override;
    void notify(const TrayNotice& notice) override;
    void load(std::int64_t entryId, const Text& url) override;
    bool press(std::int64_t entryId) override;

    SellerSettings seller_;
    DeliveryLedger ledger_;
    std::unique_ptr<Timer> monitor_;
    std::unique_ptr<Timer> consign_;
    std::unique_ptr<Timer> buffer_;
    std::unique_ptr<Timer> pollSoon_;
    DeliveryView* view_ = nullptr;
    ConsignPages* consignPages_ = nullptr;
    std::unique_ptr<DeliveryLoop> loop_;
};

}  // namespace zenvik
