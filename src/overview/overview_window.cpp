/*
 * Shows a SalesFigures snapshot in a sortable table with one row per product and a bar chart of
 * daily sales, for all products or for the one picked in a combo box. reload reads the figures,
 * refills the table, rebuilds the combo box while keeping the product picked, then refills the
 * chart. The combo box's index change and a bar's hover call fillChart and showHovered. These read
 * only figures_, so they show what the last reload read. Every cell keeps a sort key in
 * Qt::UserRole, and the model sorts by that role.
 */
#include "overview/overview_window.h"

#include "qt/busy_cursor.h"
#include "qt/fixed_layout.h"
#include "qt/qt_text.h"
#include "qt/record_table.h"
#include "qt/tool_window.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolTip>
#include <QValueAxis>
#include <cmath>
#include <ctime>
#include <limits>

namespace zenvik {

namespace {

constexpr int kClientWidth = 980;
constexpr int kClientHeight = 640;
constexpr int kRowHeight = 20;
// The same mark as the tray's low-stock notice.
constexpr std::size_t kLowStock = 5;
const QColor kLowStockColour(255, 214, 214);

// The combo box's first entry: index 0 charts every product, and index k from 1 up charts
// products[k-1].
const QString kAllProducts = QStringLiteral("全部商品");

// A cell shown as text and sorted by number.
QStandardItem* cell(const QString& shown, double sortKey) {
    // Sorting by the UserRole number puts 9 before 10, which comparing the shown text would not.
    auto* item = new QStandardItem(shown);
    item->setData(sortKey, Qt::UserRole);
    item->setEditable(false);
    return item;
}

QStandardItem* countCell(std::size_t count) { return cell(QString::number(count), static_cast<double>(count)); }

QString dayText(std::int64_t dayStart, const char* format) {
    return QDateTime::fromSecsSinceEpoch(dayStart).toString(QString::fromLatin1(format));
}

}  // namespace

OverviewWindow::OverviewWindow(const Text& baseDirectory, RecordDatabase& db, const DeliveryLedger& ledger,
                               QWidget* parent)
    : QWidget(parent, Qt::Window), baseDirectory_(baseDirectory), db_(db), ledger_(ledger) {
    setUpToolWindow(*this, QStringLiteral("OverviewWindow"), QStringLiteral("经营概览"), {kClientWidth, kClientHeight});
    // The controls must exist before reload fills them.
    buildControls();
    reload();
}

void OverviewWindow::buildControls() {
    auto* refreshButton =
        place(new QPushButton(QStringLiteral("刷新"), this), QStringLiteral("RefreshButton"), {910, 6, 64, 32});
    connect(refreshButton, &QPushButton::clicked, this, &OverviewWindow::reload);

    rows_ = new QStandardItemModel(0, ColumnCount, this);
    rows_->setHorizontalHeaderLabels({QStringLiteral("商品"), QStringLiteral("库存"), QStringLiteral("已预留"),
                                      QStringLiteral("今日售出"), QStringLiteral("近7日售出"), QStringLiteral("已补发"),
                                      QStringLiteral("预计可售天数"), QStringLiteral("最近售出")});
    rows_->horizontalHeaderItem(ReplacementsColumn)
        ->setToolTip(QStringLiteral("为失效卡密补发的卡密张数：用掉了库存，但不算售出"));
    rows_->horizontalHeaderItem(DaysLeftColumn)
        ->setToolTip(QStringLiteral("库存 ÷ 近7日平均每天用掉的卡密（售出与补发）"));
    rows_->setSortRole(Qt::UserRole);
    table_ = place(new QTableView(this), QStringLiteral("OverviewTable"), {6, 44, 968, 240});
    table_->setModel(rows_);
    setUpRecordTable(*table_, kRowHeight);
    const int widths[ColumnCount] = {220, 80, 80, 80, 90, 80, 100, 160};
    for (int column = 0; column < ColumnCount; ++column) table_->setColumnWidth(column, widths[column]);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Catalogue order until the seller clicks a header.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table_->setSortingEnabled(true);

    place(new QLabel(QStringLiteral("近30日每日售出"), this), QStringLiteral("ChartTitle"), {8, 296, 120, 24});
    chartProduct_ = place(new QComboBox(this), QStringLiteral("ChartProduct"), {132, 294, 240, 26});
    // reload blocks this signal while it rebuilds the list, so the chart is filled once, at the
    // end.
    connect(chartProduct_, &QComboBox::currentIndexChanged, this, &OverviewWindow::fillChart);
    hoverLabel_ = place(new QLabel(this), QStringLiteral("HoverLabel"), {390, 296, 400, 24});

    sold_ = new QBarSet(QStringLiteral("售出"));
    // The bar index is the chart day, because bars are appended in day order.
    connect(sold_, &QBarSet::hovered, this, &OverviewWindow::showHovered);
    auto* series = new QBarSeries;
    series->append(sold_);
    auto* chart = new QChart;
    chart->addSeries(series);
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    days_ = new QBarCategoryAxis;
    // Vertical labels let 30 dates fit under the bars.
    days_->setLabelsAngle(-90);
    chart->addAxis(days_, Qt::AlignBottom);
    series->attachAxis(days_);
    counts_ = new QValueAxis;
    counts_->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(counts_, Qt::AlignLeft);
    series->attachAxis(counts_);
    auto* view = place(new QChartView(chart, this), QStringLiteral("SalesChart"), {6, 324, 968, 310});
    view->setRenderHint(QPainter::Antialiasing);
}

void OverviewWindow::reload() {
    BusyCursor busy;
    figures_ = readSalesFigures(db_, baseDirectory_, ledger_, static_cast<std::int64_t>(std::time(nullptr)));
    fillTable();
    const QString chosen = chartProduct_->currentText();
    {
        const QSignalBlocker quiet(chartProduct_);
        chartProduct_->clear();
        chartProduct_->addItem(kAllProducts);
        for (const ProductFigures& product : figures_.products) chartProduct_->addItem(toQString(product.product));
        const int again = chartProduct_->findText(chosen);
        // -1 means the product left the catalogue, and 0 is "all" anyway; both show all products.
        chartProduct_->setCurrentIndex(again > 0 ? again : 0);
    }
    fillChart();
}

void OverviewWindow::fillTable() {
    // The sort is saved and switched off while rows are appended, so rows do not move during
    // filling; it is restored afterwards.
    const int sortColumn = table_->horizontalHeader()->sortIndicatorSection();
    const Qt::SortOrder order = table_->horizontalHeader()->sortIndicatorOrder();
    table_->setSortingEnabled(false);
    rows_->setRowCount(0);
    for (const ProductFigures& product : figures_.products) {
        const std::optional<double> daysLeft = product.daysLeft();
        // Sort keys for missing values: an unreadable stock gets -1, below any count; no days-left
        // figure gets infinity, after any number; no sale gets 0.
        QList<QStandardItem*> row{
            cell(toQString(product.product), 0),
            product.stock ? countCell(*product.stock) : cell(QStringLiteral("无法读取"), -1),
            countCell(product.reserved),
            countCell(static_cast<std::size_t>(product.soldToday)),
            countCell(static_cast<std::size_t>(product.soldLast7Days)),
            countCell(static_cast<std::size_t>(product.replacements)),
            daysLeft ? cell(QString::number(*daysLeft, 'f', 1), *daysLeft)
                     : cell(QStringLiteral("—"), std::numeric_limits<double>::infinity()),
            product.lastSale > 0
                ? cell(QDateTime::fromSecsSinceEpoch(product.lastSale).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                       static_cast<double>(product.lastSale))
                : cell(QStringLiteral("—"), 0),
        };
        // The product's name sorts as its text.
        row[ProductColumn]->setData(toQString(product.product), Qt::UserRole);
        // Includes a stock of 0; a stock that could not be read is not marked.
        if (product.stock && *product.stock <= kLowStock) {
            for (QStandardItem* item : row) item->setBackground(kLowStockColour);
        }
        rows_->appendRow(row);
    }
    table_->setSortingEnabled(true);
    // -1 means the seller has not sorted yet, and catalogue order stays.
    if (sortColumn >= 0) table_->sortByColumn(sortColumn, order);
}

void OverviewWindow::fillChart() {
    // Index 0 ("all") gives -1; the size check also sends an index outside the products to the
    // total.
    const int picked = chartProduct_->currentIndex() - 1;
    const std::array<int, kChartDays>& perDay =
        picked >= 0 && static_cast<std::size_t>(picked) < figures_.products.size()
            ? figures_.products[static_cast<std::size_t>(picked)].perDay
            : figures_.allPerDay;
    sold_->remove(0, sold_->count());
    QStringList labels;
    int most = 0;
    for (int day = 0; day < kChartDays; ++day) {
        sold_->append(perDay[day]);
        labels << dayText(figures_.dayStarts[day], "MM-dd");
        most = std::max(most, perDay[day]);
    }
    days_->clear();
    days_->append(labels);
    // Five steps of whole cards, the highest bar below the top.
    const int step = std::max(1, (most + 5) / 5);
    counts_->setRange(0, step * 5);
    // Six ticks give five equal steps of whole cards.
    counts_->setTickCount(6);
    hoverLabel_->clear();
}

void OverviewWindow::showHovered(bool hovered, int day) {
    // Called with hovered false when the pointer leaves a bar; a day outside the chart is treated
    // the same way.
    if (!hovered || day < 0 || day >= kChartDays) {
        hoverLabel_->clear();
        QToolTip::hideText();
        return;
    }
    const QString text = QStringLiteral("%1：售出 %2 张")
                             .arg(dayText(figures_.dayStarts[day], "yyyy-MM-dd"))
                             .arg(static_cast<int>(sold_->at(day)));
    hoverLabel_->setText(text);
    QToolTip::showText(QCursor::pos(), text, this);
}

}  // namespace zenvik
