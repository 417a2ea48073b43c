#pragma once
// OverviewWindow "经营概览": for each catalogue product its stock, its cards
// reserved for waiting orders, its sales today and in the last 7 days, how
// many days its stock lasts at that pace and its last sale; and a chart of
// the cards sold each day of the last 30, of all products or of one.
//
// The figures are read afresh when the window is opened and on "刷新". The
// window is not modal: deliveries go on while it is open.

#include "overview/sales_figures.h"

#include <QWidget>

class QBarCategoryAxis;
class QBarSet;
class QValueAxis;
class QComboBox;
class QLabel;
class QStandardItemModel;
class QTableView;

namespace zenvik {

class OverviewWindow : public QWidget {
    Q_OBJECT
public:
    OverviewWindow(const Text& baseDirectory, RecordDatabase& db, const DeliveryLedger& ledger,
                   QWidget* parent = nullptr);

    // Reads the figures again, keeping the product shown in the chart.
    void reload();
    const SalesFigures& figures() const { return figures_; }

    enum Column {
        ProductColumn,
        StockColumn,
        ReservedColumn,
        TodayColumn,
        WeekColumn,
        ReplacementsColumn,  // replacements for bad cards: cards used, not sales
        DaysLeftColumn,
        LastSaleColumn,
        ColumnCount
    };

private:
    void buildControls();
    void fillTable();
    void fillChart();
    void showHovered(bool hovered, int day);

    Text baseDirectory_;
    RecordDatabase& db_;
    const DeliveryLedger& ledger_;
    SalesFigures figures_;

    QStandardItemModel* rows_ = nullptr;
    QTableView* table_ = nullptr;
    QComboBox* chartProduct_ = nullptr;
    QBarSet* sold_ = nullptr;
    QBarCategoryAxis* days_ = nullptr;
    QValueAxis* counts_ = nullptr;
    QLabel* hoverLabel_ = nullptr;
};

}  // namespace zenvik
