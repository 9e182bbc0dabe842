#include "data/QueryBar.h"

#include "platform/sql/Connection.h"

#include <QRegularExpression>

#include <cmath>

namespace data {

using namespace Qt::StringLiterals;

QString QueryBar::noCommonFields()
{
    return u"未设置所有表的相同字段"_s;
}

QString QueryBar::boundValue(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return {};
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'f', 10).remove(QRegularExpression(u"0+$"_s));
}

SelectionResult QueryBar::build(sql::Connection &connection, const QString &table,
    const QueryBarInput &input, SelectionKind kind, const QString &auditRequired)
{
    SelectionResult result;
    const QString field = input.field.trimmed();
    const QString value = input.value.trimmed();
    const QString low = boundValue(input.low);
    const QString high = boundValue(input.high);

    if (kind == SelectionKind::Query && auditRequired == u"是")
        result.selection.pieces << u"审核状态='已审核'"_s;

    bool withValue = !field.isEmpty() && !value.isEmpty();
    if (kind == SelectionKind::Query && field == noCommonFields())
        withValue = false;
    if (withValue) {
        const bool equals = input.op == u"等于";
        const bool contains = input.op == u"包含";
        if (!equals && !contains) {
            if (kind == SelectionKind::Change) {
                result.state = SelectionResult::State::NoStatement;
            } else {
                result.state = SelectionResult::State::Failed;
                result.error.message = u"查询条件“%1”无效，只能是“包含”或“等于”。"_s.arg(input.op);
            }
            return result;
        }
        // Only a column of the table is accepted as a field name.
        sql::Result<QStringList> columns = connection.columnNames(table);
        if (!columns) {
            result.state = SelectionResult::State::Failed;
            result.error = columns.error();
            return result;
        }
        QString column;
        for (const QString &name : columns.value()) {
            if (name.compare(field, Qt::CaseInsensitive) == 0) {
                column = name;
                break;
            }
        }
        if (column.isEmpty()) {
            result.state = SelectionResult::State::Failed;
            result.error.message = u"数据表 %1 中没有字段“%2”。"_s.arg(table, field);
            return result;
        }
        const sql::Dialect &dialect = connection.dialect();
        const QString name = dialect.identifier(column);
        result.selection.pieces << (equals ? dialect.equalsCondition(name, value)
                                           : dialect.containsCondition(name, value));
    }
    if (!low.isEmpty())
        result.selection.pieces << u"序号>="_s + low;
    if (!high.isEmpty())
        result.selection.pieces << u"序号<="_s + high;
    return result;
}

} // namespace data
