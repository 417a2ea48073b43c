// Saves a picture of CardWindow showing a product with a few unsold and sold
// cards, built in a temporary directory.
#include "cards/card_window.h"
#include "qt/qt_dialogs.h"
#include "qt/qt_timer.h"
#include "store/card_store.h"
#include "store/store_paths.h"
#include "store/catalogue.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>

namespace {

using zenvik::Card;
using zenvik::Text;
using zenvik::text::narrow;

// The product's cards as the program leaves them: imported at their times,
// and the first ones sold at theirs.
bool stockAndSell(zenvik::RecordDatabase& db, const Text& base, const Text& product) {
    zenvik::CardStore stores(db, base, product);
    const std::vector<std::pair<Card, Text>> sold = {
        {{"QQ20140315098", "Gh4jK8lP1o", {}}, narrow("2014年3月16日10时21分3秒")},
        {{"QQ20140315099", "Wq2eR6tY9u", {}}, narrow("2014年3月16日14时2分")}};
    const std::vector<std::pair<std::vector<Card>, Text>> imports = {
        {{sold[0].first, sold[1].first}, narrow("2014年3月15日")},
        {{{"QQ20140316001", "7Hk2mP9qRt", {}}, {"QQ20140316002", "Zx81nL4wQe", {}}}, narrow("2014年3月16日9时5分7秒")},
        {{{"QQ20140316003", "pB6tY3uJ0s", {}}}, narrow("2014年3月16日9时5分")},
        {{{"QQ20140317004", "cV5bN7mK2d", {}}}, narrow("2014年3月17日")}};
    for (const auto& [cards, time] : imports) {
        if (stores.addToStock(cards, time) != zenvik::CardStoreOutcome::Done) return false;
    }
    zenvik::DeliveryLedger ledger;
    if (!ledger.open(zenvik::ledgerPath(base), {})) return false;
    int order = 3021001;
    for (const auto& [card, time] : sold) {
        zenvik::LedgerEntry entry;
        entry.orderNumber = std::to_string(order++);
        entry.product = product;
        if (stores.reserveFirstCard(ledger, entry, 0) != zenvik::CardStoreOutcome::Done ||
            stores.recordReported(ledger, entry, time, 0) != zenvik::CardStoreOutcome::Done)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s picture.png\n", argv[0]);
        return 2;
    }
    QTemporaryDir directory;
    if (!directory.isValid()) return 1;
    const Text base = directory.path().toStdString() + "/";
    QDir(directory.path()).mkdir(QStringLiteral("sp"));

    zenvik::RecordDatabase db;
    zenvik::Catalogue catalogue(db, base);
    const std::vector<Text> products = {narrow("腾讯QQ会员一个月"), narrow("网易一卡通50元")};
    if (!catalogue.create() || !catalogue.open()) return 1;
    for (const Text& product : products) {
        if (catalogue.add(product).outcome != zenvik::AddOutcome::Added) return 1;
    }
    if (!stockAndSell(db, base, products.front())) return 1;

    zenvik::ProgramSettings settings;
    settings.baseDirectory = base;
    zenvik::QtDialogs dialogs;
    zenvik::QtTimerFactory timers;
    zenvik::CardWindow window(settings, db, dialogs, timers);
    window.findChild<QComboBox*>(QStringLiteral("组合框1"))->setCurrentIndex(0);
    window.selectProduct(0);
    window.show();
    QApplication::processEvents();
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
