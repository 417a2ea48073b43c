// Saves a picture of the delivery history for the docs: a ledger of a few
// orders in every state, made the way deliveries make them, in a temporary
// directory; a row is selected, so its password shows.
//   xvfb-run -a zenvik_history_window_shot docs/history_window.png
#include "history/history_window.h"
#include "qt/qt_dialogs.h"
#include "shot_directory.h"
#include "store/card_store.h"
#include "store/store_paths.h"

#include <QApplication>
#include <QTableView>
#include <ctime>

namespace {

using namespace zenvik;
using text::narrow;

struct Order {
    const char* number;
    const char* buyer;
    int product;
    Card card;
    LedgerState state;
    bool leftList;
};

bool deliverAll(RecordDatabase& db, DeliveryLedger& ledger, const Text& base, const std::vector<Text>& products) {
    const std::int64_t start = static_cast<std::int64_t>(std::time(nullptr)) - 3 * 3600;
    const Order orders[] = {
        {"3021887650112", "小鱼儿2014", 0, {"QQ20140315098", "Gh4jK8lP1o", {}}, LedgerState::Consigned, false},
        {"3021887650113", "tb_8812", 1, {"WY50-77120341", "8843-2210-9981", {}}, LedgerState::Consigned, false},
        {"3021887650140", "花开半夏", 0, {"QQ20140315099", "Wq2eR6tY9u", {}}, LedgerState::Reported, false},
        {"3021887650151", "老王", 1, {"WY50-77120342", "1023-5567-2201", {}}, LedgerState::Reserved, true},
        {"3021887650166", "momo_cat", 0, {"QQ20140316001", "7Hk2mP9qRt", {}}, LedgerState::Reserved, false},
    };
    std::vector<Text> listed;
    std::vector<Text> gone;
    std::int64_t at = start;
    for (const Order& order : orders) {
        CardStore stores(db, base, products[static_cast<std::size_t>(order.product)]);
        if (stores.addToStock({order.card}, narrow("2014年3月15日")) != CardStoreOutcome::Done) return false;
        LedgerEntry entry;
        entry.orderNumber = order.number;
        entry.product = products[static_cast<std::size_t>(order.product)];
        entry.buyer = narrow(order.buyer);
        at += 1800;
        if (stores.reserveFirstCard(ledger, entry, at) != CardStoreOutcome::Done) return false;
        if (order.state == LedgerState::Reserved) {
            (order.leftList ? gone : listed).push_back(entry.orderNumber);
            continue;
        }
        if (stores.recordReported(ledger, entry, text::timeStampNow(), at + 2) != CardStoreOutcome::Done) return false;
        (order.state == LedgerState::Reported ? listed : gone).push_back(entry.orderNumber);
    }
    return static_cast<bool>(ledger.confirm(listed, gone, at + 600));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<QString> picture = shot::picturePath(argc, argv);
    if (!picture) return 2;
    shot::ShotDirectory directory;
    DeliveryLedger ledger;
    if (!directory.made() || !ledger.open(ledgerPath(directory.base()), {}) ||
        !deliverAll(directory.db(), ledger, directory.base(), directory.products())) {
        return 1;
    }

    QtDialogs dialogs;
    HistoryWindow window(directory.base(), directory.db(), ledger, dialogs);
    window.show();
    window.findChild<QTableView*>(QStringLiteral("HistoryTable"))->selectRow(2);
    return shot::savePicture(window, *picture) ? 0 : 1;
}
