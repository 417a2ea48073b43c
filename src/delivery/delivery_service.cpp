/*
 * Builds the delivery's four timers and its loop, and itself acts as the loop's view and consign
 * pages, passing each call on to whatever window and browser are attached, or dropping it when
 * none is. switchMonitoring sets the poll period from the period box, and stop silences every
 * timer.
 */
#include "delivery/delivery_service.h"

#include "text/narrow_text.h"

namespace zenvik {

// loop_ is declared after seller_, ledger_ and the timers, so it is built after them and destroyed
// before them, and the references it holds stay valid for its whole life.
DeliveryService::DeliveryService(const ProgramSettings& settings, RecordDatabase& db, HttpClient& http,
                                 TimerFactory& timers)
    : monitor_(timers.createTimer()),
      consign_(timers.createTimer()),
      buffer_(timers.createTimer()),
      pollSoon_(timers.createTimer()),
      loop_(std::make_unique<DeliveryLoop>(settings, db, ledger_, http, seller_, static_cast<DeliveryView&>(*this),
                                           static_cast<ConsignPages&>(*this),
                                           DeliveryTimers{*monitor_, *consign_, *buffer_, *pollSoon_})) {}

DeliveryService::~DeliveryService() = default;

void DeliveryService::attach(DeliveryView* view, ConsignPages* consignPages) {
    view_ = view;
    consignPages_ = consignPages;
}

void DeliveryService::switchMonitoring(bool on) {
    const bool wasOff = monitor_->period() == 0 && consign_->period() == 0;
    const std::int32_t period = on ? text::monitorPeriod(seller_.period) : 0;
    monitor_->setPeriod(period);
    // A period of zero or less also stops a poll queued by pollSoon, so nothing polls after
    // monitoring is switched off.
    if (period <= 0) pollSoon_->setPeriod(0);
    if (wasOff && period > 0) loop_->pollSoon();
}

void DeliveryService::stop() {
    monitor_->setPeriod(0);
    consign_->setPeriod(0);
    buffer_->setPeriod(0);
    pollSoon_->setPeriod(0);
}

void DeliveryService::showTradeStatus(TradeStatus status, int httpStatus) {
    if (view_) view_->showTradeStatus(status, httpStatus);
}

void DeliveryService::tell(DeliveryNotice notice) {
    if (view_) view_->tell(notice);
}

void DeliveryService::notify(const TrayNotice& notice) {
    if (view_) view_->notify(notice);
}

void DeliveryService::load(std::int64_t entryId, const Text& url) {
    if (consignPages_) consignPages_->load(entryId, url);
}

// With no consign pages attached, no press reaches a page, so the result is false.
bool DeliveryService::press(std::int64_t entryId) { return consignPages_ && consignPages_->press(entryId); }

}  // namespace zenvik
