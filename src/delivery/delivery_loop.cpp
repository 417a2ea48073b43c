#include "delivery/delivery_loop.h"

#include "delivery/order_page.h"
#include "delivery/percent_encode.h"
#include "store/card_store.h"
#include "store/catalogue.h"
#include "store/delivered_orders.h"

namespace zenvik {

namespace {

constexpr std::int32_t kConsignPeriod = 500;
constexpr std::int32_t kBufferPeriod = 2000;

const Text& noTradeCaption() {
    static const Text caption = text::narrow("当前没有交易");
    return caption;
}

const Text& tradeCaption() {
    static const Text caption = text::narrow("有一笔交易正在处理");
    return caption;
}

Text deliveryRequestUrl(const Text& serverAddress, const OrderSnapshot& order, const Card& card) {
    return "http://" + serverAddress + "?name=" + percentEncode(order.buyerNick) +
           "&ddh=" + percentEncode(order.orderNumber) + "&card=" + percentEncode(card.number) +
           "&key=" + percentEncode(card.password);
}

} // namespace

Text orderListUrl(const ProgramSettings& settings) {
    return "http://" + settings.shopHost +
           "/user/order_list_new.htm?spm=z7c6l.5.7.5.lODrrJ&order_status_show=send&mytmenu=fh&utkn=" +
           settings.utkn + "&scm=1028.1.1.301";
}

DeliveryLoop::DeliveryLoop(const ProgramSettings& settings, RecordDatabase& db, HttpClient& http,
                           Dialogs& dialogs, DeliveryView& view, DeliveryTimers timers)
    : settings_(settings), db_(db), http_(http), dialogs_(dialogs), view_(view), timers_(timers) {
    timers_.monitor.setHandler([this] { pollOrderList(); });
    timers_.consign.setHandler([this] { consignTick(); });
    timers_.buffer.setHandler([this] { bufferTick(); });
}

DeliveryLoop::~DeliveryLoop() {
    timers_.monitor.setHandler(nullptr);
    timers_.consign.setHandler(nullptr);
    timers_.buffer.setHandler(nullptr);
}

void DeliveryLoop::pollOrderList() {
    // MonitorTimer keeps ticking while a message box of an earlier tick is
    // open; running those ticks would pile the boxes up.
    if (informing_) return;

    OrderListPage page = readOrderList(http_.get({orderListUrl(settings_)}), settings_.shopHost);
    snapshot_.pageText = std::move(page.pageText);
    snapshot_.orderNumber = std::move(page.first.orderNumber);
    snapshot_.productTitle = std::move(page.first.productTitle);
    snapshot_.buyerNick = std::move(page.first.buyerNick);
    snapshot_.consignId = std::move(page.first.consignId);
    if (page.outcome != PollOutcome::OrdersWaiting || snapshot_.consignId.empty()) {
        view_.setTradeStatus(noTradeCaption());
        return;
    }

    Catalogue catalogue(db_, settings_.baseDirectory);
    if (!catalogue.open() || !catalogue.holds(snapshot_.productTitle)) {
        inform(text::narrow("当前有一笔非自动发货的订单需要处理，请手动处理"));
        return;
    }
    view_.setTradeStatus(deliverCard());
}

Text DeliveryLoop::deliverCard() {
    view_.loadConsignPage(consignUrl(settings_.shopHost, snapshot_.consignId));

    DeliveredOrders delivered(db_, settings_.baseDirectory);
    const std::optional<bool> wasDelivered = delivered.holds(snapshot_.orderNumber);
    if (!wasDelivered) return text::narrow("已发货订单记录无法打开，卡密未发出");
    if (*wasDelivered) {
        // The order already has its card; it is still listed because its
        // consignment has not taken effect. Press the button again.
        startConsignCycle();
        return tradeCaption();
    }

    // Both stores must be the product's own and at hand before a card leaves
    // the stock: a card sent but not recorded as sold would be sold again.
    CardStore stores(db_, settings_.baseDirectory, snapshot_.productTitle);
    const std::optional<Card> card = stores.reachable() ? stores.firstStockCard() : std::nullopt;
    if (!card) return text::narrow("该商品的卡密库无法打开，卡密未发出");
    if (card->number.empty() || card->password.empty()) {
        inform(text::narrow("亲，您的卡密已经卖完了喔，请及时加卡！"));
        return tradeCaption();
    }

    // A card that went out but stayed in stock belongs to its order: handing
    // it to the next order, say after the seller consigned the first by hand,
    // would sell it twice.
    const Text sentUnrecorded = text::narrow("卡密已发出，但无法记入已售卡密库");
    if (unrecorded_ && unrecorded_->cardNumber == card->number && unrecorded_->password == card->password &&
        unrecorded_->orderNumber != snapshot_.orderNumber)
        return sentUnrecorded;

    // Any answer of the server, whatever its status, means it has the card;
    // no answer at all means it may not, so the card stays in stock for the
    // next tick.
    if (!http_.get({deliveryRequestUrl(view_.serverAddressText(), snapshot_, *card), false, true}))
        return text::narrow("发货服务器无法连接，卡密未发出");

    if (stores.sellFirstCard(*card, text::timeStampNow(), delivered, snapshot_.orderNumber) !=
        CardStoreOutcome::Done) {
        unrecorded_ = UnrecordedSale{snapshot_.orderNumber, card->number, card->password};
        return sentUnrecorded;
    }
    unrecorded_.reset();

    startConsignCycle();
    return tradeCaption();
}

void DeliveryLoop::startConsignCycle() {
    timers_.monitor.setPeriod(0);
    timers_.consign.setPeriod(kConsignPeriod);
}

void DeliveryLoop::consignTick() {
    view_.pressConsignButton();
    timers_.buffer.setPeriod(kBufferPeriod);
}

void DeliveryLoop::bufferTick() {
    timers_.consign.setPeriod(0);
    timers_.buffer.setPeriod(0);
    timers_.monitor.setPeriod(text::monitorPeriod(view_.periodText()));
}

void DeliveryLoop::inform(const Text& message) {
    informing_ = true;
    dialogs_.inform(message);
    informing_ = false;
}

} // namespace zenvik
