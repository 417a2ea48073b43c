/*
 * Shows the delivery ledger's entries in a table fed by a HistoryModel and turns the seller's
 * choices into ledger and card store changes. reload() copies the ledger's entries into the model,
 * rebuilds the product list and applies the three filters again. Each filter change or model reset
 * reaches selectionChanged(), which decides which of the three action buttons are enabled.
 * decide() and replaceCard() ask first through Dialogs, then work on a fresh read of the ledger
 * (or leave that read to the replacer), and end with reload(). closeEvent() empties the model, so
 * reload() must run before the window shows entries again.
 */
#include "history/history_window.h"

#include "history/history_csv.h"
#include "log/log.h"
#include "qt/busy_cursor.h"
#include "qt/fixed_layout.h"
#include "qt/qt_text.h"
#include "qt/record_table.h"
#include "qt/tool_window.h"
#include "store/card_store.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <ctime>

namespace zenvik {

namespace {

// The client area; the window system adds its frame.
constexpr int kClientWidth = 980;
constexpr int kClientHeight = 516;
constexpr int kRowHeight = 20;

// Item 0 of the product filter; chosenProduct() maps that index to no product, so every product
// passes.
const QString kAllProducts = QStringLiteral("全部商品");

// The default SaveFileChooser proposes the name in the home directory and adds ".csv" when the
// seller types a name without a suffix. A cancel, or an accept with no file, gives the empty text
// that exportRows() takes as a cancel.
QString askSaveFileInDialog(QWidget* parent, const QString& suggestedName) {
    QFileDialog dialog(parent, QStringLiteral("导出发货记录"), QDir::home().filePath(suggestedName),
                       QStringLiteral("CSV 文件 (*.csv)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

// Log text for one entry: order number, product and card number only, each passed through
// log::shown so the log stays UTF-8.
std::string logged(const LedgerEntry& entry) {
    return "order " + log::shown(entry.orderNumber) + " (" + log::shown(entry.product) + ", card " +
           log::shown(entry.card.number) + ")";
}

}  // namespace

// replacer_ starts null, so the replace button stays disabled until setCardReplacer();
// setSaveFileChooser() may swap out the dialog chooser.
HistoryWindow::HistoryWindow(const Text& baseDirectory, RecordDatabase& db, DeliveryLedger& ledger, Dialogs& dialogs,
                             QWidget* parent)
    : QWidget(parent, Qt::Window),
      baseDirectory_(baseDirectory),
      db_(db),
      ledger_(ledger),
      dialogs_(dialogs),
      chooseSaveFile_(askSaveFileInDialog) {
    setUpToolWindow(*this, QStringLiteral("HistoryWindow"), QStringLiteral("发货记录"), {kClientWidth, kClientHeight});
    buildControls();
    // Runs last, since reload() reads the combo box and the table that buildControls() makes.
    reload();
}

void HistoryWindow::buildControls() {
    place(new QLabel(QStringLiteral("查找"), this), QStringLiteral("查找标签"), {9, 12, 32, 20});
    filterEdit_ = place(new QLineEdit(this), QStringLiteral("FilterEdit"), {41, 10, 200, 24});
    filterEdit_->setPlaceholderText(QStringLiteral("订单号、买家或卡号"));
    filterEdit_->setClearButtonEnabled(true);
    place(new QLabel(QStringLiteral("商品"), this), QStringLiteral("商品标签"), {253, 12, 32, 20});
    productFilter_ = place(new QComboBox(this), QStringLiteral("ProductFilter"), {285, 10, 200, 24});

    attentionOnly_ =
        place(new QCheckBox(QStringLiteral("需要处理"), this), QStringLiteral("AttentionFilter"), {837, 12, 72, 20});
    attentionOnly_->setToolTip(
        QStringLiteral("只看需要您处理的记录：订单已离开列表或服务器拒绝的预留卡密、未送达的补发卡密、多次发货仍未确认"
                       "的订单、待处理的订单"));
    auto* refreshButton =
        place(new QPushButton(QStringLiteral("刷新"), this), QStringLiteral("RefreshButton"), {497, 6, 64, 32});
    returnButton_ =
        place(new QPushButton(QStringLiteral("退回库存"), this), QStringLiteral("ReturnButton"), {577, 6, 80, 32});
    soldButton_ =
        place(new QPushButton(QStringLiteral("记为已售"), this), QStringLiteral("SoldButton"), {665, 6, 80, 32});
    replaceButton_ =
        place(new QPushButton(QStringLiteral("补发"), this), QStringLiteral("ReplaceButton"), {753, 6, 76, 32});
    auto* exportButton =
        place(new QPushButton(QStringLiteral("导出"), this), QStringLiteral("ExportButton"), {910, 6, 64, 32});
    returnButton_->setToolTip(QStringLiteral("把选中的预留卡密放回该商品卡密库的最前面"));
    soldButton_->setToolTip(QStringLiteral("把选中的预留卡密记入该商品的废弃卡密库"));

    table_ = place(new QTableView(this), QStringLiteral("HistoryTable"), {6, 46, 968, 440});
    table_->setModel(&model_);
    setUpRecordTable(*table_, kRowHeight);
    // One width in pixels per column, in column order; the last column then stretches to the
    // table's edge.
    const int widths[HistoryModel::ColumnCount] = {136, 130, 44, 104, 130, 130, 110, 160};
    for (int column = 0; column < HistoryModel::ColumnCount; ++column) table_->setColumnWidth(column, widths[column]);
    table_->horizontalHeader()->setStretchLastSection(true);

    countLabel_ = place(new QLabel(this), QStringLiteral("CountLabel"), {8, 492, 964, 20});

    connect(filterEdit_, &QLineEdit::textChanged, this, &HistoryWindow::applyFilters);
    connect(productFilter_, &QComboBox::currentIndexChanged, this, &HistoryWindow::applyFilters);
    connect(attentionOnly_, &QCheckBox::toggled, this, &HistoryWindow::applyFilters);
    connect(refreshButton, &QPushButton::clicked, this, &HistoryWindow::reload);
    connect(returnButton_, &QPushButton::clicked, this, &HistoryWindow::returnToStock);
    connect(soldButton_, &QPushButton::clicked, this, &HistoryWindow::recordAsSold);
    connect(replaceButton_, &QPushButton::clicked, this, &HistoryWindow::replaceCard);
    connect(exportButton, &QPushButton::clicked, this, &HistoryWindow::exportRows);
    // Connected after setModel(), because QTableView makes a new selection model there and a
    // connection to an earlier one would never fire.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &HistoryWindow::selectionChanged);
    // A reset (a new filter, a reload) drops the selection without a signal.
    connect(&model_, &QAbstractItemModel::modelReset, this, &HistoryWindow::selectionChanged);
}

void HistoryWindow::reload() {
    BusyCursor busy;
    // Both are read before load(): the load resets the model, which drops the selection, and the
    // combo index names a product only against the old products() list.
    const std::optional<LedgerEntry> selected = selectedEntry();
    const std::optional<Text> product = chosenProduct();
    // A ledger that is not open shows as no entries; showCounts() then says the file cannot be
    // opened.
    model_.load(ledger_.isOpen() ? ledger_.entries() : std::vector<LedgerEntry>{});
    fillProductFilter(product);
    applyFilters();
    // Restored by id, so the same entry is selected even if it moved to another row; nothing is
    // selected when the filters now hide it.
    if (selected) select(selected->id);
}

std::optional<Text> HistoryWindow::chosenProduct() const {
    const int index = productFilter_->currentIndex();
    // Index 0 is all products and -1 an empty combo; any other index i names products()[i - 1], so
    // index 2 gives the second product.
    if (index < 1 || static_cast<std::size_t>(index) > model_.products().size()) return std::nullopt;
    return model_.products()[static_cast<std::size_t>(index - 1)];
}

// All products, then each product of the ledger, with the given one chosen
// when the ledger still holds it.
void HistoryWindow::fillProductFilter(const std::optional<Text>& chosen) {
    // Clearing and refilling would emit currentIndexChanged at each step and filter on a
    // half-filled list; the caller applies the filters once afterwards.
    const QSignalBlocker quiet(productFilter_);
    productFilter_->clear();
    productFilter_->addItem(kAllProducts);
    // Stays 0, all products, when nothing was chosen or the chosen product left the ledger; for
    // products A and B with B chosen, it ends at 2.
    int again = 0;
    for (const Text& product : model_.products()) {
        productFilter_->addItem(toQString(product));
        if (chosen == product) again = productFilter_->count() - 1;
    }
    productFilter_->setCurrentIndex(again);
}

void HistoryWindow::applyFilters() {
    // The model's reset reaches selectionChanged() through the modelReset connection, so the
    // buttons follow the new rows.
    model_.setFilter(filterEdit_->text(), chosenProduct(), attentionOnly_->isChecked());
    showCounts();
}

void HistoryWindow::showCounts() {
    if (!ledger_.isOpen()) {
        countLabel_->setText(QStringLiteral("发货记录文件无法打开"));
        return;
    }
    // entryCount() counts every loaded entry, rowCount() only those the filters let through.
    QString counts = QStringLiteral("共 %1 条记录，显示 %2 条").arg(model_.entryCount()).arg(model_.rowCount());
    if (model_.attentionCount() > 0)
        counts += QStringLiteral("；%1 条需要处理：勾选“需要处理”只看这些记录").arg(model_.attentionCount());
    countLabel_->setText(counts);
}

std::optional<LedgerEntry> HistoryWindow::selectedEntry() const {
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    // Only the first selected row counts; the bound check rejects a selection index that outlived
    // its row.
    if (rows.isEmpty() || rows.front().row() >= model_.rowCount()) return std::nullopt;
    return model_.entryAt(rows.front().row());
}

void HistoryWindow::select(std::int64_t id) {
    // A negative row means the filters hide the entry or the ledger dropped it; the selection is
    // then left as it is.
    const int row = model_.rowOf(id);
    if (row < 0) return;
    // Selecting the whole row fires selectionChanged(), which updates the buttons.
    table_->selectionModel()->setCurrentIndex(model_.index(row, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void HistoryWindow::selectionChanged() {
    // Runs on each selection change, each model reset and each new replacer; row -1 stands for no
    // selection.
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    const int row = rows.isEmpty() ? -1 : rows.front().row();
    model_.revealPassword(row);
    const bool deciding = row >= 0 && model_.entryAt(row).needsDecision();
    returnButton_->setEnabled(deciding);
    soldButton_->setEnabled(deciding);
    // When the model offers sending this row again, the button's text and tip switch to 重新发送. In
    // either mode the button is enabled only with a replacer and an offer for the row.
    const bool again = row >= 0 && model_.offersSendingAgain(row);
    replaceButton_->setText(again ? QStringLiteral("重新发送") : QStringLiteral("补发"));
    replaceButton_->setToolTip(again ? QStringLiteral("把这张补发的卡密再次发给同一笔订单的买家")
                                     : QStringLiteral("买家反映卡密无效时，为选中的已发卡密补发一张新卡密"));
    replaceButton_->setEnabled(replacer_ != nullptr && row >= 0 && (again || model_.offersReplacement(row)));
}

void HistoryWindow::setCardReplacer(CardReplacer* replacer) {
    replacer_ = replacer;
    // Re-evaluates the selected row at once, since the replace button's state depends on whether a
    // replacer exists.
    selectionChanged();
}

void HistoryWindow::returnToStock() { decide(Decision::ReturnToStock); }

void HistoryWindow::recordAsSold() { decide(Decision::RecordAsSold); }

// The seller decides on an order's reserved cards together: the order got
// all of them or gets none, so none is left behind alone.
void HistoryWindow::decide(Decision decision) {
    const std::optional<LedgerEntry> shown = selectedEntry();
    if (!shown || !shown->needsDecision()) return;
    // Every still-reserved card of the order, or the replacement alone; an empty list means there
    // is nothing to decide.
    const std::vector<LedgerEntry> asked = reservedCardsOf(*shown);
    if (asked.empty()) return;
    if (!dialogs_.askYesNo(toNarrowLossy(decisionQuestion(decision, asked)))) return;

    // The question ran a nested loop in which a delivery may have reported
    // a card, or found the order listed again.
    const std::optional<LedgerEntry> current = ledger_.entry(shown->id);
    const std::vector<LedgerEntry> now = current ? reservedCardsOf(*current) : std::vector<LedgerEntry>{};
    // Requires the same ids in the same order and the same count: asked [5, 6] against now [5] or
    // against [6, 5] counts as changed.
    const auto sameCards = [&] {
        return std::equal(asked.begin(), asked.end(), now.begin(), now.end(),
                          [](const LedgerEntry& a, const LedgerEntry& b) { return a.id == b.id; });
    };
    // When entriesOf() cannot read the order, now is empty, so this case also stops with the
    // changed message.
    if (!current || !current->needsDecision() || !sameCards()) {
        tell(current ? QStringLiteral("这条发货记录已经改变，没有处理，请查看它现在的状态")
                     : QStringLiteral("发货记录无法读取，没有处理"));
        reload();
        return;
    }
    const bool toStock = decision == Decision::ReturnToStock;
    // All cards of now go in one call with one target state, Returned or SoldByHand, stamped with
    // the text time and the Unix seconds.
    const CardStoreOutcome outcome =
        settleOrderCards(db_, baseDirectory_, ledger_, now, toStock ? LedgerState::Returned : LedgerState::SoldByHand,
                         text::timeStampNow(), static_cast<std::int64_t>(std::time(nullptr)));
    // The outcome covers the whole call, so every card is logged as done, or every card as failed.
    for (const LedgerEntry& entry : now) {
        if (outcome == CardStoreOutcome::Done) {
            log::info(std::string(toStock ? "returned to stock by the seller: " : "recorded as sold by the seller: ") +
                      logged(entry));
        } else {
            log::error(std::string(toStock ? "returning to stock failed: " : "recording as sold failed: ") +
                       logged(entry));
        }
    }
    if (outcome != CardStoreOutcome::Done) {
        // Unreachable gets its own message; any other failure names the decision that was asked.
        tell(outcome == CardStoreOutcome::Unreachable ? QStringLiteral("该商品的卡密库无法打开，没有处理")
             : toStock                                ? QStringLiteral("退回库存失败，没有处理")
                                                      : QStringLiteral("记为已售失败，没有处理"));
    }
    // Runs after success and failure alike, so the table shows the ledger as it now stands.
    reload();
}

// The order's cards that are still reserved, its first card first; a
// replacement stands alone, apart from its order's cards.
std::vector<LedgerEntry> HistoryWindow::reservedCardsOf(const LedgerEntry& entry) const {
    std::vector<LedgerEntry> reserved;
    // A nonzero replaces marks a replacement card; it is decided on by itself, and only while
    // Reserved.
    if (entry.replaces != 0) {
        if (entry.state == LedgerState::Reserved) reserved.push_back(entry);
        return reserved;
    }
    // A failed read of the order (nullopt) counts as no cards; each reserved entry is moved out of
    // the temporary list.
    for (LedgerEntry& other : ledger_.entriesOf(entry.orderNumber).value_or(std::vector<LedgerEntry>{})) {
        if (other.state == LedgerState::Reserved) reserved.push_back(std::move(other));
    }
    return reserved;
}

void HistoryWindow::replaceCard() {
    const std::optional<LedgerEntry> shown = selectedEntry();
    if (!shown || replacer_ == nullptr) return;
    // A replacement that is still reserved is sent again with the same card; any other entry must
    // be replaceable to get a new one.
    const bool again = shown->state == LedgerState::Reserved && shown->replaces != 0;
    if (!again && !shown->replaceable()) return;
    if (!dialogs_.askYesNo(toNarrowLossy(replacementQuestion(*shown, again)))) return;
    // The question ran a nested loop in which a delivery may have changed
    // the ledger: the replacer reads the entry afresh and refuses one that
    // changed.
    Replacement result;
    {
        // Scoped to the call alone, so the normal cursor is back before the message box opens.
        BusyCursor busy;
        result = again ? replacer_->sendReplacementAgain(shown->id) : replacer_->replaceCard(shown->id);
    }
    reload();
    // The replacer's entry, when it has one (id nonzero), is selected after the reload so the
    // seller sees its new state.
    if (result.entry.id != 0) select(result.entry.id);
    // The message pairs the entry that was asked about with the outcome, since result.entry may be
    // another card.
    tell(replacementMessage(*shown, result));
}

// %1 is the order, %2 the buyer and %3 the card number; the product name fills %4 only in the
// new-card question.
QString HistoryWindow::replacementQuestion(const LedgerEntry& entry, bool again) {
    const QString order = toQString(entry.orderNumber);
    const QString buyer = toQString(entry.buyer);
    const QString card = toQString(entry.card.number);
    if (again) {
        return QStringLiteral(
                   "确定把补发的卡密（卡号：%3）再次发给订单 %1 的买家 %2 吗？\n发送的仍是这张卡密，不会另外取卡。")
            .arg(order, buyer, card);
    }
    return QStringLiteral(
               "确定为订单 %1（买家：%2）补发卡密吗？\n卡号 %3 "
               "的卡密会记为已更换；“%4”库存最前面的一张卡密会发给这位买家。")
        .arg(order, buyer, card, toQString(entry.product));
}

QString HistoryWindow::replacementMessage(const LedgerEntry& asked, const Replacement& result) {
    const QString card = toQString(result.entry.card.number);
    const QString product = QStringLiteral("“%1”").arg(toQString(asked.product));
    // Shared by the three outcomes in which the card stays reserved for the order and 重新发送 can
    // retry it.
    const QString kept = QStringLiteral("卡号 %1 的卡密已为这笔订单保留，不会发给别人：").arg(card);
    switch (result.outcome) {
    case ReplacementOutcome::Sent:
        return QStringLiteral("补发成功：订单 %1 的买家 %2 收到了卡号 %3 的卡密")
            .arg(toQString(asked.orderNumber), toQString(asked.buyer), card);
    case ReplacementOutcome::NotReplaceable:
        return QStringLiteral("这条发货记录已经改变，没有补发，请查看它现在的状态");
    case ReplacementOutcome::NoCard: return product + QStringLiteral("没有库存卡密，没有补发：请先加卡");
    case ReplacementOutcome::ServerAddressInvalid:
        return QStringLiteral("服务器地址无法使用，没有补发：请在主窗口改正服务器地址");
    case ReplacementOutcome::LedgerUnavailable: return QStringLiteral("发货记录无法读取或写入，没有补发");
    case ReplacementOutcome::StoresUnavailable: return product + QStringLiteral("的卡密库无法打开，没有补发");
    case ReplacementOutcome::ServerNotReached:
        return QStringLiteral("没有连上发货服务器。") + kept + QStringLiteral("请检查服务器后点击“重新发送”");
    case ReplacementOutcome::ServerMaybeReached:
        return QStringLiteral("发货服务器没有回答，它可能已收到卡密。") + kept +
               QStringLiteral("请查明后点击“重新发送”");
    case ReplacementOutcome::ServerRefused:
        return QStringLiteral("发货服务器拒绝了请求（HTTP %1）。").arg(result.httpStatus) + kept +
               QStringLiteral("请检查服务器后点击“重新发送”");
    case ReplacementOutcome::SentButNotRecorded:
        return QStringLiteral("服务器已收到卡号 %1 的卡密，但无法记为已售；它仍为这笔订单保留，可点击“重新发送”")
            .arg(card);
    }
    // Reached only for an outcome value the switch does not name; the seller then sees an empty
    // message.
    return {};
}

QString HistoryWindow::decisionQuestion(Decision decision, const std::vector<LedgerEntry>& cards) const {
    const bool toStock = decision == Decision::ReturnToStock;
    QStringList numbers;
    QStringList products;
    // Card numbers keep the list's order; each product is listed once, in order of first
    // appearance, so cards of A, A and B give “A”、“B”.
    for (const LedgerEntry& entry : cards) {
        numbers << toQString(entry.card.number);
        if (!products.contains(toQString(entry.product))) products << toQString(entry.product);
    }
    // cards must not be empty; decide() returns before asking when it is.
    const QString order = toQString(cards.front().orderNumber);
    const QString stores = QStringLiteral("“%1”").arg(products.join(QStringLiteral("”、“")));
    // One card is named with its number alone; several give the count and all their numbers, as in
    // 预留的 2 张卡密.
    const QString which = cards.size() == 1 ? QStringLiteral("订单 %1 的卡密（卡号：%2）").arg(order, numbers.front())
                                            : QStringLiteral("订单 %1 预留的 %2 张卡密（卡号：%3）")
                                                  .arg(order)
                                                  .arg(cards.size())
                                                  .arg(numbers.join(QStringLiteral("、")));
    const QString it = cards.size() == 1 ? QStringLiteral("它") : QStringLiteral("它们");
    if (toStock) {
        // %2 appears twice in the text and is replaced at both places.
        return QStringLiteral("确定把%1退回库存吗？\n%2会放回%3卡密库的最前面，下一笔订单会发出%2。")
            .arg(which, it, stores);
    }
    return QStringLiteral(
               "确定把%1记为已售吗？\n%2会记入%3的废弃卡密库，不再发出；该订单若仍在等待发货，程序会为它点击发货。")
        .arg(which, it, stores);
}

void HistoryWindow::exportRows() {
    // A time stamp to the second keeps successive exports from suggesting the same name.
    const QString suggested =
        QStringLiteral("发货记录-%1.csv").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path = chooseSaveFile_(this, suggested);
    // The empty path is a cancel, and nothing is written.
    if (path.isEmpty()) return;
    std::vector<QStringList> rows;
    {
        BusyCursor busy;
        const int count = model_.rowCount();
        // One more than the shown rows, for the title row.
        rows.reserve(static_cast<std::size_t>(count) + 1);
        QStringList titles;
        for (int column = 0; column < HistoryModel::ColumnCount; ++column) titles << HistoryModel::columnTitle(column);
        rows.push_back(titles);
        // Only the rows the filters let through are exported, in their shown order.
        for (int row = 0; row < count; ++row) {
            QStringList cells;
            for (int column = 0; column < HistoryModel::ColumnCount; ++column)
                cells << model_.cellText(row, column, true);
            rows.push_back(std::move(cells));
        }
    }
    QString reason;
    // On failure, reason holds the cause; it is logged and shown, and nothing is reported as
    // exported.
    if (!history::writeWholeFile(path, history::csvDocument(rows), &reason)) {
        log::error("exporting the history failed: " + reason.toStdString());
        tell(QStringLiteral("导出失败：") + reason);
        return;
    }
    // rows.size() - 1 leaves out the title row.
    log::info("history exported: " + std::to_string(rows.size() - 1) + " rows");
    tell(QStringLiteral("已导出 %1 条发货记录").arg(rows.size() - 1));
}

// A closed window lets its entries go; it reads them again when opened.
void HistoryWindow::closeEvent(QCloseEvent* event) {
    // Loading nothing resets the model, so the table and the counts show no entries until the next
    // reload().
    model_.load({});
    showCounts();
    // The base handler accepts the event, so the window does close.
    QWidget::closeEvent(event);
}

// Every message to the seller goes through Dialogs, narrowed from the QString first.
void HistoryWindow::tell(const QString& message) { dialogs_.inform(toNarrowLossy(message)); }

}  // namespace zenvik
