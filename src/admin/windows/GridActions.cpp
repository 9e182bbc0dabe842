#include "admin/windows/GridActions.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>

namespace admin {

using namespace Qt::StringLiterals;

namespace {

void deleteSelectedRows(QTableView *grid)
{
    QAbstractItemModel *model = grid->model();
    if (!model || !grid->selectionModel())
        return;
    QList<int> rows;
    for (const QModelIndex &index : grid->selectionModel()->selectedIndexes()) {
        if (!rows.contains(index.row()))
            rows << index.row();
    }
    if (rows.isEmpty() && grid->currentIndex().isValid())
        rows << grid->currentIndex().row();
    // From the bottom up, so the rows above keep their positions.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows) {
        if (!model->removeRows(row, 1))
            break;
    }
}

} // namespace

void installGridRowActions(QTableView *grid, bool allowAdd)
{
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    if (allowAdd) {
        auto *add = new QAction(u"新增一行"_s, grid);
        add->setObjectName(u"actionAddRow"_s);
        add->setShortcut(QKeySequence(Qt::Key_Insert));
        add->setShortcutContext(Qt::WidgetShortcut);
        QObject::connect(add, &QAction::triggered, grid, [grid] {
            QAbstractItemModel *model = grid->model();
            if (!model || !model->insertRows(model->rowCount(), 1))
                return;
            const QModelIndex first = model->index(model->rowCount() - 1, 1);
            grid->setCurrentIndex(first);
            grid->edit(first);
        });
        grid->addAction(add);
    }
    auto *remove = new QAction(u"删除所选行"_s, grid);
    remove->setObjectName(u"actionDeleteRows"_s);
    remove->setShortcut(QKeySequence(Qt::Key_Delete));
    remove->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(remove, &QAction::triggered, grid, [grid] { deleteSelectedRows(grid); });
    grid->addAction(remove);
}

} // namespace admin
