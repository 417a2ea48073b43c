/*
 * Configures a table view for read-only record lists: one whole row selected at a time, no
 * in-place editing or wrapping, a hidden row header, and fixed equal row heights.
 */
#include "qt/record_table.h"

#include <QHeaderView>
#include <QTableView>

namespace zenvik {

void setUpRecordTable(QTableView& table, int rowHeight) {
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(QAbstractItemView::SingleSelection);
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setWordWrap(false);
    table.verticalHeader()->hide();
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.verticalHeader()->setDefaultSectionSize(rowHeight);
}

}  // namespace zenvik
