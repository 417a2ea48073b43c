#include "cards/card_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>

namespace zenvik {

namespace {

constexpr int kRowHeight = 20;
constexpr int kColumnWidth = 160;

QString rgb(const QColor& colour) {
    return QStringLiteral("rgb(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

// The header sections and the corner are drawn flat, like the body's cells,
// with the grid's line colour between them; below the last card the header
// column is as blank as the body.
QString gridStyleSheet(const QColor& headerColour) {
    return QStringLiteral(
               "QTableView { background-color: white; color: black;"
               " gridline-color: rgb(192, 192, 192);"
               " selection-background-color: rgb(51, 153, 255);"
               " selection-color: white; }"
               " QHeaderView { background-color: white; }"
               " QHeaderView::section, QLabel#corner { background-color: %1; color: black;"
               " border: none; border-right: 1px solid rgb(192, 192, 192);"
               " border-bottom: 1px solid rgb(192, 192, 192); padding-left: 3px; }")
        .arg(rgb(headerColour));
}

bool isLeftButton(const QEvent* event, QEvent::Type type) {
    return event->type() == type && static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
}

// The first row holding a card with the same texts; -1 when none does.
int rowOf(const CardGridModel& cards, const Card& card) {
    for (int row = 1; row < cards.rowCount(); ++row) {
        if (cards.card(row) == card) return row;
    }
    return -1;
}

}  // namespace

CardGrid::CardGrid(const QColor& headerColour, QWidget* parent)
    : QTableView(parent),
      model_(headerColour),
      corner_(new QLabel(this)),
      edges_(this, corner_, [this] { updateGeometries(); }) {
    setModel(&model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setShowGrid(true);
    setWordWrap(false);
    setUpHeaders();
    setStyleSheet(gridStyleSheet(headerColour));
}

void CardGrid::setUpHeaders() {
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Interactive);
        header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // A current cell would otherwise turn its header sections bold.
        header->setHighlightSections(false);
        header->viewport()->installEventFilter(this);
        // The resize cursor shows over the header's outer edge.
        header->viewport()->setMouseTracking(true);
    }
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    // The headers are the grid's row 0 and column 0, so they take that row's
    // height and that column's width; dragging their outer edges changes
    // them (HeaderEdgeDrag).
    horizontalHeader()->setFixedHeight(kRowHeight);
    verticalHeader()->setFixedWidth(kColumnWidth);
    connect(horizontalHeader(), &QHeaderView::sectionPressed, this, [this](int column) { pressHeaderCell(0, column); });
    connect(verticalHeader(), &QHeaderView::sectionPressed, this, [this](int row) { pressHeaderCell(row, 0); });

    // Cell (0, 0) belongs to neither header; it covers the corner button.
    setCornerButtonEnabled(false);
    corner_->setText(model_.index(0, 0).data().toString());
    corner_->setObjectName(QStringLiteral("corner"));
    corner_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Its text starts where the header sections' texts start.
    corner_->setIndent(0);
    corner_->installEventFilter(this);
    corner_->setMouseTracking(true);

    // The headers show row 0 and column 0, so the body leaves them out; the
    // sections stay hidden when a fill resets the model.
    setRowHidden(0, true);
    setColumnHidden(0, true);
}

void CardGrid::fillGrid(std::vector<Card> cards, bool keepCurrentCard) {
    const QModelIndex before = currentIndex();
    // A delivery may have taken cards before it, so the card is found by its
    // texts, not by its row.
    const std::optional<Card> current =
        keepCurrentCard && before.isValid() ? std::optional<Card>(model_.card(before.row())) : std::nullopt;
    model_.fill(std::move(cards));
    if (current) makeCurrent(rowOf(model_, *current), before.column());
}

bool CardGrid::makeCurrent(int row, int column) {
    const QModelIndex cell = model_.index(row, column);
    if (!cell.isValid() || CardGridModel::isHeader(cell)) return false;
    setCurrentIndex(cell);
    scrollTo(cell);
    return true;
}

void CardGrid::pressHeaderCell(int row, int column) {
    setFocus(Qt::MouseFocusReason);
    if (row == 0) {
        makeCurrent(1, column == 0 ? 1 : column);
    } else {
        makeCurrent(row, 1);
    }
}

void CardGrid::leftPressed(const QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressedAt_ = event->globalPosition().toPoint();
}

void CardGrid::mouseMoved(const QMouseEvent* event) {
    if (!pressedAt_) return;
    const QPoint moved = event->globalPosition().toPoint() - *pressedAt_;
    if (moved.manhattanLength() >= QApplication::startDragDistance()) pressedAt_.reset();
}

void CardGrid::leftReleased(const QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    mouseMoved(event);
    const bool click = pressedAt_.has_value();
    pressedAt_.reset();
    if (click) emit leftClicked(event->globalPosition().toPoint());
}

void CardGrid::mousePressEvent(QMouseEvent* event) {
    leftPressed(event);
    QTableView::mousePressEvent(event);
}

void CardGrid::mouseMoveEvent(QMouseEvent* event) {
    mouseMoved(event);
    QTableView::mouseMoveEvent(event);
}

void CardGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    leftReleased(event);
}

void CardGrid::focusInEvent(QFocusEvent* event) {
    const bool hadCurrentCell = hasCurrentCell();
    QTableView::focusInEvent(event);
    // The view makes its first cell current when it gets the focus without
    // one, for instance back from a closing menu. Only the seller picks a
    // card: StockMenu's item chosen then must not act on the first card.
    if (!hadCurrentCell && hasCurrentCell()) selectionModel()->clearCurrentIndex();
}

void CardGrid::updateGeometries() {
    QTableView::updateGeometries();
    corner_->setGeometry(verticalHeader()->x(), horizontalHeader()->y(), verticalHeader()->width(),
                         horizontalHeader()->height());
    corner_->raise();
}

bool CardGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched != corner_ && watched != horizontalHeader()->viewport() && watched != verticalHeader()->viewport())
        return QTableView::eventFilter(watched, event);
    // A drag of the header row's or column's outer edge is no click.
    if (edges_.handle(watched, event)) return true;
    // The headers are part of the grid, so a click on them is a click on the
    // grid; the headers' own handling (a section's press, a resize) follows.
    // Cast only once the type says it is a mouse event.
    const auto mouse = [event] { return static_cast<const QMouseEvent*>(event); };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        leftPressed(mouse());
        if (watched == corner_ && isLeftButton(event, QEvent::MouseButtonPress)) {
            pressHeaderCell(0, 0);
            return true;
        }
        break;
    case QEvent::MouseMove: mouseMoved(mouse()); break;
    case QEvent::MouseButtonRelease: leftReleased(mouse()); return watched == corner_;
    default: break;
    }
    return QTableView::eventFilter(watched, event);
}

}  // namespace zenvik
