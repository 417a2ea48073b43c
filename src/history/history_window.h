#pragma once
// HistoryWindow "发货记录": every card the program handed to an order, newest
// first, with a search box, a product filter, the seller's two decisions on
// a reserved card whose order left the list, a replacement for a card the
// buyer found bad ("补发", and "重新发送" for one the server did not take),
// and an export to CSV.
//
// The window is not modal: deliveries run on the same thread and go on
// while it is open, and the seller may keep working in the main window.
// It keeps only the entries it shows; each decision reads its entry from the
// ledger again after the question, since a delivery may have changed it
// meanwhile.

#include "delivery/card_replacer.h"
#include "history/history_model.h"
#include "platform/dialogs.h"
#include "store/delivery_ledger.h"
#include "store/record_database.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace zenvik {

// Asks where to save the export; the empty text when the seller cancels.
// Tests answer it.
using SaveFileChooser = std::function<QString(QWidget* parent, const QString& suggestedName)>;

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    HistoryWindow(const Text& baseDirectory, RecordDatabase& db, DeliveryLedger& ledger, Dialogs& dialogs,
                  QWidget* parent = nullptr);

    // Reads the ledger again, keeping the filters and the selected entry.
    // The owner calls it when it shows the window again.
    void reload();
    // The seller's decisions on the selected entry, each asked first.
    void returnToStock();
    void recordAsSold();
    // "补发" on a card that was handed out, or "重新发送" on a replacement
    // that waits, asked first; nothing without a replacer.
    void replaceCard();
    // Writes the rows that the filters let through to a file the seller
    // chooses.
    void exportRows();

    void setSaveFileChooser(SaveFileChooser chooser) { chooseSaveFile_ = std::move(chooser); }
    // What sends replacements: the delivery's.
    void setCardReplacer(CardReplacer* replacer);
    const HistoryModel& model() const { return model_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    // The product chosen in the product filter; nothing for all products.
    std::optional<Text> chosenProduct() const;
    void fillProductFilter(const std::optional<Text>& chosen);
    void applyFilters();
    void selectionChanged();
    // The entry of the selected row; nothing when no row is selected.
    std::optional<LedgerEntry> selectedEntry() const;
    void select(std::int64_t id);
    void showCounts();
    enum class Decision { ReturnToStock, RecordAsSold };
    void decide(Decision decision);
    std::vector<LedgerEntry> reservedCardsOf(const LedgerEntry& entry) const;
    QString decisionQuestion(Decision decision, const std::vector<LedgerEntry>& cards) const;
    static QString replacementQuestion(const LedgerEntry& entry, bool again);
    static QString replacementMessage(const LedgerEntry& asked, const Replacement& result);
    void tell(const QString& message);

    Text baseDirectory_;
    RecordDatabase& db_;
    DeliveryLedger& ledger_;
    Dialogs& dialogs_;
    SaveFileChooser chooseSaveFile_;
    CardReplacer* replacer_ = nullptr;
    HistoryModel model_;

    QLineEdit* filterEdit_ = nullptr;
    QComboBox* productFilter_ = nullptr;
    QCheckBox* attentionOnly_ = nullptr;
    QPushButton* returnButton_ = nullptr;
    QPushButton* soldButton_ = nullptr;
    QPushButton* replaceButton_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* countLabel_ = nullptr;
};

}  // namespace zenvik
