/*
 * Turns tray notices into the plain UTF-8 subject and text of remote notices, reusing
 * trayNoticeText's title and message, and sorts notice kinds into the stopping weight or the rest
 * for counting against the notice limit.
 */
#include "app/remote_notice_text.h"

#include "app/trade_status_text.h"

#include <QString>

namespace zenvik {

// Six kinds that halt deliveries return Stopping; StockLow, LeftToSeller and Delivered break out
// of the switch and reach the Other below.
NoticeWeight noticeWeight(TrayNotice::Kind kind) {
    switch (kind) {
    case TrayNotice::Kind::SignedOut:
    case TrayNotice::Kind::PageChanged:
    case TrayNotice::Kind::NetworkDown:
    case TrayNotice::Kind::ServerUnreachable:
    case TrayNotice::Kind::ServerRefused:
    case TrayNotice::Kind::SoldOut: return NoticeWeight::Stopping;
    case TrayNotice::Kind::StockLow:
    case TrayNotice::Kind::LeftToSeller:
    case TrayNotice::Kind::Delivered: break;
    }
    return NoticeWeight::Other;
}

std::pair<std::string, std::string> remoteNoticeWords(const TrayNotice& notice) {
    const TrayNoticeText words = trayNoticeText(notice);
    return {words.title.toStdString(), words.message.toStdString()};
}

// The count is written into the text as is, e.g. 7 gives "另有7条没有发送".
std::pair<std::string, std::string> heldBackNoticeWords(int count) {
    return {QStringLiteral("通知过多").toStdString(),
            QStringLiteral("过去一小时内的通知太多，另有%1条没有发送。请打开程序查看发货记录和托盘通知。")
                .arg(count)
                .toStdString()};
}

}  // namespace zenvik
