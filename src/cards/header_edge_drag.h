#pragma once
// The outer edges of a card grid's header column and header row. The header
// column is the view's vertical header and the header row its horizontal
// header; their sections resize the other rows and columns, but their own
// width and height are the view's to set. Dragging the right edge of the
// header column, or the bottom edge of the header row (on the header or on
// the corner cell), sets that width or height, so a long card number in the
// header column can be shown whole.

#include <QPoint>
#include <functional>

class QEvent;
class QHeaderView;
class QObject;
class QTableView;
class QWidget;

namespace zenvik {

class HeaderEdgeDrag {
public:
    // relayout places the headers and the cells again after a size changed.
    HeaderEdgeDrag(QTableView* view, QWidget* corner, std::function<void()> relayout);

    // Takes the mouse events over the headers and the corner that belong to
    // an edge: hovering shows the resize cursor, and a press on an edge, the
    // moves of its drag and the release are taken; true when taken.
    bool handle(QObject* watched, QEvent* event);

private:
    enum class Edge { None, ColumnRight, RowBottom };

    Edge edgeAt(const QObject* watched, const QPoint& at) const;
    void showCursor(QWidget* widget, Edge edge);
    void resize(int size);
    int maximumSize() const;

    QTableView* view_;
    QWidget* corner_;
    std::function<void()> relayout_;
    Edge dragging_ = Edge::None;
    QPoint dragStart_;  // global position of the press
    int sizeAtStart_ = 0;
};

}  // namespace zenvik
