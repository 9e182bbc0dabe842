#pragma once

#include "platform/sql/TableDefinition.h"

#include <QStringList>

namespace core {

// The program's tables: eight system tables and the fifty user data tables,
// with their columns in creation order.
class SchemaTables
{
public:
    // The 58 reserved names: loginlist, logininfo, jiqima, mm, onemenu,
    // twomenu, datatable, reportcode, table1 … table50.
    static QStringList reservedNames();

    // The layout of a system table (logininfo, loginlist, jiqima, mm, onemenu,
    // reportcode, twomenu, datatable) or of a user table "table<N>". A table
    // with no layout gives an empty definition.
    static sql::TableDefinition table(const QString &name);

    // "table" followed by n.
    static QString userTableName(int n);
    // The user-table layout (序号, 字段1 … 字段50, the audit columns) under
    // `name`, for any n the data-table directory adds (table0, table51, …).
    static sql::TableDefinition userTable(const QString &name);
    // Whether `name` is "table" followed by digits only (a user data table,
    // never a system table).
    static bool isUserTableName(const QString &name);
    static constexpr int kUserTableCount = 50;

    // The four trailing audit columns of every user table.
    static QStringList auditColumns();
};

} // namespace core
