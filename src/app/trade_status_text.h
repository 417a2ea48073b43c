#pragma once
// The words of the delivery loop: TradeStatusLabel's captions and the loop's
// message boxes.

#include "delivery/delivery_loop.h"

#include <QString>

namespace zenvik {

QString tradeStatusCaption(TradeStatus status);
QString deliveryNoticeText(DeliveryNotice notice);

} // namespace zenvik
