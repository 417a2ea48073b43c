#include "cards/card_window.h"

#include "cards/card_grid.h"
#include "cards/card_import.h"
#include "cards/import_file.h"
#include "cards/refresh_period.h"
#include "qt/busy_cursor.h"
#include "qt/fixed_layout.h"
#include "qt/integer_edit.h"
#include "qt/layout_font.h"
#include "qt/qt_text.h"
#include "store/catalogue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdint>

namespace zenvik {

namespace {

// The client area that holds the controls; on the original desktop the outer
// window measured 893 x 496.
constexpr int kClientWidth = 887;
constexpr int kClientHeight = 464;

const char* const kNoProduct = "请先在商品列表中选择商品";
const char* const kStoresUnreachable = "该商品的卡密库无法打开";
const char* const kCardGone = "所选的卡密已不在卡密库中";
const char* const kImportFailed = "入库失败，没有入库任何卡密";

// A caption that wraps onto the lines its place holds, from the top left.
QLabel* label(const QString& caption, const QString& name, const QRect& geometry, QWidget& parent) {
    auto* shown = place(new QLabel(caption, &parent), name, geometry);
    shown->setWordWrap(true);
    shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return shown;
}

QScrollBar* cellScrollBar(QWidget& parent, const QString& name, int x, int y) {
    auto* bar = place(new QScrollBar(Qt::Vertical, &parent), name, QRect(x, y, 19, 189));
    bar->setRange(1, 100);
    bar->setValue(1);
    bar->setPageStep(10);
    bar->setSingleStep(1);
    return bar;
}

}  // namespace

CardWindow::CardWindow(const ProgramSettings& settings, RecordDatabase& db, Dialogs& dialogs, TimerFactory& timers,
                       QWidget* parent)
    : QDialog(parent),
      baseDirectory_(settings.baseDirectory),
      db_(db),
      dialogs_(dialogs),
      refreshTimer_(timers.createTimer()),
      cardEditor_([this](const CardEdit& shown) { return editCardInDialog(this, shown); }),
      chooseImportFile_([this] {
          return QFileDialog::getOpenFileName(this, QStringLiteral("从文件导入卡密"), QString(),
                                              QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
      }) {
    setWindowTitle(QStringLiteral("卡密管理平台"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    useLayoutFont(*this);
    setFixedSize(kClientWidth, kClientHeight);
    buildControls();
    connectEvents();
    refreshTimer_->setHandler([this] { refresh(); });
    initCardWindow();
    reloadGrids();
}

CardWindow::~CardWindow() = default;

int CardWindow::openModal(const ProgramSettings& settings, RecordDatabase& db, Dialogs& dialogs, TimerFactory& timers) {
    CardWindow window(settings, db, dialogs, timers);
    return window.exec();
}

void CardWindow::buildControls() {
    label(QStringLiteral("商品列表"), QStringLiteral("标签3"), {9, 35, 56, 16}, *this);
    label(QStringLiteral("为了减少对资源的占用，可以关闭本窗口。"), QStringLiteral("标签2"), {9, 8, 352, 24}, *this);
    productCombo_ = place(new QComboBox(this), QStringLiteral("组合框1"), {65, 35, 224, 20});
    productCombo_->setEditable(true);
    productCombo_->setInsertPolicy(QComboBox::NoInsert);
    button(QStringLiteral("入库"), QStringLiteral("按钮3"), {297, 27, 56, 32}, *this);
    label(QStringLiteral(
              "批量添加卡密，添加完成点入库按钮入库\n\n注：卡号和密码用一个空格隔开(如：卡号 密码），一行一个"),
          QStringLiteral("标签6"), {8, 63, 344, 48}, *this);
    importEdit_ = place(new QPlainTextEdit(this), QStringLiteral("编辑框4"), {6, 113, 344, 329});
    importEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    importEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Below the import box, the only free strip of the window's left half.
    button(QStringLiteral("从文件导入…"), QStringLiteral("从文件导入"), {6, 443, 96, 20}, *this);
    label(QStringLiteral("自动刷新时间（单位：秒）"), QStringLiteral("标签1"), {440, 8, 144, 24}, *this);
    refreshPeriodEdit_ =
        place(new IntegerEdit(INT32_MIN, INT32_MAX, this), QStringLiteral("编辑框1"), {600, 9, 48, 20});
    autoRefreshCheck_ =
        place(new QCheckBox(QStringLiteral("开启自动刷新"), this), QStringLiteral("选择框1"), {656, 6, 112, 24});
    button(QStringLiteral("刷新"), QStringLiteral("按钮1"), {792, 8, 80, 32}, *this);
    label(QStringLiteral("卡密库（已出售卡密自动加入废弃卡密库）"), QStringLiteral("标签7"), {376, 41, 312, 16}, *this);
    stockGrid_ = place(new CardGrid(QColor(240, 240, 240), this), QStringLiteral("高级表格1"), {376, 57, 536, 192});
    stockScrollBar_ = cellScrollBar(*this, QStringLiteral("纵向滚动条1"), 866, 59);
    label(QStringLiteral("废弃卡密库"), QStringLiteral("标签8"), {376, 252, 312, 16}, *this);
    discardGrid_ =
        place(new CardGrid(palette().color(QPalette::Button), this), QStringLiteral("高级表格2"), {376, 272, 536, 192});
    discardScrollBar_ = cellScrollBar(*this, QStringLiteral("纵向滚动条2"), 867, 274);

    stockMenu_ = new QMenu(this);
    stockMenu_->setObjectName(QStringLiteral("cd"));
    discardMenu_ = new QMenu(this);
    discardMenu_->setObjectName(QStringLiteral("ab"));
}

void CardWindow::connectEvents() {
    connect(productCombo_, &QComboBox::activated, this, &CardWindow::selectProduct);
    connect(findChild<QPushButton*>(QStringLiteral("按钮3")), &QPushButton::clicked, this, &CardWindow::importCards);
    connect(findChild<QPushButton*>(QStringLiteral("从文件导入")), &QPushButton::clicked, this,
            &CardWindow::importFromFile);
    connect(findChild<QPushButton*>(QStringLiteral("按钮1")), &QPushButton::clicked, this, &CardWindow::refresh);
    connect(autoRefreshCheck_, &QCheckBox::clicked, this, &CardWindow::setAutoRefresh);
    connect(stockScrollBar_, &QScrollBar::valueChanged, this,
            [this](int position) { followScrollBar(stockGrid_, stockScrollBar_, position); });
    connect(discardScrollBar_, &QScrollBar::valueChanged, this,
            [this](int position) { followScrollBar(discardGrid_, discardScrollBar_, position); });
    connect(stockGrid_, &CardGrid::leftClicked, this, [this](const QPoint& at) {
        if (stockMenuAllowed()) stockMenu_->popup(at);
    });
    connect(discardGrid_, &CardGrid::leftClicked, this, [this](const QPoint& at) { discardMenu_->popup(at); });
    stockMenu_->addAction(QStringLiteral("删除"), this, &CardWindow::deleteStockCard);
    stockMenu_->addAction(QStringLiteral("修改"), this, &CardWindow::editStockCard);
    discardMenu_->addAction(QStringLiteral("清空"), this, &CardWindow::clearSoldCards);
}

void CardWindow::initCardWindow() {
    products_ = Catalogue(db_, baseDirectory_).names();
    productCombo_->clear();
    for (const Text& product : products_) productCombo_->addItem(toQString(product));
    productCombo_->setCurrentIndex(-1);
}

std::optional<Text> CardWindow::selectedProduct() const {
    const int index = productCombo_->currentIndex();
    if (index < 0 || index >= static_cast<int>(products_.size())) return std::nullopt;
    if (productCombo_->currentText() != productCombo_->itemText(index)) return std::nullopt;
    return products_[static_cast<std::size_t>(index)];
}

void CardWindow::selectProduct(int index) {
    if (index < 0 || index >= static_cast<int>(products_.size())) return;
    // Selecting a product opens its stores. When they cannot be reached (a
    // file is missing, or another product's name differs from this one's
    // only in letter case and its stores were opened first), the grids show
    // only their headers and the seller is told why.
    const bool reached = storesOf(products_[static_cast<std::size_t>(index)]).reachable();
    reloadGrids();
    if (!reached) tell(kStoresUnreachable);
}

CardStore CardWindow::storesOf(const Text& product) const { return CardStore(db_, baseDirectory_, product); }

void CardWindow::reload(bool keepCurrentCards) {
    BusyCursor busy;
    // Without a product, or with a store that cannot be reached, a grid keeps
    // only its header row.
    std::vector<Card> stock;
    std::vector<Card> sold;
    if (const std::optional<Text> product = selectedProduct()) {
        CardStore stores = storesOf(*product);
        stock = stores.stockCards().value_or(std::vector<Card>{});
        sold = stores.soldCards().value_or(std::vector<Card>{});
    }
    stockGrid_->fillGrid(std::move(stock), keepCurrentCards);
    discardGrid_->fillGrid(std::move(sold), keepCurrentCards);
}

void CardWindow::reloadGrids() { reload(false); }

void CardWindow::refresh() { reload(true); }

void CardWindow::followScrollBar(CardGrid* grid, QScrollBar* bar, int position) {
    grid->makeCurrent(position, 2);
    bar->setMaximum(grid->cards().rowCount());
}

bool CardWindow::stockMenuAllowed() const { return stockGrid_->hasCurrentCell(); }

void CardWindow::setAutoRefresh(bool ticked) {
    const Text period = toNarrowLossy(refreshPeriodEdit_->text());
    refreshTimer_->setPeriod(ticked ? refreshPeriod(period) : 0);
}

void CardWindow::done(int result) {
    refreshTimer_->setPeriod(0);
    QDialog::done(result);
}

void CardWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes the window, but not silently over cards typed or read
    // into the import box and not yet stored.
    if (event->matches(QKeySequence::Cancel) && !importEdit_->document()->isEmpty()) {
        event->accept();
        if (dialogs_.askYesNo(text::narrow("输入框中的卡密还没有入库，确定要关闭窗口吗？"))) reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CardWindow::importCards() {
    const std::optional<Text> product = selectedProduct();
    if (!product) {
        tell(kNoProduct);
        return;
    }
    const QString typed = importEdit_->toPlainText();
    const ParsedCards parsed = parseTypedCards(typed);
    std::vector<Repeat> repeats;
    const std::optional<std::vector<Card>> cards = cardsToImport(*product, parsed, repeats);
    if (!cards) return;
    if (!cards->empty()) {
        BusyCursor busy;
        if (storesOf(*product).addToStock(*cards, text::timeStampNow()) != CardStoreOutcome::Done) {
            tell(kImportFailed);
            return;
        }
        // What is stored leaves the box, so that pressing "入库" again
        // cannot store it twice; the lines left out stay to be mended.
        importEdit_->setPlainText(linesLeftOut(typed, parsed));
    }
    refresh();
    dialogs_.inform(text::narrow(importReport(cards->size(), parsed, repeats)));
}

std::optional<std::vector<Card>> CardWindow::cardsToImport(const Text& product, const ParsedCards& parsed,
                                                           std::vector<Repeat>& repeats) {
    if (parsed.cards.empty()) return std::vector<Card>{};
    // The stores as they are now, not as the grids show them: a delivery
    // may have moved cards since the grids were filled.
    CardStore stores = storesOf(product);
    std::optional<std::vector<Card>> stock;
    std::optional<std::vector<Card>> sold;
    {
        BusyCursor busy;
        stock = stores.stockCards();
        sold = stores.soldCards();
        if (stock && sold) repeats = findRepeats(parsed.cards, *stock, *sold);
    }
    if (!stock || !sold) {
        tell(kImportFailed);
        return std::nullopt;
    }
    std::vector<Card> fresh;
    for (std::size_t i = 0; i < parsed.cards.size(); ++i) {
        if (repeats[i] == Repeat::None) fresh.push_back(parsed.cards[i]);
    }
    // A delivery during the question only moves cards from the stock to the
    // sold ones, so the repeats found stay repeats.
    const bool someRepeated = fresh.size() < parsed.cards.size();
    if (someRepeated && !fresh.empty() && !dialogs_.askYesNo(text::narrow(repeatQuestion(parsed, repeats))))
        return std::nullopt;
    return fresh;
}

void CardWindow::importFromFile() {
    const QString path = chooseImportFile_();
    if (path.isEmpty()) return;
    ImportFile file;
    {
        BusyCursor busy;
        file = readImportFile(path);
    }
    switch (file.outcome) {
    case ImportFileOutcome::Read: break;
    case ImportFileOutcome::TooLarge: tell("文件超过 50 MB，没有读入"); return;
    case ImportFileOutcome::Unreadable: tell("文件无法读取"); return;
    case ImportFileOutcome::NotText: tell("文件不是 UTF-8 或 GBK 编码的文本，没有读入"); return;
    }
    // The file's lines go after what the box already holds, which stays.
    BusyCursor busy;
    QTextCursor end(importEdit_->document());
    end.movePosition(QTextCursor::End);
    // A last line that is not empty gets its line break first.
    if (!importEdit_->document()->lastBlock().text().isEmpty()) end.insertText(QStringLiteral("\n"));
    end.insertText(file.text);
    importEdit_->setTextCursor(end);
}

void CardWindow::clearSoldCards() {
    const std::optional<Text> product = selectedProduct();
    if (!product) {
        tell(kNoProduct);
        return;
    }
    // One click more would wipe the record of sold cards: ask first. When
    // the sold cards cannot be counted their store cannot be cleared either.
    CardStore stores = storesOf(*product);
    const std::optional<std::size_t> sold = stores.soldCount();
    if (sold) {
        const Text question = text::narrow("确定要清空商品“") + *product +
                              text::narrow("”的 " + std::to_string(*sold) + " 张已售卡密吗？");
        if (!dialogs_.askYesNo(question)) return;
    }
    const bool cleared = sold && stores.clearSold() == CardStoreOutcome::Done;
    tell(cleared ? "清空成功" : "清空失败");
    reloadGrids();
}

std::optional<CardWindow::StockCard> CardWindow::currentStockCard() const {
    const std::optional<Text> product = selectedProduct();
    const QModelIndex cell = stockGrid_->currentIndex();
    if (!product || !cell.isValid() || cell.row() < 1) return std::nullopt;
    return StockCard{*product, stockGrid_->cards().card(cell.row())};
}

void CardWindow::tell(const char* utf8) { dialogs_.inform(text::narrow(utf8)); }

void CardWindow::tellFailure(CardStoreOutcome outcome, const char* writeFailed) {
    switch (outcome) {
    case CardStoreOutcome::Done: return;
    case CardStoreOutcome::Unreachable: tell(kStoresUnreachable); return;
    case CardStoreOutcome::NoSuchCard:
    case CardStoreOutcome::NoCard: tell(kCardGone); return;
    case CardStoreOutcome::WriteFailed: tell(writeFailed); return;
    }
}

std::optional<CardWindow::StockCard> CardWindow::chosenStockCard() {
    if (!selectedProduct()) {
        tell(kNoProduct);
        return std::nullopt;
    }
    // StockMenu comes up only over a current card, so without one the card
    // was gone when the grid was filled again.
    std::optional<StockCard> chosen = currentStockCard();
    if (!chosen) tell(kCardGone);
    return chosen;
}

void CardWindow::deleteStockCard() {
    const std::optional<StockCard> chosen = chosenStockCard();
    if (!chosen) return;
    const Text question = text::narrow("确定要删除这张卡密吗？\n卡号：") + chosen->card.number +
                          text::narrow("\n密码：") + chosen->card.password;
    if (!dialogs_.askYesNo(question)) return;
    // The question ran a nested loop in which a delivery may have taken
    // cards; the store finds the card by its texts, not by its row.
    tellFailure(storesOf(chosen->product).removeStockCard(chosen->card), "删除失败");
    refresh();
}

void CardWindow::editStockCard() {
    const std::optional<StockCard> chosen = chosenStockCard();
    if (!chosen) return;
    const std::optional<CardEdit> edited =
        cardEditor_(CardEdit{toQString(chosen->card.number), toQString(chosen->card.password)});
    if (!edited) return;
    const std::optional<Text> number = toNarrow(edited->number);
    const std::optional<Text> password = toNarrow(edited->password);
    if (!number || !password) {
        const std::string shown = characterNames(unstorableCharacters(edited->number + edited->password));
        dialogs_.inform(text::narrow("卡号或密码中有无法保存的字符（" + shown + "），没有修改"));
        return;
    }
    // An empty field would make deliveries take the stock for sold out.
    if (number->empty() || password->empty()) {
        tell("卡号和密码都不能为空，没有修改");
        return;
    }
    // The store would cut a longer text, and deliver another card than this.
    if (number->size() > kCardTextBytes || password->size() > kCardTextBytes) {
        dialogs_.inform(text::narrow("卡号或密码超过 " + std::to_string(kCardTextBytes) + " 字节，没有修改"));
        return;
    }
    const Card replacement{*number, *password, chosen->card.time};
    tellFailure(storesOf(chosen->product).replaceStockCard(chosen->card, replacement), "修改失败");
    refresh();
}

}  // namespace zenvik
