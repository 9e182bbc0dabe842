#pragma once

class QLineEdit;
class QTableView;
class QWidget;

namespace ui {

// A password box: typed characters show as "*", the same in every window.
void makePasswordField(QLineEdit *edit);

// Places a top-level window in the middle of the screen it is on (the
// primary screen before it is shown), so windows opened again after a
// relogin do not land in a corner.
void centreOnScreen(QWidget *window);

// Sizes every column of `view` to its caption and the cells of its first rows
// (at most 500 rows are measured), but never wider than `maximum` pixels, so
// one long text does not push the other columns out of sight.
void fitColumnsToContents(QTableView *view, int maximum);

} // namespace ui
