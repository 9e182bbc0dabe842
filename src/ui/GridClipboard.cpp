#include "ui/GridClipboard.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>

#include <map>

namespace ui {

using namespace Qt::StringLiterals;

GridClipboard::GridClipboard(QAbstractItemView *grid)
    : QObject(grid)
    , m_grid(grid)
{
    grid->installEventFilter(this);
}

QString GridClipboard::selectionText(const QAbstractItemView &grid)
{
    if (!grid.selectionModel() || !grid.model())
        return {};
    // row → column → text, in the order shown.
    std::map<int, std::map<int, QString>> cells;
    for (const QModelIndex &index : grid.selectionModel()->selectedIndexes())
        cells[index.row()][index.column()] = index.data(Qt::DisplayRole).toString();
    if (cells.empty() && grid.currentIndex().isValid())
        cells[grid.currentIndex().row()][grid.currentIndex().column()]
            = grid.currentIndex().data(Qt::DisplayRole).toString();
    int first = INT_MAX;
    int last = -1;
    for (const auto &[row, columns] : cells) {
        first = std::min(first, columns.begin()->first);
        last = std::max(last, columns.rbegin()->first);
    }
    QStringList lines;
    for (const auto &[row, columns] : cells) {
        QStringList fields;
        for (int column = first; column <= last; ++column) {
            auto it = columns.find(column);
            QString text = it == columns.end() ? QString() : it->second;
            // A tab or line break inside a cell would split it.
            text.replace(u'\t', u' ').replace(u'\n', u' ').remove(u'\r');
            fields << text;
        }
        lines << fields.join(u'\t');
    }
    return lines.join(u'\n');
}

bool GridClipboard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Copy)) {
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept(); // the grid takes the key, not the window's shortcut
                return true;
            }
            QGuiApplication::clipboard()->setText(selectionText(*m_grid));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ui
