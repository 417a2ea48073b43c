// Saves a picture of CardWindow showing a product with a few unsold and sold
// cards, built in a temporary directory.
//   xvfb-run -a zenvik_card_window_shot docs/card_window.png
#include "cards/card_window.h"
#include "qt/qt_dialogs.h"
#include "qt/qt_timer.h"
#include "shot_directory.h"
#include "store/card_store.h"
#include "store/store_paths.h"

#include <QApplication>
#include <QComboBox>

namespace {

using zenvik::Card;
using zenvik::Text;
using zenvik::text::narrow;

// The product's cards as the program leaves them: imported at their times,
// and the first ones sold at theirs.
bool stockAndSell(zenvik::RecordDatabase& db, const Text& base, const Text& product) {
    // One store pair for the product serves every import and both sales below.
    zenvik::CardStore stores(db, base, product);
    // Each sold card pairs with the text of its sale time; both cards also make up the first
    // import batch, and the loop below makes one sale per entry here.
    const std::vector<std::pair<Card, Text>> sold = {
        {{"QQ20140315098", "Gh4jK8lP1o", {}}, narrow("2014年3月16日10时21分3秒")},
        {{"QQ20140315099", "Wq2eR6tY9u", {}}, narrow("2014年3月16日14时2分")}};
    // Four import batches, each stored with one import time text, written to the day, to the
    // minute or to the second.
    const std::vector<std::pair<std::vector<Card>, Text>> imports = {
        {{sold[0].first, sold[1].first}, narrow("2014年3月15日")},
        {{{"QQ20140316001", "7Hk2mP9qRt", {}}, {"QQ20140316002", "Zx81nL4wQe", {}}}, narrow("2014年3月16日9时5分7秒")},
        {{{"QQ20140316003", "pB6tY3uJ0s", {}}}, narrow("2014年3月16日9时5分")},
        {{{"QQ20140317004", "cV5bN7mK2d", {}}}, narrow("2014年3月17日")}};
    // Any import that is not Done ends the setup, so main returns 1.
    for (const auto& [cards, time] : imports) {
        if (stores.addToStock(cards, time) != zenvik::CardStoreOutcome::Done) return false;
    }
    zenvik::DeliveryLedger ledger;
    // Reserving and reporting a sale go through this ledger, opened at the base directory's ledger
    // path.
    if (!ledger.open(zenvik::ledgerPath(base), {})) return false;
    // The two sales get order numbers 3021001 and 3021002, incremented after each use.
    int order = 3021001;
    for (const auto& [card, time] : sold) {
        zenvik::LedgerEntry entry;
        entry.orderNumber = std::to_string(order++);
        entry.product = product;
        // An entry is reserved before it is reported; either step failing stops the setup.
        if (stores.reserveFirstCard(ledger, entry, 0) != zenvik::CardStoreOutcome::Done ||
            stores.recordReported(ledger, entry, time, 0) != zenvik::CardStoreOutcome::Done)
            return false;
    }
    return true;
}

}  // namespace

// Exits with 2 when the picture path is missing, 1 when setup or saving fails, and 0 once the
// picture is saved.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<QString> picture = zenvik::shot::picturePath(argc, argv);
    if (!picture) return 2;
    zenvik::shot::ShotDirectory directory;
    // stockAndSell runs only on a made directory, and fills only the first catalogue product.
    if (!directory.made() || !stockAndSell(directory.db(), directory.base(), directory.products().front())) return 1;

    zenvik::ProgramSettings settings;
    settings.baseDirectory = directory.base();
    zenvik::QtDialogs dialogs;
    zenvik::QtTimerFactory timers;
    zenvik::CardWindow window(settings, directory.db(), dialogs, timers);
    // Index 0 in the combo box and product 0 are the product stockAndSell filled.
    window.findChild<QComboBox*>(QStringLiteral("组合框1"))->setCurrentIndex(0);
    window.selectProduct(0);
    window.show();
    return zenvik::shot::savePicture(window, *picture) ? 0 : 1;
}
