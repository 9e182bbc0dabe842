#include "platform/sql/RecordsetModel.h"

#include "platform/sql/Connection.h"

namespace sql {

using namespace Qt::StringLiterals;

namespace {

const QString kKeyColumn = u"序号"_s;

Error refusal(const QString &message)
{
    return Error { message, {} };
}

} // namespace

RecordsetModel::RecordsetModel(Connection &connection, QObject *parent)
    : QAbstractTableModel(parent)
    , m_connection(connection)
{ }

Status RecordsetModel::load(
    const QString &statement, const QString &table, const QVariantList &values)
{
    Result<RowSet> rows = m_connection.query(statement, values);
    if (!rows)
        return rows.error();
    QList<ColumnInfo> tableColumns;
    if (!table.isEmpty()) {
        Result<QList<ColumnInfo>> described = m_connection.columns(table);
        if (!described)
            return described.error();
        tableColumns = described.value();
    }

    beginResetModel();
    m_statement = statement;
    m_statementValues = values;
    m_table = table;
    m_columns = rows->columns;
    m_tableColumn.clear();
    m_columnInfo.clear();
    m_keyColumn = -1;
    for (int i = 0; i < m_columns.size(); ++i) {
        ColumnInfo info;
        bool inTable = false;
        for (const ColumnInfo &column : std::as_const(tableColumns)) {
            if (column.name.compare(m_columns.at(i), Qt::CaseInsensitive) == 0) {
                inTable = true;
                info = column;
                break;
            }
        }
        info.name = m_columns.at(i);
        m_tableColumn << inTable;
        m_columnInfo << info;
        if (inTable && m_keyColumn < 0 && m_columns.at(i) == kKeyColumn)
            m_keyColumn = i;
    }
    m_rows.clear();
    m_rows.reserve(rows->rows.size());
    for (const QVariantList &fetched : std::as_const(rows->rows))
        m_rows.append(Row { fetched, fetched, false });
    endResetModel();
    return {};
}

Status RecordsetModel::reload()
{
    return load(m_statement, m_table, m_statementValues);
}

void RecordsetModel::clear()
{
    beginResetModel();
    m_columns.clear();
    m_tableColumn.clear();
    m_columnInfo.clear();
    m_keyColumn = -1;
    m_rows.clear();
    endResetModel();
}

void RecordsetModel::setEditSwitches(bool allowAdd, bool allowDelete, bool allowUpdate)
{
    m_allowAdd = allowAdd;
    m_allowDelete = allowDelete;
    m_allowUpdate = allowUpdate;
}

void RecordsetModel::setColumnLocked(int column, bool locked)
{
    if (locked)
        m_locked.insert(column);
    else
        m_locked.remove(column);
}

bool RecordsetModel::isColumnLocked(int column) const
{
    return m_locked.contains(column);
}

int RecordsetModel::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant RecordsetModel::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows.at(row).values.value(column);
}

bool RecordsetModel::isPending(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row).pending;
}

bool RecordsetModel::isWritableColumn(int column) const
{
    return column >= 0 && column < m_columns.size() && column != m_keyColumn
        && m_tableColumn.value(column) && !m_locked.contains(column);
}

QString RecordsetModel::rowCondition(const Row &row, QVariantList *values) const
{
    const Dialect &dialect = m_connection.dialect();
    QStringList pieces { dialect.identifier(kKeyColumn) + u" = ?"_s };
    values->append(row.original.value(m_keyColumn));
    for (int i = 0; i < m_columns.size(); ++i) {
        if (i == m_keyColumn || !m_tableColumn.value(i))
            continue;
        const QVariant &original = row.original.at(i);
        if (original.isNull()) {
            pieces << dialect.identifier(m_columns.at(i)) + u" is null"_s;
        } else {
            pieces << dialect.identifier(m_columns.at(i)) + u" = ?"_s;
            values->append(original);
        }
    }
    return pieces.join(u" and "_s);
}

Status RecordsetModel::readBack(int row, const QVariant &key)
{
    const Dialect &dialect = m_connection.dialect();
    QStringList columns;
    QList<int> positions;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_tableColumn.value(i)) {
            columns << dialect.identifier(m_columns.at(i));
            positions << i;
        }
    }
    Result<RowSet> rows = m_connection.query(u"select "_s + columns.join(u',') + u" from "_s
            + dialect.identifier(m_table) + u" where "_s + dialect.identifier(kKeyColumn)
            + u" = ?"_s,
        { key });
    if (!rows)
        return rows.error();
    if (rows->isEmpty())
        return refusal(u"这一行在数据库中已不存在，可能已被其他用户删除。请刷新后再操作。"_s);
    Row &target = m_rows[row];
    for (int i = 0; i < positions.size(); ++i) {
        target.values[positions.at(i)] = rows->rows.first().at(i);
        target.original[positions.at(i)] = rows->rows.first().at(i);
    }
    target.pending = false;
    emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    return {};
}

Status RecordsetModel::updateCell(int row, int column, const QVariant &typed)
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return refusal(u"没有这个单元格"_s);
    Row &target = m_rows[row];
    if (target.pending ? !m_allowAdd : !m_allowUpdate)
        return refusal(u"这里的数据不允许修改。"_s);
    if (!isWritableColumn(column))
        return refusal(u"“%1”这一列不允许修改。"_s.arg(m_columns.at(column)));
    Result<QVariant> converted = m_columnInfo.at(column).convert(typed);
    if (!converted)
        return converted.error();
    const QVariant &value = converted.value();
    if (target.pending) {
        target.values[column] = value;
        emit dataChanged(index(row, column), index(row, column));
        return {};
    }
    if (m_keyColumn < 0)
        return refusal(u"查询结果中没有“序号”列，无法保存修改。"_s);

    QVariantList values { value };
    const Dialect &dialect = m_connection.dialect();
    const QString statement = u"update "_s + dialect.identifier(m_table) + u" set "_s
        + dialect.identifier(m_columns.at(column)) + u" = ? where "_s
        + rowCondition(target, &values);
    Result<qint64> affected = m_connection.execute(statement, values);
    if (!affected)
        return affected.error();
    if (affected.value() == 0)
        return refusal(u"这一行已被其他用户修改或删除，本次修改没有保存。请刷新后再修改。"_s);
    return readBack(row, target.original.at(m_keyColumn));
}

Status RecordsetModel::deleteRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return refusal(u"没有这一行"_s);
    if (!m_rows.at(row).pending) {
        if (!m_allowDelete)
            return refusal(u"这里的数据不允许删除。"_s);
        if (m_keyColumn < 0)
            return refusal(u"查询结果中没有“序号”列，无法删除。"_s);
        QVariantList values;
        const QString statement
            = m_connection.dialect().deleteRows(m_table, rowCondition(m_rows.at(row), &values));
        Result<qint64> affected = m_connection.execute(statement, values);
        if (!affected)
            return affected.error();
        if (affected.value() == 0)
            return refusal(u"这一行已被其他用户修改或删除，没有删除。请刷新后再操作。"_s);
    }
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    return {};
}

Result<int> RecordsetModel::appendRow()
{
    if (!m_allowAdd)
        return refusal(u"这里不允许增加数据。"_s);
    if (m_table.isEmpty())
        return refusal(u"这里的数据是只读的。"_s);
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    QVariantList empty;
    for (int i = 0; i < m_columns.size(); ++i)
        empty << QVariant();
    m_rows.append(Row { empty, empty, true });
    endInsertRows();
    return row;
}

Status RecordsetModel::submitRow(int row)
{
    if (!isPending(row))
        return refusal(u"这一行不是新增的行"_s);
    if (!m_allowAdd)
        return refusal(u"这里不允许增加数据。"_s);
    QStringList columns;
    QVariantList values;
    const Row &target = m_rows.at(row);
    for (int i = 0; i < m_columns.size(); ++i) {
        if (i == m_keyColumn || !m_tableColumn.value(i) || target.values.at(i).isNull())
            continue;
        columns << m_columns.at(i);
        values << target.values.at(i);
    }
    Result<QVariant> key
        = m_connection.scalar(m_connection.dialect().insertReturningKey(m_table, columns), values);
    if (!key)
        return key.error();
    if (m_keyColumn < 0) {
        // Without 序号 in the query the row cannot be read back; show it as typed.
        m_rows[row].pending = false;
        m_rows[row].original = m_rows[row].values;
        return {};
    }
    return readBack(row, key.value());
}

int RecordsetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RecordsetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordsetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole) {
        // Numbers line up on their last digit, also where a text column holds
        // them; everything else reads from the left.
        const QVariant cell = value(index.row(), index.column());
        bool number = false;
        if (!cell.isNull())
            number = qIsFinite(cell.toString().trimmed().toDouble(&number)) && number;
        return QVariant::fromValue((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const QVariant cell = value(index.row(), index.column());
    // Cells are edited as text whatever their type (a line edit, not a spin
    // box with its own limits); updateCell converts the text back.
    if (role == Qt::EditRole)
        return cell.isNull() ? QString() : cell.toString();
    return cell;
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_columns.value(section);
    return section + 1;
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const bool rowEditable = isPending(index.row()) ? m_allowAdd : m_allowUpdate;
    if (rowEditable && isWritableColumn(index.column()))
        result |= Qt::ItemIsEditable;
    return result;
}

bool RecordsetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QVariant current = this->value(index.row(), index.column());
    if (current.isNull() == value.isNull() && current.toString() == value.toString())
        return true;
    const Status done = updateCell(index.row(), index.column(), value);
    if (!done)
        report(done.error());
    return done.ok();
}

bool RecordsetModel::insertRows(int row, int count, const QModelIndex &parent)
{
    // New rows go to the end, as in a grid's new-row line.
    if (parent.isValid() || row != rowCount() || count < 1)
        return false;
    for (int i = 0; i < count; ++i) {
        Result<int> added = appendRow();
        if (!added) {
            report(added.error());
            return false;
        }
    }
    return true;
}

bool RecordsetModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount())
        return false;
    for (int r = row + count - 1; r >= row; --r) {
        const Status done = deleteRow(r);
        if (!done) {
            report(done.error());
            return false;
        }
    }
    return true;
}

bool RecordsetModel::submit()
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (!m_rows.at(row).pending)
            continue;
        const Status done = submitRow(row);
        if (!done) {
            report(done.error());
            return false;
        }
    }
    return true;
}

void RecordsetModel::report(const Error &error) const
{
    if (m_errorHandler)
        m_errorHandler(error);
}

} // namespace sql
