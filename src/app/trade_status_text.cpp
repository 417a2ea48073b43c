/*
 * Maps the delivery loop's trade statuses, message-box notices and tray notice kinds to the
 * Chinese words the window, its message boxes and the tray show. Numbers (an HTTP status, the
 * order limits, the stock left) and names (product, order, buyer) are filled in with QString::arg.
 * trayNoticeText also feeds remoteNoticeWords, so the same title and message serve as a tray
 * notice and as a remote notice's subject and text.
 */
#include "app/trade_status_text.h"

#include "qt/qt_text.h"

namespace zenvik {

// Each caption says what happened and, where the seller has to act, what to
// do; TradeStatusLabel shows two short lines.
QString tradeStatusCaption(TradeStatus status, int httpStatus) {
    // Every TradeStatus has a case; only ServerRefused uses httpStatus, all the others ignore it.
    switch (status) {
    case TradeStatus::NoTrade: return QStringLiteral("当前没有交易");
    case TradeStatus::Handling: return QStringLiteral("有一笔交易正在处理");
    case TradeStatus::SignedOut: return QStringLiteral("淘宝登录已失效，请在首页浏览器重新登录");
    case TradeStatus::PageChanged: return QStringLiteral("无法识别淘宝订单页面，请更新本程序");
    case TradeStatus::NetworkDown: return QStringLiteral("无法连接淘宝，请检查网络");
    case TradeStatus::NoConsignLink: return QStringLiteral("当前订单没有发货链接，请手动处理该订单");
    case TradeStatus::SeveralItems: return QStringLiteral("当前订单所含商品过多，请手动处理该订单");
    case TradeStatus::SeveralCards: return QStringLiteral("订单购买数量过多或无法识别，请手动处理");
    case TradeStatus::StockShort: return QStringLiteral("库存卡密不够当前订单所需，请及时加卡");
    case TradeStatus::ServerAddressInvalid: return QStringLiteral("服务器地址无效，卡密未发出，请修改");
    case TradeStatus::LedgerUnavailable: return QStringLiteral("发货记录无法打开，卡密未发出");
    case TradeStatus::StoresUnavailable: return QStringLiteral("该商品的卡密库无法打开，卡密未发出");
    case TradeStatus::ServerNotReached: return QStringLiteral("发货服务器无法连接，卡密未发出");
    case TradeStatus::ServerMaybeReached: return QStringLiteral("发货服务器无回应，将以同一张卡密重试");
    case TradeStatus::SentButNotRecorded: return QStringLiteral("卡密已发出，但无法记入已售卡密库");
    // A status of 404, for example, shows "服务器拒绝（HTTP 404）".
    case TradeStatus::ServerRefused: return QStringLiteral("服务器拒绝（HTTP %1），请检查地址").arg(httpStatus);
    case TradeStatus::OrderMismatch: return QStringLiteral("订单与发货记录不符，请手动处理该订单");
    case TradeStatus::LedgerTooNew: return QStringLiteral("发货记录来自更新版本，卡密未发出");
    case TradeStatus::Unconfirmed: return QStringLiteral("订单多次发货仍未确认，请到淘宝检查");
    }
    // Reached only for a value outside the enumerators: an empty caption.
    return {};
}

// The path appears as given between the quotes, with no shortening.
QString ledgerTooNewText(const QString& path) {
    return QStringLiteral(
               "发货记录文件“%1”是更新版本的本程序写入的，这个版本不能使用它，因此不会自动发货。"
               "请使用更新的版本，或者退出本程序。")
        .arg(path);
}

// Two notices only; any other value gives an empty text below.
QString deliveryNoticeText(DeliveryNotice notice) {
    switch (notice) {
    case DeliveryNotice::ManualOrder: return QStringLiteral("当前有一笔非自动发货的订单需要处理，请手动处理");
    case DeliveryNotice::SoldOut: return QStringLiteral("亲，您的卡密已经卖完了喔，请及时加卡！");
    }
    return {};
}

TrayNoticeText trayNoticeText(const TrayNotice& notice) {
    // Converted once up front; the cases that name no product leave it unused.
    const QString product = toQString(notice.product);
    switch (notice.kind) {
    case TrayNotice::Kind::SignedOut:
        return {QStringLiteral("需要重新登录"),
                QStringLiteral("淘宝登录已失效，自动发货无法进行，请在首页的浏览器中重新登录。")};
    case TrayNotice::Kind::PageChanged:
        return {QStringLiteral("无法识别订单页面"),
                QStringLiteral("淘宝订单页面已变化，自动发货无法进行，请更新本程序。")};
    case TrayNotice::Kind::NetworkDown:
        return {
            QStringLiteral("无法连接淘宝"),
            QStringLiteral("连续%1次无法连接淘宝，请检查网络。").arg(NotificationPolicy::kNetworkPollsBeforeNotice)};
    case TrayNotice::Kind::ServerUnreachable:
        return {QStringLiteral("发货服务器无法连接"),
                QStringLiteral("卡密未能送达发货服务器，程序会以同一张卡密重试，请检查发货服务器。")};
    case TrayNotice::Kind::ServerRefused:
        return {
            QStringLiteral("发货服务器拒绝了请求"),
            QStringLiteral("发货服务器回答HTTP %1，卡密留给该订单并会重试，请检查服务器地址。").arg(notice.httpStatus)};
    case TrayNotice::Kind::StockLow:
        return {QStringLiteral("卡密不足"),
                QStringLiteral("“%1”只剩%2张卡密，请及时加卡。").arg(product).arg(notice.stockLeft)};
    case TrayNotice::Kind::SoldOut:
        return {QStringLiteral("卡密已卖完"),
                QStringLiteral("“%1”的卡密已经卖完或不够订单所需，有订单在等待发货，请及时加卡。").arg(product)};
    case TrayNotice::Kind::LeftToSeller: {
        const QString order = toQString(notice.order);
        // NoConsignLink, None and any other reason all leave the inner switch and get the
        // no-consign-link message below it.
        switch (notice.reason) {
        case SellerReason::SeveralItems:
            return {QStringLiteral("订单需要手动处理"),
                    QStringLiteral("订单%1所含商品超过%2种，不能自动发货，请到淘宝手动处理。")
                        .arg(order)
                        .arg(kMaxItemsPerOrder)};
        case SellerReason::Quantity:
            return {QStringLiteral("订单需要手动处理"),
                    QStringLiteral("订单%1的购买数量无法识别或超过%2张，不能自动发货，请到淘宝手动处理。")
                        .arg(order)
                        .arg(kMaxCardsPerItem)};
        case SellerReason::NoConsignLink:
        case SellerReason::None: break;
        }
        return {QStringLiteral("订单需要手动处理"),
                QStringLiteral("订单%1没有发货链接，不能自动发货，请到淘宝手动处理。").arg(order)};
    }
    case TrayNotice::Kind::Delivered:
        // The two-argument arg fills %1 with the product and %2 with the buyer in one pass.
        return {QStringLiteral("已发货"), QStringLiteral("“%1”已发给买家%2。").arg(product, toQString(notice.buyer))};
    }
    // An empty title and message for a kind outside the enumerators.
    return {};
}

}  // namespace zenvik
