#pragma once

#include "platform/sql/ColumnInfo.h"
#include "platform/sql/Result.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace sql {

class Connection;

// The rows of one query for a grid, editable in place.
//
// Edits are written to `table` at once, one row at a time, identified by its
// 序号 (which the query must select for any edit). Every write carries an
// optimistic check: the row must still hold the values this model read, so an
// edit or deletion of a row that another connection changed or removed
// meanwhile is refused and overwrites nothing. After a successful write the
// row is read back.
//
// The three switches (add, delete, update; all off after construction) and
// the per-column locks are enforced here, whatever the view allows. Columns of
// the query that are not columns of `table` (expressions, aliases) are
// read-only.
//
// The explicit operations return a Status; the QAbstractItemModel overrides
// (setData, removeRows, submit) report a failure to the error handler, which
// the window shows.
class RecordsetModel : public QAbstractTableModel
{
public:
    explicit RecordsetModel(Connection &connection, QObject *parent = nullptr);

    // Runs `statement` and shows its rows. `table` names the table edits go
    // to; empty makes the model read-only. On failure the previous rows stay.
    Status load(
        const QString &statement, const QString &table = {}, const QVariantList &values = {});
    // Runs the last loaded statement again.
    Status reload();
    // Shows no rows and no columns; reload() runs the last statement again.
    void clear();

    void setAllowAdd(bool allow) { m_allowAdd = allow; }
    void setAllowDelete(bool allow) { m_allowDelete = allow; }
    void setAllowUpdate(bool allow) { m_allowUpdate = allow; }
    void setEditSwitches(bool allowAdd, bool allowDelete, bool allowUpdate);
    bool allowAdd() const { return m_allowAdd; }
    bool allowDelete() const { return m_allowDelete; }
    bool allowUpdate() const { return m_allowUpdate; }

    void setColumnLocked(int column, bool locked);
    bool isColumnLocked(int column) const;

    using ErrorHandler = std::function<void(const Error &)>;
    void setErrorHandler(ErrorHandler handler) { m_errorHandler = std::move(handler); }

    const QStringList &columnNames() const { return m_columns; }
    int columnIndex(const QString &name) const;
    QVariant value(int row, int column) const;
    // Whether row `row` is a new row not yet written to the table.
    bool isPending(int row) const;

    // Writes one cell. `typed` is converted by the column's declared type
    // first (ColumnInfo::convert: a number column takes a number only, an
    // empty text is NULL where the column allows it), so the same input is
    // refused on every backend with a message naming the column. Refused
    // also when updating is off, the column is locked or not a column of the
    // table, or the row changed on the server.
    Status updateCell(int row, int column, const QVariant &typed);
    // The declared type of a column (Kind::Other for columns that are not
    // columns of the table).
    const ColumnInfo &columnInfo(int column) const { return m_columnInfo.at(column); }
    // Deletes one row. Refused when deleting is off or the row changed.
    Status deleteRow(int row);
    // Appends an empty new row that is kept in the model until submitRow
    // writes it (values are set with updateCell meanwhile). Returns its index,
    // or an Error when adding is off.
    Result<int> appendRow();
    // Inserts a new row into the table and reads it back with its 序号.
    Status submitRow(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex &parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;
    bool submit() override;

private:
    struct Row
    {
        QVariantList values; // what the grid shows
        QVariantList original; // what the table held when read
        bool pending = false;
    };

    bool isWritableColumn(int column) const;
    // "序号 = ? and c1 = ? and c2 is null …" over the row's original values.
    QString rowCondition(const Row &row, QVariantList *values) const;
    Status readBack(int row, const QVariant &key);
    void report(const Error &error) const;

    Connection &m_connection;
    QString m_statement;
    QVariantList m_statementValues;
    QString m_table;
    QStringList m_columns;
    QList<bool> m_tableColumn; // column of the query is a column of m_table
    QList<ColumnInfo> m_columnInfo;
    int m_keyColumn = -1;
    QList<Row> m_rows;
    QSet<int> m_locked;
    bool m_allowAdd = false;
    bool m_allowDelete = false;
    bool m_allowUpdate = false;
    ErrorHandler m_errorHandler;
};

} // namespace sql
