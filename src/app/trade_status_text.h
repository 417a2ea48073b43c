#pragma once
// The words of the delivery loop: TradeStatusLabel's captions, the loop's
// message boxes and its tray notices.

#include "delivery/delivery_loop.h"

#include <QString>

namespace zenvik {

QString tradeStatusCaption(TradeStatus status);
QString deliveryNoticeText(DeliveryNotice notice);

// A tray notice: its title and its line.
struct TrayNoticeText {
    QString title;
    QString message;
};
TrayNoticeText trayNoticeText(const TrayNotice& notice);

} // namespace zenvik
