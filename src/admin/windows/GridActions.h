#pragma once

class QTableView;

namespace admin {

// The row actions of an editing grid: the Delete key and the context menu's
// "删除所选行" delete the selected rows through the view's model (which asks
// first); with `allowAdd` the Insert key and "新增一行" append a new row at
// the end, written when the grid leaves it.
void installGridRowActions(QTableView *grid, bool allowAdd);

} // namespace admin
