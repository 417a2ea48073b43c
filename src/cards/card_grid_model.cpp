/*
 * Holds one fill of cards in memory as a three-column table: row 0 holds the header texts and each
 * later row holds a card. Row 0 and column 0 take the header colour and cannot be selected, and
 * headerData reads those same cells so that the view's headers repeat them.
 */
#include "cards/card_grid_model.h"

#include "qt/qt_text.h"

namespace zenvik {

namespace {

const char* const kHeaders[] = {"卡号", "密码", "时间"};

const Text& field(const Card& card, int column) {
    switch (column) {
    case 0: return card.number;
    case 1: return card.password;
    default: return card.time;
    }
}

}  // namespace

CardGridModel::CardGridModel(QColor headerColour, QObject* parent)
    : QAbstractTableModel(parent), headerColour_(headerColour) {}

void CardGridModel::fill(std::vector<Card> cards) {
    beginResetModel();
    cards_ = std::move(cards);
    endResetModel();
}

int CardGridModel::rowCount(const QModelIndex& parent) const {
    // This is one row more than the cards, for the header row, so an empty fill still gives row 0.
    return parent.isValid() ? 0 : static_cast<int>(cards_.size()) + 1;
}

int CardGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant CardGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
        if (index.row() == 0) return QString::fromUtf8(kHeaders[index.column()]);
        return toQString(field(card(index.row()), index.column()));
    case Qt::BackgroundRole:
        if (isHeader(index)) return headerColour_;
        return {};
    default: return {};
    }
}

QVariant CardGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Horizontal section s is cell (0, s) and vertical section s is cell (s, 0), so the headers
    // show the header texts and each card's number.
    const QModelIndex cell = orientation == Qt::Horizontal ? index(0, section) : index(section, 0);
    return data(cell, role);
}

Qt::ItemFlags CardGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Header cells take no selection; a click on one is turned into the
    // first cell of its row or column by the view.
    if (isHeader(index)) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace zenvik
