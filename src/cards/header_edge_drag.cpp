#include "cards/header_edge_drag.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QTableView>
#include <algorithm>

namespace zenvik {

namespace {

// Room kept between an edge at its farthest and the end of the grid's
// visible part, so that the edge can always be grabbed again (a scroll bar
// of the card window stands over the right end of each grid).
constexpr int kEdgeRoom = 48;

// How near an edge the mouse grabs it: as near as a section's edge grabs it.
int gripMargin(const QWidget* widget) {
    return std::max(2, widget->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, widget));
}

}  // namespace

HeaderEdgeDrag::HeaderEdgeDrag(QTableView* view, QWidget* corner, std::function<void()> relayout)
    : view_(view), corner_(corner), relayout_(std::move(relayout)) {}

HeaderEdgeDrag::Edge HeaderEdgeDrag::edgeAt(const QObject* watched, const QPoint& at) const {
    const auto* widget = static_cast<const QWidget*>(watched);
    const int grip = gripMargin(widget);
    const bool onColumn = watched == view_->verticalHeader()->viewport() || watched == corner_;
    const bool onRow = watched == view_->horizontalHeader()->viewport() || watched == corner_;
    if (onColumn && at.x() >= widget->width() - grip) return Edge::ColumnRight;
    if (onRow && at.y() >= widget->height() - grip) return Edge::RowBottom;
    return Edge::None;
}

void HeaderEdgeDrag::showCursor(QWidget* widget, Edge edge) {
    // The cursor is set on the header's viewport or the corner; the header
    // itself shows the cursor of its sections' edges.
    if (edge == Edge::None) {
        if (widget->testAttribute(Qt::WA_SetCursor)) widget->unsetCursor();
        return;
    }
    widget->setCursor(edge == Edge::ColumnRight ? Qt::SplitHCursor : Qt::SplitVCursor);
}

int HeaderEdgeDrag::maximumSize() const {
    const QPoint inWindow = view_->mapTo(view_->window(), QPoint(0, 0));
    if (dragging_ == Edge::ColumnRight)
        return std::min(view_->width(), view_->window()->width() - inWindow.x()) - kEdgeRoom;
    return std::min(view_->height(), view_->window()->height() - inWindow.y()) - kEdgeRoom;
}

void HeaderEdgeDrag::resize(int size) {
    // As small as the other columns or rows may be.
    const int least = dragging_ == Edge::ColumnRight ? view_->horizontalHeader()->minimumSectionSize()
                                                     : view_->verticalHeader()->minimumSectionSize();
    const int fitted = std::clamp(size, least, std::max(least, maximumSize()));
    if (dragging_ == Edge::ColumnRight) {
        view_->verticalHeader()->setFixedWidth(fitted);
    } else {
        view_->horizontalHeader()->setFixedHeight(fitted);
    }
    relayout_();
}

bool HeaderEdgeDrag::handle(QObject* watched, QEvent* event) {
    if (watched != corner_ && watched != view_->verticalHeader()->viewport() &&
        watched != view_->horizontalHeader()->viewport())
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    const QPoint global = mouse->globalPosition().toPoint();

    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        if (mouse->button() != Qt::LeftButton) return dragging_ != Edge::None;
        const Edge edge = edgeAt(watched, at);
        if (edge == Edge::None) return false;
        dragging_ = edge;
        dragStart_ = global;
        sizeAtStart_ =
            edge == Edge::ColumnRight ? view_->verticalHeader()->width() : view_->horizontalHeader()->height();
        return true;
    }
    case QEvent::MouseMove:
        if (dragging_ != Edge::None) {
            const QPoint moved = global - dragStart_;
            resize(sizeAtStart_ + (dragging_ == Edge::ColumnRight ? moved.x() : moved.y()));
            return true;
        }
        showCursor(static_cast<QWidget*>(watched), mouse->buttons() == Qt::NoButton ? edgeAt(watched, at) : Edge::None);
        return false;
    default:  // release
        if (dragging_ == Edge::None || mouse->button() != Qt::LeftButton) return dragging_ != Edge::None;
        dragging_ = Edge::None;
        return true;
    }
}

}  // namespace zenvik
