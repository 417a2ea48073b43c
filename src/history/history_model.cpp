/*
 * Serves the ledger's entries to a Qt table view. load copies them in and derives the counts, the
 * product list and the card numbers that replacements replace; setFilter then narrows them to
 * shown_, a list of entry indices in entry order through which every row number is turned into an
 * entry. Cells are made only when the view asks, from the entry itself, and the search keys are
 * built lazily at the first typed search. The revealed password is kept as an entry index and
 * mapped back to a row on demand; load and setFilter both clear it.
 */
#include "history/history_model.h"

#include "history/history_search.h"
#include "qt/qt_text.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <set>

namespace zenvik {

namespace {

// Four dots whatever the password's length.
const QString kPasswordMask = QStringLiteral("••••");

// A row that waits for the seller's decision.
const QColor kDecisionColour(255, 200, 140);

QString timeText(std::int64_t secondsSinceEpoch) {
    // Zero or less means the step never happened and gives an empty cell rather than the epoch;
    // other times are shown in local time, year first, to the second.
    if (secondsSinceEpoch <= 0) return {};
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Why an order waits for the seller.
QString pendingReasonText(PendingReason reason) {
    // Each known reason has its own text; None, and any value outside the enum, fall through to
    // the general one.
    switch (reason) {
    case PendingReason::UnknownProduct: return QStringLiteral("商品不在商品列表中");
    case PendingReason::StockShort: return QStringLiteral("库存卡密不够");
    case PendingReason::Quantity: return QStringLiteral("购买数量过多或无法识别");
    case PendingReason::SeveralItems: return QStringLiteral("所含商品过多");
    case PendingReason::NoConsignLink: return QStringLiteral("没有发货链接");
    case PendingReason::None: break;
    }
    return QStringLiteral("需要手动处理");
}

QString stateText(const LedgerEntry& entry) {
    // A card the buyer found bad stays sold; the replacement is its own row.
    if (entry.replacedAt > 0) return QStringLiteral("已更换 %1").arg(timeText(entry.replacedAt));
    // An entry is a replacement when replaces names another entry's id; only the Reserved and
    // Reported wording differs for it.
    const bool replacement = entry.replaces != 0;
    QString shown;
    switch (entry.state) {
    case LedgerState::Reserved: shown = replacement ? QStringLiteral("补发已预留") : QStringLiteral("已预留"); break;
    case LedgerState::Reported: shown = replacement ? QStringLiteral("已补发") : QStringLiteral("已发货"); break;
    case LedgerState::Consigned: shown = QStringLiteral("已确认"); break;
    case LedgerState::Returned: shown = QStringLiteral("已退回库存"); break;
    case LedgerState::SoldByHand: shown = QStringLiteral("已手动记为已售"); break;
    // Pending and Handled return at once, so the refusal, decision and unconfirmed notes below are
    // never added to them.
    case LedgerState::Pending: return QStringLiteral("待处理（%1）").arg(pendingReasonText(entry.pendingReason));
    case LedgerState::Handled: return QStringLiteral("已处理（%1）").arg(pendingReasonText(entry.pendingReason));
    }
    // The notes are appended in a fixed order, refusal then decision then unconfirmed, and one
    // state may carry several.
    if (entry.refused()) shown += QStringLiteral("（服务器拒绝：HTTP %1）").arg(entry.lastStatus);
    if (entry.needsDecision()) shown += QStringLiteral("（需要处理）");
    // A consigned order is confirmed, also when it was late once.
    if (entry.unconfirmed && entry.state != LedgerState::Consigned) shown += QStringLiteral("（未确认）");
    return shown;
}

// Every change the entry went through, and the requests sent for it;
// replacedCard: with a replacement, the card number it replaces.
QString stateDetails(const LedgerEntry& entry, const Text* replacedCard) {
    QStringList lines;
    if (replacedCard) lines << QStringLiteral("补发：替换卡号 %1 的卡密").arg(toQString(*replacedCard));
    // add skips a time of zero or less, so a step the entry never reached leaves no line.
    const auto add = [&](const char* what, std::int64_t at) {
        if (at > 0) lines << QString::fromUtf8(what) + timeText(at);
    };
    // For a pending entry reservedAt and settledAt are shown as when it was found and when it
    // ended.
    if (entry.state == LedgerState::Pending || entry.state == LedgerState::Handled) {
        add("发现：", entry.reservedAt);
        add("结束：", entry.settledAt);
        return lines.join(QLatin1Char('\n'));
    }
    add("预留：", entry.reservedAt);
    add("发货：", entry.reportedAt);
    add("确认：", entry.consignedAt);
    // settledAt is labelled as a return to the stores only for Returned; for every other state it
    // reads as marked sold.
    add(entry.state == LedgerState::Returned ? "退回库存：" : "记为已售：", entry.settledAt);
    add("更换：", entry.replacedAt);
    // The attempt count is listed even when zero; the last answer only once a status above zero
    // was recorded.
    lines << QStringLiteral("发送次数：%1").arg(entry.attempts);
    if (entry.lastStatus > 0) lines << QStringLiteral("最后一次回答：HTTP %1").arg(entry.lastStatus);
    return lines.join(QLatin1Char('\n'));
}

// The typed text without control characters and spaces at either end.
QString cleanTyped(const QString& typed) {
    QString clean;
    for (QChar c : typed) {
        // Control characters are dropped anywhere in the text, not only at the ends, before
        // trimmed() removes whitespace at both ends.
        if (c.category() != QChar::Other_Control) clean += c;
    }
    return clean.trimmed();
}

}  // namespace

std::int64_t lastChangeTime(const LedgerEntry& entry) {
    // With every time zero the result is zero, and the time column stays empty.
    return std::max({entry.reservedAt, entry.reportedAt, entry.consignedAt, entry.settledAt, entry.replacedAt});
}

HistoryModel::HistoryModel(QObject* parent) : QAbstractTableModel(parent) {}

void HistoryModel::load(std::vector<LedgerEntry> entries) {
    // Everything derived from the entries is rebuilt inside the reset, so attached views query
    // afresh only once it ends.
    beginResetModel();
    entries_ = std::move(entries);
    // keys_ is cleared, not rebuilt: applyFilter makes the keys again only when a typed filter
    // needs them.
    keys_.clear();
    std::set<Text> products;
    decisions_ = 0;
    attention_ = 0;
    replacedCards_.clear();
    waitingReplacement_.clear();
    for (const LedgerEntry& entry : entries_) {
        if (!entry.product.empty()) products.insert(entry.product);
        if (entry.needsDecision()) ++decisions_;
        if (entry.needsAttention()) ++attention_;
        if (entry.replaces == 0) continue;
        // The first pass puts each replaced id in the map with an empty number; the second fills
        // in its card number, and an id with no loaded entry keeps the empty one.
        replacedCards_.emplace(entry.replaces, Text{});
        // Only a replacement still Reserved stops another replacement being offered for the card
        // it replaces.
        if (entry.state == LedgerState::Reserved) waitingReplacement_.insert(entry.replaces);
    }
    // Replacements are few: the cards they replace are looked up only then.
    if (!replacedCards_.empty()) {
        for (const LedgerEntry& entry : entries_) {
            if (auto replaced = replacedCards_.find(entry.id); replaced != replacedCards_.end())
                replaced->second = entry.card.number;
        }
    }
    // The std::set has already dropped duplicates and sorted the products in byte order.
    products_.assign(products.begin(), products.end());
    // Indices into the old entries would name other entries now, so nothing stays revealed.
    revealed_.reset();
    applyFilter();
    endResetModel();
}

void HistoryModel::setFilter(const QString& typed, const std::optional<Text>& product, bool attentionOnly) {
    beginResetModel();
    attentionOnly_ = attentionOnly;
    // A text that code page 936 cannot hold has no narrow form; it then matches nothing instead of
    // acting as an empty filter that shows every row.
    const std::optional<Text> narrow = toNarrow(cleanTyped(typed));
    typedMatchesNothing_ = !narrow;
    typed_ = history::foldAsciiCase(narrow.value_or(Text{}));
    product_ = product;
    revealed_.reset();
    applyFilter();
    endResetModel();
}

void HistoryModel::applyFilter() {
    shown_.clear();
    // shown_ stays empty, so the view has no rows.
    if (typedMatchesNothing_) return;
    // The keys are made at the first search, not when the window opens.
    if (!typed_.empty() && keys_.size() != entries_.size()) {
        keys_.reserve(entries_.size());
        // Continues from keys_.size(), so keys_ holds one key per entry in index order; after load
        // it is empty and is built whole here.
        for (std::size_t k = keys_.size(); k < entries_.size(); ++k) keys_.push_back(history::searchKey(entries_[k]));
    }
    shown_.reserve(entries_.size());
    // Rows follow entry order, so shown_ is ascending, which the binary search in revealedRow
    // relies on.
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        if (product_ && entries_[k].product != *product_) continue;
        if (attentionOnly_ && !entries_[k].needsAttention()) continue;
        // The product and attention tests run first; the key test only on entries that pass both.
        if (!typed_.empty() && !history::keyHolds(keys_[k], typed_)) continue;
        shown_.push_back(k);
    }
}

// row must be from 0 to rowCount() - 1, since entryIndex indexes shown_ without a check.
const LedgerEntry& HistoryModel::entryAt(int row) const { return entries_[entryIndex(row)]; }

bool HistoryModel::offersReplacement(int row) const {
    const LedgerEntry& entry = entryAt(row);
    // waitingReplacement_ holds the ids whose replacement is still Reserved, built in load.
    return entry.replaceable() && !waitingReplacement_.contains(entry.id);
}

bool HistoryModel::offersSendingAgain(int row) const {
    const LedgerEntry& entry = entryAt(row);
    return entry.state == LedgerState::Reserved && entry.replaces != 0;
}

const Text* HistoryModel::replacedCard(const LedgerEntry& entry) const {
    const auto replaced = replacedCards_.find(entry.replaces);
    // load puts every replaced id in the map, so a loaded replacement always finds its key; the
    // text is empty when the replaced entry was not among the loaded ones.
    return entry.replaces != 0 && replaced != replacedCards_.end() ? &replaced->second : nullptr;
}

// A linear search over the shown rows; an entry that is loaded but filtered out also gives -1.
int HistoryModel::rowOf(std::int64_t id) const {
    for (std::size_t row = 0; row < shown_.size(); ++row) {
        if (entries_[shown_[row]].id == id) return static_cast<int>(row);
    }
    return -1;
}

void HistoryModel::revealPassword(int row) {
    // The old row is taken before revealed_ changes, so both its cell and the new one are
    // repainted.
    const int before = revealedRow();
    revealed_.reset();
    // A row out of range, such as -1, leaves nothing revealed.
    if (row >= 0 && row < rowCount()) revealed_ = entryIndex(row);
    // before and row may be equal or -1; rows out of range are skipped, and only each password
    // cell's display text is reported changed.
    for (int changed : {before, row}) {
        if (changed >= 0 && changed < rowCount()) {
            const QModelIndex cell = index(changed, PasswordColumn);
            emit dataChanged(cell, cell, {Qt::DisplayRole});
        }
    }
}

int HistoryModel::revealedRow() const {
    if (!revealed_) return -1;
    // shown_ is ascending, so a binary search finds the entry's row; when the filter hides the
    // entry the result is -1.
    const auto found = std::lower_bound(shown_.begin(), shown_.end(), *revealed_);
    return found != shown_.end() && *found == *revealed_ ? static_cast<int>(found - shown_.begin()) : -1;
}

QString HistoryModel::cellText(int row, int column, bool passwordInClear) const {
    const LedgerEntry& entry = entryAt(row);
    switch (column) {
    case TimeColumn: return timeText(lastChangeTime(entry));
    case OrderColumn: return toQString(entry.orderNumber);
    case QuantityColumn:
        // Pending and Handled entries show no count.
        if (entry.state == LedgerState::Pending || entry.state == LedgerState::Handled) return {};
        if (entry.replaces != 0) return QStringLiteral("补发");
        return QStringLiteral("%1/%2").arg(entry.cardIndex).arg(entry.cardCount);
    case BuyerColumn: return toQString(entry.buyer);
    case ProductColumn: return toQString(entry.product);
    case CardColumn: return toQString(entry.card.number);
    case PasswordColumn:
        if (entry.card.password.empty()) return {};
        // Compared with an empty optional the index is never equal, so with nothing revealed only
        // passwordInClear shows it; an empty password shows as empty, not as the mask.
        return passwordInClear || entryIndex(row) == revealed_ ? toQString(entry.card.password) : kPasswordMask;
    case StateColumn: return stateText(entry);
    default: return {};
    }
}

QString HistoryModel::columnTitle(int column) {
    switch (column) {
    case TimeColumn: return QStringLiteral("时间");
    case OrderColumn: return QStringLiteral("订单号");
    case QuantityColumn: return QStringLiteral("数量");
    case BuyerColumn: return QStringLiteral("买家");
    case ProductColumn: return QStringLiteral("商品");
    case CardColumn: return QStringLiteral("卡号");
    case PasswordColumn: return QStringLiteral("密码");
    case StateColumn: return QStringLiteral("状态");
    default: return {};
    }
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    // A valid parent asks for children, which this flat table has none of.
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    // Checked before anything else, because entryAt indexes shown_ without a check.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    switch (role) {
    case Qt::DisplayRole: return cellText(index.row(), index.column(), false);
    case Qt::BackgroundRole:
        // An entry that needs attention tints its whole row, every column alike.
        if (entryAt(index.row()).needsAttention()) return QBrush(kDecisionColour);
        return {};
    case Qt::ToolTipRole:
        // Only the state cell has a tooltip, listing each step of the entry.
        if (index.column() == StateColumn)
            return stateDetails(entryAt(index.row()), replacedCard(entryAt(index.row())));
        return {};
    default: return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display headers have text; rows get no header text.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return columnTitle(section);
    return {};
}

}  // namespace zenvik
