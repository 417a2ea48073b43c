#pragma once
// A read-only table of records ("发货记录", "经营概览"): whole rows selected
// one at a time, nothing edited in place, no wrapping, no row numbers, and
// rows of one height, so that the view places 100 000 of them without
// measuring any.

class QTableView;

namespace zenvik {

void setUpRecordTable(QTableView& table, int rowHeight);

}  // namespace zenvik
