#pragma once

#include <QObject>

class QAbstractItemView;

namespace ui {

// Ctrl+C in a grid copies the selected cells as tab-separated text (rows in
// the order shown, one line each), as spreadsheet users expect. While the
// grid has the focus, the window's own Ctrl+C shortcut does not fire.
// Parented to the grid.
class GridClipboard : public QObject
{
    Q_OBJECT

public:
    explicit GridClipboard(QAbstractItemView *grid);

    // The selected cells of `grid` as tab-separated lines.
    static QString selectionText(const QAbstractItemView &grid);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractItemView *m_grid;
};

} // namespace ui
