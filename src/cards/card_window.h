#pragma once
// CardWindow "卡密管理平台": one product's unsold cards (StockGrid) and sold
// cards (DiscardGrid), card import, clearing the sold cards and an
// auto-refresh timer. It reaches the stores only through the catalogue and
// the selected product's CardStore, afresh in every handler, since a delivery
// may take cards or change the current store between two events of this
// window. The window keeps no store state of its own.

#include "cards/card_edit_dialog.h"
#include "cards/card_import.h"
#include "platform/dialogs.h"
#include "platform/settings.h"
#include "platform/timer.h"
#include "store/card.h"
#include "store/card_store.h"
#include "store/record_database.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QMenu;
class QPlainTextEdit;
class QScrollBar;

namespace zenvik {

class CardGrid;
class IntegerEdit;

// Asks the seller for a text file of cards; the empty text when cancelled.
using ImportFileChooser = std::function<QString()>;

class CardWindow : public QDialog {
    Q_OBJECT
public:
    // Without a parent the window is a top-level window with a taskbar button
    // of its own, as the main window has none.
    CardWindow(const ProgramSettings& settings, RecordDatabase& db, Dialogs& dialogs, TimerFactory& timers,
               QWidget* parent = nullptr);
    ~CardWindow() override;

    // Creates the window afresh, shows it application-modal and returns when
    // it is closed. The caller's timers keep ticking meanwhile.
    static int openModal(const ProgramSettings& settings, RecordDatabase& db, Dialogs& dialogs, TimerFactory& timers);

    // The product of ProductCombo's selected list item; nothing when no item
    // is selected or the typed text no longer names it.
    std::optional<Text> selectedProduct() const;

    // Event handlers, public so that tests can run them directly.
    void selectProduct(int index);
    void reloadGrids();
    void refresh();
    void importCards();
    void importFromFile();
    void clearSoldCards();
    void deleteStockCard();
    void editStockCard();
    void setAutoRefresh(bool ticked);
    // StockMenu is offered only while StockGrid has a current cell.
    bool stockMenuAllowed() const;

    const Timer& refreshTimer() const { return *refreshTimer_; }
    // Tests answer the card dialog and the file chooser through these.
    void setCardEditor(CardEditor editor) { cardEditor_ = std::move(editor); }
    void setImportFileChooser(ImportFileChooser chooser) { chooseImportFile_ = std::move(chooser); }

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void connectEvents();
    void initCardWindow();
    void reload(bool keepCurrentCards);
    // The cards of the import that the seller wants stored: without the
    // repeated ones, after asking; nothing when the seller said No or the
    // stores cannot be read (the seller has been told).
    std::optional<std::vector<Card>> cardsToImport(const Text& product, const ParsedCards& parsed,
                                                   std::vector<Repeat>& repeats);
    void followScrollBar(CardGrid* grid, QScrollBar* bar, int position);
    CardStore storesOf(const Text& product) const;
    // The unsold card at StockGrid's current cell, with its product.
    struct StockCard {
        Text product;
        Card card;
    };
    std::optional<StockCard> currentStockCard() const;
    // The card of StockMenu's action, or nothing after telling why there is
    // none: no product, or the card left the stock since it was picked.
    std::optional<StockCard> chosenStockCard();
    void tell(const char* utf8);
    // Says why a change of an unsold card did not happen; nothing on Done.
    void tellFailure(CardStoreOutcome outcome, const char* writeFailed);

    Text baseDirectory_;
    RecordDatabase& db_;
    Dialogs& dialogs_;
    std::unique_ptr<Timer> refreshTimer_;
    CardEditor cardEditor_;
    ImportFileChooser chooseImportFile_;
    std::vector<Text> products_;

    QComboBox* productCombo_ = nullptr;
    QPlainTextEdit* importEdit_ = nullptr;
    IntegerEdit* refreshPeriodEdit_ = nullptr;
    QCheckBox* autoRefreshCheck_ = nullptr;
    CardGrid* stockGrid_ = nullptr;
    CardGrid* discardGrid_ = nullptr;
    QScrollBar* stockScrollBar_ = nullptr;
    QScrollBar* discardScrollBar_ = nullptr;
    QMenu* stockMenu_ = nullptr;
    QMenu* discardMenu_ = nullptr;
};

}  // namespace zenvik
