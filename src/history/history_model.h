#pragma once
// The rows of the delivery history: the ledger's entries, newest first, as
// the filters let them through. The entries are read once per load; the
// view asks only for the cells it shows, so 100 000 entries stay quick. A
// password is shown only in the one row that is revealed (the selected
// one); elsewhere its column holds a fixed mask that does not tell its
// length.

#include "store/delivery_ledger.h"

#include <QAbstractTableModel>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zenvik {

class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        TimeColumn,
        OrderColumn,
        QuantityColumn,  // "2/3": the order's second card of three; "补发" for a replacement
        BuyerColumn,
        ProductColumn,
        CardColumn,
        PasswordColumn,
        StateColumn,
        ColumnCount
    };

    explicit HistoryModel(QObject* parent = nullptr);

    // Every entry, newest first as the ledger gives them; the filters stay.
    void load(std::vector<LedgerEntry> entries);
    // Rows whose order number, buyer or card number holds typed (ASCII
    // letters in either case), of the product when one is given, and only
    // those that ask for the seller when attentionOnly. A typed text that
    // code page 936 cannot hold matches nothing.
    void setFilter(const QString& typed, const std::optional<Text>& product, bool attentionOnly = false);

    // The products of the loaded entries, in byte order, each once; entries
    // without a product (taken over from the older record) are left out.
    const std::vector<Text>& products() const { return products_; }
    std::size_t entryCount() const { return entries_.size(); }
    // Loaded entries that wait for the seller's decision.
    std::size_t decisionCount() const { return decisions_; }
    // Loaded entries that ask for the seller (LedgerEntry::needsAttention).
    std::size_t attentionCount() const { return attention_; }

    const LedgerEntry& entryAt(int row) const;
    // The row's card may get a replacement: it was handed out, is not
    // replaced, and no replacement of it waits.
    bool offersReplacement(int row) const;
    // The row is a replacement that waits to be sent again.
    bool offersSendingAgain(int row) const;
    // The row of the entry with this id, or -1 when it is not shown.
    int rowOf(std::int64_t id) const;

    // Shows the password of this row, and of no other; -1 hides them all.
    void revealPassword(int row);
    int revealedRow() const;

    // A cell's text as the table shows it; with the password in clear when
    // asked (the export).
    QString cellText(int row, int column, bool passwordInClear) const;
    static QString columnTitle(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void applyFilter();
    // With a replacement, the number of the card it replaces; else nothing.
    const Text* replacedCard(const LedgerEntry& entry) const;
    std::size_t entryIndex(int row) const { return shown_[static_cast<std::size_t>(row)]; }

    std::vector<LedgerEntry> entries_;
    std::vector<Text> keys_;  // the search key of each entry, once searched
    std::vector<Text> products_;
    std::size_t decisions_ = 0;
    std::size_t attention_ = 0;
    bool attentionOnly_ = false;
    std::unordered_map<std::int64_t, Text> replacedCards_;  // replaced entries' card numbers, by id
    std::unordered_set<std::int64_t> waitingReplacement_;   // entries whose replacement is reserved

    Text typed_;  // folded
    bool typedMatchesNothing_ = false;
    std::optional<Text> product_;
    std::vector<std::size_t> shown_;       // indices of entries_, in order
    std::optional<std::size_t> revealed_;  // index of entries_
};

// The time of the entry's last state change, in seconds since the epoch.
std::int64_t lastChangeTime(const LedgerEntry& entry);

}  // namespace zenvik
