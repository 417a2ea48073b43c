/*
 * Narrates the demo by polling every 100 ms. Each look reports, in arrival order, the requests
 * that have reached the fake shop and the fake delivery server since the last look, then any
 * change in the watched window's two status labels. Counters of requests already seen keep each
 * request from being told twice. Delivery requests are counted, and consign ids are collected in a
 * set. A flag, raised when the trade label returns to its no-trade caption after a consign, feeds
 * allDone together with the shop's waiting orders.
 */
#include "narrator.h"

#include "account.h"
#include "qt/qt_text.h"

#include <QByteArray>
#include <QLabel>
#include <QStringList>

#include <algorithm>

namespace zenvik::demo {

namespace {

// When the trade label shows this after at least one consign, the program counts as idle again.
const QString kNoTradeCaption = QStringLiteral("当前没有交易");

// The query's values as the delivery server reads them: percent-decoded to
// code page 936 bytes, shown as text.
QString decodedQuery(const std::string& target) {
    // Without a '?' there is no query and the text is empty. A pair without '=' shows as its key
    // with an empty value. For example "?card=%D6%D0" is shown as "card=中".
    const std::size_t question = target.find('?');
    if (question == std::string::npos) return {};
    QStringList shown;
    const QByteArray query = QByteArray::fromStdString(target.substr(question + 1));
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray key = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : QByteArray::fromPercentEncoding(pair.mid(equals + 1));
        shown << QString::fromLatin1(key) + QStringLiteral("=") + toQString(value.toStdString());
    }
    return shown.join(QStringLiteral(", "));
}

// With no '=', find gives npos, and npos + 1 wraps to 0, so the whole target is returned.
QString afterEquals(const std::string& target) { return QString::fromStdString(target.substr(target.find('=') + 1)); }

// Points into the copies of the request lists that tellRequests holds, so it is valid only during
// that call.
struct Arrival {
    const test::RecordedRequest* request;
    bool atShop;
};

}  // namespace

Narrator::Narrator(const test::FakeShop& shop, const test::FakeDeliveryServer& delivery, QDir pictures)
    : shop_(shop), delivery_(delivery), pictures_(std::move(pictures)) {
    // Polling starts here, before any window is watched; tellCaptions does nothing until one is.
    connect(&ticker_, &QTimer::timeout, this, &Narrator::look);
    ticker_.start(100);
}

// Clearing the last captions makes the new window's current captions be told once. window_ is a
// QPointer, so it becomes null when the window is destroyed.
void Narrator::watch(QWidget* window) {
    window_ = window;
    tradeStatus_.clear();
    monitorState_.clear();
    look();
}

bool Narrator::savePicture(const QString& name) {
    const QString path = pictures_.filePath(name);
    if (!window_ || !window_->grab().save(path)) {
        tell(QStringLiteral("could not save the picture ") + path);
        return false;
    }
    tell(QStringLiteral("picture of MainWindow saved: ") + path);
    return true;
}

// The idle flag is cleared by every new consign, so it holds only if the trade label has shown the
// no-trade caption since the last one.
bool Narrator::allDone(std::size_t ordersArrived) const {
    return consignments() >= ordersArrived && idleSinceLastConsign_ && shop_.orders().empty();
}

void Narrator::look() {
    tellRequests();
    tellCaptions();
}

// Both servers' new requests in the order they arrived.
void Narrator::tellRequests() {
    // auto deduces a value type here, so these are copies, and the Arrival pointers below point
    // into them.
    const auto shopRequests = shop_.requests();
    const auto deliveryRequests = delivery_.requests();
    std::vector<Arrival> arrivals;
    for (std::size_t i = shopSeen_; i < shopRequests.size(); ++i) arrivals.push_back({&shopRequests[i], true});
    for (std::size_t i = deliverySeen_; i < deliveryRequests.size(); ++i)
        arrivals.push_back({&deliveryRequests[i], false});
    shopSeen_ = shopRequests.size();
    deliverySeen_ = deliveryRequests.size();
    // Sorted by arrival time. stable_sort keeps shop requests ahead of delivery requests that
    // arrived at the same time, because the shop's were pushed first.
    std::stable_sort(arrivals.begin(), arrivals.end(),
                     [](const Arrival& a, const Arrival& b) { return a.request->at < b.request->at; });

    for (const Arrival& arrival : arrivals) {
        const std::string& target = arrival.request->target;
        // Every request to the delivery server counts as a delivery. Shop requests are told by
        // path prefix, and any other path is passed over.
        if (!arrival.atShop) {
            tellDelivery(target);
        } else if (target.starts_with("/user/order_list_new.htm")) {
            tellOrderList(*arrival.request);
        } else if (target.starts_with("/user/consign.htm")) {
            tell(QStringLiteral("shop: ConsignBrowser opens the consign page of order ") + afterEquals(target));
        } else if (target.starts_with("/consign_done")) {
            tellConsign(afterEquals(target));
        }
    }
}

void Narrator::tellOrderList(const test::RecordedRequest& request) {
    // Order-list loads from the browser engine are the home page showing the list, not a poll.
    const auto agent = request.headers.find("User-Agent");
    if (agent != request.headers.end() && agent->second.find("QtWebEngine") != std::string::npos) {
        tell(QStringLiteral("shop: the home page's browser shows the order list"));
        return;
    }
    // The poll has ended when this runs: its caption is on the label, and
    // no consign button can have been pressed since.
    const auto* trade = window_ ? window_->findChild<QLabel*>(QStringLiteral("标签4")) : nullptr;
    tell(QStringLiteral("shop: MonitorTimer polls the order list (%1 waiting); TradeStatusLabel shows \"%2\"")
             .arg(shop_.orders().size())
             .arg(trade ? trade->text() : QString()));
}

void Narrator::tellDelivery(const std::string& target) {
    // Pictures are numbered by this count: during_1.png, during_2.png and so on.
    ++deliveries_;
    tell(QStringLiteral("delivery server: GET %1").arg(QString::fromStdString(target)));
    tell(QStringLiteral("  card delivered, decoded: ") + decodedQuery(target));
    savePicture(QStringLiteral("during_%1.png").arg(deliveries_));
}

void Narrator::tellConsign(const QString& consignId) {
    // consignments() is the size of this set, so a second press for the same order is told but not
    // counted.
    if (consigned_.contains(consignId)) {
        tell(QStringLiteral("shop: button \"无需物流\" pressed again on the page of order %1").arg(consignId));
        return;
    }
    consigned_.insert(consignId);
    idleSinceLastConsign_ = false;
    tell(QStringLiteral("shop: button \"无需物流\" pressed, order %1 is consigned and leaves the list").arg(consignId));
}

void Narrator::tellCaptions() {
    if (!window_) return;
    const auto* monitor = window_->findChild<QLabel*>(QStringLiteral("标签3"));
    const auto* trade = window_->findChild<QLabel*>(QStringLiteral("标签4"));
    // Each label is told only when its text differs from the last one told.
    if (monitor && monitor->text() != monitorState_) {
        monitorState_ = monitor->text();
        tell(QStringLiteral("MonitorStateLabel: ") + monitorState_);
    }
    if (!trade || trade->text() == tradeStatus_) return;
    tradeStatus_ = trade->text();
    tell(QStringLiteral("TradeStatusLabel: ") + tradeStatus_);
    if (tradeStatus_ == kNoTradeCaption && !consigned_.isEmpty()) idleSinceLastConsign_ = true;
}

}  // namespace zenvik::demo
