#pragma once
// A card grid: a table of three columns whose row 0 and column 0 are header
// cells. The model and every caller speak grid coordinates; the view shows
// row 0 in its horizontal header, column 0 in its vertical header and cell
// (0, 0) over the corner button, so the headers stay in place while the
// cards scroll and the seller resizes rows and columns by their sections,
// and the header row and column by their outer edges. Single-cell
// selection; a click on a header cell makes the first cell of that row or
// column current, since header cells are never current.

#include "cards/card_grid_model.h"
#include "cards/header_edge_drag.h"

#include <QTableView>
#include <optional>

class QLabel;

namespace zenvik {

class CardGrid : public QTableView {
    Q_OBJECT
public:
    CardGrid(const QColor& headerColour, QWidget* parent = nullptr);

    CardGridModel& cards() { return model_; }
    const CardGridModel& cards() const { return model_; }

    // Shows the cards; the grid has no current cell afterwards.
    // keepCurrentCard keeps the current cell on the same card (the first
    // card with the same texts), wherever the card now stands; when the card
    // is gone nothing is current.
    void fillGrid(std::vector<Card> cards, bool keepCurrentCard = false);

    bool hasCurrentCell() const { return currentIndex().isValid(); }
    // Makes (row, column) current and scrolls to it; false, leaving the grid
    // as it was, when there is no such cell.
    bool makeCurrent(int row, int column);

signals:
    // A click with the left button anywhere on the grid, headers included:
    // pressed and released at about the same place, never the end of a drag
    // (across cells, or resizing a row or column).
    void leftClicked(const QPoint& globalPosition);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void updateGeometries() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpHeaders();
    void pressHeaderCell(int row, int column);
    // The steps of a click, from every part of the grid.
    void leftPressed(const QMouseEvent* event);
    void mouseMoved(const QMouseEvent* event);
    void leftReleased(const QMouseEvent* event);

    CardGridModel model_;
    // Made before the model is set, as setting it lays out the corner.
    QLabel* corner_;
    HeaderEdgeDrag edges_;
    // Where the left button went down, while it may still be a click.
    std::optional<QPoint> pressedAt_;
};

}  // namespace zenvik
