#include "platform/sql/Backend.h"

#include "platform/sql/TableDefinition.h"

namespace sql {

using namespace Qt::StringLiterals;

std::optional<Backend> backendFromName(QStringView name)
{
    const QStringView trimmed = name.trimmed();
    if (trimmed.compare(u"sqlite", Qt::CaseInsensitive) == 0)
        return Backend::Sqlite;
    if (trimmed.compare(u"postgresql", Qt::CaseInsensitive) == 0)
        return Backend::Postgresql;
    if (trimmed.compare(u"mssql", Qt::CaseInsensitive) == 0)
        return Backend::Mssql;
    return std::nullopt;
}

QString backendName(Backend backend)
{
    switch (backend) {
    case Backend::Sqlite:
        return u"sqlite"_s;
    case Backend::Postgresql:
        return u"postgresql"_s;
    case Backend::Mssql:
        return u"mssql"_s;
    }
    return {};
}

ColumnDefinition ColumnDefinition::identityKey()
{
    ColumnDefinition column;
    column.name = u"序号"_s;
    column.type = ColumnType::Int;
    column.identity = true;
    column.notNull = true;
    column.primaryKey = true;
    return column;
}

ColumnDefinition ColumnDefinition::text(const QString &name, int length, bool notNull)
{
    ColumnDefinition column;
    column.name = name;
    column.type = ColumnType::NVarChar;
    column.length = length;
    column.notNull = notNull;
    return column;
}

ColumnDefinition ColumnDefinition::integer(const QString &name, bool notNull)
{
    ColumnDefinition column;
    column.name = name;
    column.type = ColumnType::Int;
    column.notNull = notNull;
    return column;
}

} // namespace sql
