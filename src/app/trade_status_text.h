#pragma once
// The words of the delivery loop: TradeStatusLabel's captions, the loop's
// message boxes and its tray notices.

#include "delivery/delivery_loop.h"

#include <QString>

namespace zenvik {

// httpStatus: the delivery server's answer, named by ServerRefused.
QString tradeStatusCaption(TradeStatus status, int httpStatus);
// Said at start when the ledger file was written by a newer version.
QString ledgerTooNewText(const QString& path);
QString deliveryNoticeText(DeliveryNotice notice);

// A tray notice: its title and its line.
struct TrayNoticeText {
    QString title;
    QString message;
};
TrayNoticeText trayNoticeText(const TrayNotice& notice);

}  // namespace zenvik
