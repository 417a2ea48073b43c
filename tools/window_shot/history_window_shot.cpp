// Saves a picture of the delivery history for the docs: a ledger of a few
// orders in every state, made the way deliveries make them, in a temporary
// directory, and a replacement (补发) for the first order's card, the
// selected row, so its password shows.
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
    std::vector<Card> cards;
    LedgerState state;
    bool leftList;
};

bool deliverAll(RecordDatabase& db, DeliveryLedger& ledger, const Text& base, const std::vector<Text>& products) {
    // Half an hour between orders, the last one confirmed before the
    // replacement below.
    const std::int64_t start = static_cast<std::int64_t>(std::time(nullptr)) - 4 * 3600;
    const Order orders[] = {
        {"3021887650112", "小鱼儿2014", 0, {{"QQ20140315098", "Gh4jK8lP1o", {}}}, LedgerState::Consigned, false},
        {"3021887650113", "tb_8812", 1, {{"WY50-77120341", "8843-2210-9981", {}}}, LedgerState::Consigned, false},
        {"3021887650127",
         "阿杰",
         1,
         {{"WY50-77120343", "5521-0093-7712", {}},
          {"WY50-77120344", "6610-2218-0435", {}},
          {"WY50-77120345", "9034-7751-2260", {}}},
         LedgerState::Consigned,
         false},
        {"3021887650140", "花开半夏", 0, {{"QQ20140315099", "Wq2eR6tY9u", {}}}, LedgerState::Reported, false},
        {"3021887650151", "老王", 1, {{"WY50-77120342", "1023-5567-2201", {}}}, LedgerState::Reserved, true},
        {"3021887650166", "momo_cat", 0, {{"QQ20140316001", "7Hk2mP9qRt", {}}}, LedgerState::Reserved, false},
    };
    std::vector<Text> listed;
    std::vector<Text> gone;
    std::int64_t at = start;
    for (const Order& order : orders) {
        const Text product = products[static_cast<std::size_t>(order.product)];
        CardStore stores(db, base, product);
        if (stores.addToStock(order.cards, narrow("2014年3月15日")) != CardStoreOutcome::Done) return false;
        std::vector<LedgerEntry> entries(order.cards.size());
        for (std::size_t k = 0; k < entries.size(); ++k) {
            entries[k].orderNumber = order.number;
            entries[k].product = product;
            entries[k].buyer = narrow(order.buyer);
            entries[k].cardIndex = static_cast<int>(k) + 1;
            entries[k].cardCount = static_cast<int>(entries.size());
        }
        at += 1800;
        if (reserveOrderCards(db, base, ledger, entries, at) != CardStoreOutcome::Done) return false;
        if (order.state == LedgerState::Reserved) {
            (order.leftList ? gone : listed).push_back(order.number);
            continue;
        }
        for (const LedgerEntry& entry : entries) {
            if (stores.recordReported(ledger, entry, text::timeStampNow(), at + 2) != CardStoreOutcome::Done) {
                return false;
            }
        }
        (order.state == LedgerState::Reported ? listed : gone).push_back(order.number);
    }
    // An order of a product the catalogue does not hold, left to the seller.
    LedgerEntry unknown;
    unknown.orderNumber = "3021887650171";
    unknown.buyer = narrow("晴天");
    unknown.product = narrow("王者荣耀点券60");
    listed.push_back(unknown.orderNumber);
    return ledger.notePending(unknown, PendingReason::UnknownProduct, at + 300) &&
           ledger.confirm(listed, gone, at + 600);
}

// The buyer of the first order found its card bad: a replacement, handed out.
bool replaceFirstCard(RecordDatabase& db, DeliveryLedger& ledger, const Text& base) {
    const std::optional<LedgerEntry> bad = ledger.entryFor("3021887650112");
    if (!bad) return false;
    CardStore stores(db, base, bad->product);
    if (stores.addToStock({{"QQ20140316002", "Zx8cV3bN5m", {}}}, narrow("2014年3月16日")) != CardStoreOutcome::Done) {
        return false;
    }
    LedgerEntry replacement = *bad;
    replacement.replaces = bad->id;
    std::vector<LedgerEntry> entries{replacement};
    const std::int64_t at = static_cast<std::int64_t>(std::time(nullptr)) - 60;
    if (reserveOrderCards(db, base, ledger, entries, at) != CardStoreOutcome::Done) return false;
    entries.front().lastStatus = 200;
    return stores.recordReported(ledger, entries.front(), text::timeStampNow(), at + 1) == CardStoreOutcome::Done;
}

// The window offers 补发 only with something that sends replacements; the
// picture is taken without a click, so nothing is ever sent.
class NoSending : public CardReplacer {
public:
    Replacement replaceCard(std::int64_t) override { return {ReplacementOutcome::ServerAddressInvalid, 0, {}}; }
    Replacement sendReplacementAgain(std::int64_t) override {
        return {ReplacementOutcome::ServerAddressInvalid, 0, {}};
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<QString> picture = shot::picturePath(argc, argv);
    if (!picture) return 2;
    shot::ShotDirectory directory;
    DeliveryLedger ledger;
    if (!directory.made() || !ledger.open(ledgerPath(directory.base()), {}) ||
        !deliverAll(directory.db(), ledger, directory.base(), directory.products()) ||
        !replaceFirstCard(directory.db(), ledger, directory.base())) {
        return 1;
    }

    QtDialogs dialogs;
    HistoryWindow window(directory.base(), directory.db(), ledger, dialogs);
    NoSending replacer;
    window.setCardReplacer(&replacer);
    window.show();
    window.findChild<QTableView*>(QStringLiteral("HistoryTable"))->selectRow(0);
    return shot::savePicture(window, *picture) ? 0 : 1;
}
