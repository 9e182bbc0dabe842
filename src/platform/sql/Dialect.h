#pragma once

#include "platform/sql/Backend.h"
#include "platform/sql/TableDefinition.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sql {

// Produces every statement the program itself issues, in the form its backend
// understands. The SQL Server dialect writes the program's historical texts;
// SQLite and PostgreSQL write working equivalents.
//
// Identifiers (table and column names) are placed as they are when they are
// plain (letters, digits, "_", any non-ASCII letter; not starting with a
// digit) and quoted by the backend's rules otherwise; callers check names
// against the catalogue before use. Values placed in texts are doubled with
// quoteLiteral, so no value can change the shape of a statement.
//
// Dialects are stateless singletons; forBackend never returns null.
class Dialect
{
public:
    virtual ~Dialect() = default;

    static const Dialect &forBackend(Backend backend);

    virtual Backend backend() const = 0;

    // A name usable as an identifier in a statement of this backend.
    virtual QString identifier(const QString &name) const = 0;
    // The text between single quotes for a string literal (quotes doubled).
    static QString quoteLiteral(const QString &value);

    // "CREATE TABLE name(col type constraints,…)".
    QString createTable(const TableDefinition &table) const;
    // name, type, identity, then " unique", " not null", " primary key".
    virtual QString columnDefinition(const ColumnDefinition &column) const;
    // The column's type in this backend's spelling.
    virtual QString columnType(const ColumnDefinition &column) const = 0;
    // What follows the type of an identity column.
    virtual QString identitySuffix() const = 0;
    // "Drop Table name".
    QString dropTable(const QString &table) const;

    // The `limit` newest rows (by 序号) of `table`: `columns` is a column list
    // as written ("*" or "a,b,c"); `where` an optional condition without the
    // WHERE keyword.
    virtual QString selectNewest(const QString &columns, const QString &table, qint64 limit,
        const QString &where = {}) const = 0;
    // Deletes the rows of `table` matching `where` (every row when empty).
    virtual QString deleteRows(const QString &table, const QString &where = {}) const = 0;
    // Gives a column a new name.
    virtual QString renameColumn(
        const QString &table, const QString &from, const QString &to) const = 0;
    // A query whose single column lists the table's column names in column
    // order.
    virtual QString columnNamesQuery(const QString &table) const = 0;
    // A query listing the table's columns in column order: name, declared
    // type, "YES" or "NO" for nullable, character length (NULL when the
    // catalogue gives none).
    virtual QString columnInfoQuery(const QString &table) const = 0;
    // A query whose single column lists the user base tables of the current
    // database (no catalogue or internal tables).
    virtual QString baseTablesQuery() const = 0;
    // Changes a column to a floating-point type. Empty when the backend cannot
    // alter a column type in place (SQLite): Connection rebuilds the table then.
    virtual QString columnToFloat(const QString &table, const QString &column) const = 0;

    // Transaction statements. SQL Server's are explicit T-SQL transactions
    // (not the ODBC driver's implicit ones), so that savepoints work there.
    virtual QString beginTransaction() const;
    virtual QString commitTransaction() const;
    virtual QString rollbackTransaction() const;
    virtual QString savepoint(const QString &name) const;
    // Empty where the backend has no release (SQL Server).
    virtual QString releaseSavepoint(const QString &name) const;
    virtual QString rollbackToSavepoint(const QString &name) const;

    // The operator for a case-insensitive pattern match.
    virtual QString likeOperator() const = 0;
    // field + " like '%" + value + "%'" with the value doubled; case-insensitive
    // on every backend. `%` and `_` in the value act as wildcards, as typed.
    virtual QString containsCondition(const QString &field, const QString &value) const;
    // field + " = '" + value + "'" with the value doubled.
    QString equalsCondition(const QString &field, const QString &value) const;

    // An INSERT of the named columns (with ? placeholders) that returns the
    // new row's 序号 as a one-row result. With no columns, inserts defaults.
    virtual QString insertReturningKey(const QString &table, const QStringList &columns) const = 0;

    // The server's own database whose demo tables the exit clean-up removes,
    // where the backend has one ("master" on SQL Server).
    virtual std::optional<QString> maintenanceDatabase() const { return std::nullopt; }

protected:
    static bool isPlainIdentifier(const QString &name);
    QString joinedIdentifiers(const QStringList &names) const;
};

} // namespace sql
