#pragma once

#include <QList>
#include <QString>

namespace sql {

// Column types the program's own tables use. `Integer` is kept apart from
// `Int` because SQL Server scripts spell them differently.
enum class ColumnType { Int, Integer, NVarChar, Float };

// One column of a CREATE TABLE statement, rendered by a Dialect.
struct ColumnDefinition
{
    QString name;
    ColumnType type = ColumnType::NVarChar;
    int length = 0; // NVarChar only
    bool identity = false;
    bool unique = false;
    bool notNull = false;
    bool primaryKey = false;

    // The first column of every table: "序号 int identity not null primary key".
    static ColumnDefinition identityKey();
    static ColumnDefinition text(const QString &name, int length, bool notNull = false);
    static ColumnDefinition integer(const QString &name, bool notNull = false);
};

struct TableDefinition
{
    QString name;
    QList<ColumnDefinition> columns;
};

} // namespace sql
