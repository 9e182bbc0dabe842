/*
 * Builds the SQL texts for SQL Server, SQLite and PostgreSQL; nothing here runs a statement. A
 * caller gets one of three shared objects from forBackend and asks it for a text. The base class
 * assembles what the backends have in common, such as CREATE TABLE, and calls virtual functions
 * for the parts that differ, so an override also changes the texts built on top of it. SQLite and
 * PostgreSQL share a middle class for the statements they spell alike. Names pass through
 * identifier and values through quoteLiteral, while column lists, conditions and condition fields
 * are inserted as the caller wrote them.
 */
#include "platform/sql/Dialect.h"

namespace sql {

using namespace Qt::StringLiterals;

namespace {

// Joins the marks with commas: 3 gives "?,?,?" and 0 gives an empty text. The insert builders
// handle an empty column list before they get here.
QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << u"?"_s;
    return marks.join(u',');
}

// SQL Server: the program's historical statement texts.
class MssqlDialect final : public Dialect
{
public:
    Backend backend() const override { return Backend::Mssql; }

    // Inside brackets only the closing one needs doubling: a]b becomes [a]]b]. The replacement
    // works on a copy because QString::replace changes its object in place.
    QString identifier(const QString &name) const override
    {
        if (isPlainIdentifier(name))
            return name;
        return u'[' + QString(name).replace(u"]"_s, u"]]"_s) + u']';
    }

    QString columnType(const ColumnDefinition &column) const override
    {
        // There is no default label, so a compiler can warn when a new column type is left out.
        // Float leaves the switch and shares the final return, which gives every path a value.
        switch (column.type) {
        case ColumnType::Int:
            return u"int"_s;
        case ColumnType::Integer:
            return u"Integer"_s;
        case ColumnType::NVarChar:
            return u"nvarchar(%1)"_s.arg(column.length);
        case ColumnType::Float:
            break;
        }
        return u"float"_s;
    }

    QString identitySuffix() const override { return u" identity"_s; }

    // The server sorts before TOP cuts, so with keys 1 to 5 and a limit of 2 the rows 5 and 4 come
    // back, newest first.
    QString selectNewest(const QString &columns, const QString &table, qint64 limit,
        const QString &where) const override
    {
        QString out = u"select top "_s + QString::number(limit) + u' ' + columns + u" from "_s
            + identifier(table);
        if (!where.isEmpty())
            out += u" where "_s + where;
        return out + u" order by 序号 desc"_s;
    }

    QString deleteRows(const QString &table, const QString &where) const override
    {
        if (where.isEmpty())
            return u"delete From  "_s + identifier(table);
        return u"delete  "_s + identifier(table) + u" where  "_s + where;
    }

    QString renameColumn(
        const QString &table, const QString &from, const QString &to) const override
    {
        // The names are string arguments of a stored procedure, hence quoteLiteral and not
        // identifier: brackets around the new name would become part of it. A procedure call
        // without EXEC is accepted only as the first statement of a batch, so nothing may be put
        // in front of this text.
        return u"sp_rename  '"_s + quoteLiteral(table + u'.' + from) + u"','"_s + quoteLiteral(to)
            + u"','COLUMN'"_s;
    }

    QString columnNamesQuery(const QString &table) const override
    {
        // Object_Id yields NULL for an unknown table, which equals no id, so the query then
        // returns no rows instead of failing.
        return u"Select name From SysColumns Where id = Object_Id('"_s + quoteLiteral(table)
            + u"')  order by colorder asc"_s;
    }

    QString columnInfoQuery(const QString &table) const override
    {
        return u"SELECT COLUMN_NAME, DATA_TYPE, IS_NULLABLE, CHARACTER_MAXIMUM_LENGTH FROM "
               u"INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = '"_s
            + quoteLiteral(table) + u"' ORDER BY ORDINAL_POSITION"_s;
    }

    QString baseTablesQuery() const override
    {
        // What the provider's schema rowset reports with TABLE_TYPE "TABLE".
        return u"SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE' "
               u"ORDER BY TABLE_NAME"_s;
    }

    QString columnToFloat(const QString &table, const QString &column) const override
    {
        // The server converts the stored values itself and refuses the change when a text does not
        // read as a number.
        return u"ALTER TABLE "_s + identifier(table) + u" ALTER COLUMN "_s + identifier(column)
            + u" float"_s;
    }

    QString likeOperator() const override { return u"like"_s; }

    QString insertReturningKey(const QString &table, const QStringList &columns) const override
    {
        // An empty column list with empty parentheses is not valid SQL, so a row of defaults needs
        // its own form.
        if (columns.isEmpty())
            return u"insert into "_s + identifier(table)
                + u" output inserted.序号 default values"_s;
        // T-SQL wants the OUTPUT clause between the column list and VALUES. Columns a and b give
        // "(a,b) output inserted.序号 values (?,?)"; names and marks come from the same list, so
        // their counts agree, and values must be bound in that order.
        return u"insert into "_s + identifier(table) + u" ("_s + joinedIdentifiers(columns)
            + u") output inserted.序号 values ("_s + placeholders(columns.size()) + u')';
    }

    std::optional<QString> maintenanceDatabase() const override { return u"master"_s; }

    QString beginTransaction() const override { return u"BEGIN TRANSACTION"_s; }
    QString commitTransaction() const override { return u"COMMIT TRANSACTION"_s; }
    QString rollbackTransaction() const override { return u"ROLLBACK TRANSACTION"_s; }
    QString savepoint(const QString &name) const override
    {
        return u"SAVE TRANSACTION "_s + identifier(name);
    }
    // A committed savepoint simply stays part of the transaction.
    QString releaseSavepoint(const QString &) const override { return {}; }
    // The name matters: ROLLBACK TRANSACTION without one would end the whole transaction, while
    // with a savepoint name it undoes only the later work and leaves the transaction open.
    QString rollbackToSavepoint(const QString &name) const override
    {
        return u"ROLLBACK TRANSACTION "_s + identifier(name);
    }
};

// Shared by SQLite and PostgreSQL: standard SQL with double-quoted identifiers.
class StandardDialect : public Dialect
{
public:
    // Doubles an embedded double quote, so a"b becomes "a""b".
    QString identifier(const QString &name) const override
    {
        if (isPlainIdentifier(name))
            return name;
        return u'"' + QString(name).replace(u"\""_s, u"\"\""_s) + u'"';
    }

    QString selectNewest(const QString &columns, const QString &table, qint64 limit,
        const QString &where) const override
    {
        QString out = u"select "_s + columns + u" from "_s + identifier(table);
        if (!where.isEmpty())
            out += u" where "_s + where;
        // LIMIT has to follow ORDER BY; the sort comes first, so the cut keeps the highest keys.
        return out + u" order by 序号 desc limit "_s + QString::number(limit);
    }

    QString deleteRows(const QString &table, const QString &where) const override
    {
        QString out = u"delete from "_s + identifier(table);
        if (!where.isEmpty())
            out += u" where "_s + where;
        return out;
    }

    // Here the names are real identifiers of an ALTER TABLE, so they are quoted as such and not as
    // string literals.
    QString renameColumn(
        const QString &table, const QString &from, const QString &to) const override
    {
        return u"ALTER TABLE "_s + identifier(table) + u" RENAME COLUMN "_s + identifier(from)
            + u" TO "_s + identifier(to);
    }

    // RETURNING closes the statement in both backends, after VALUES or after DEFAULT VALUES, and
    // hands back the key the database generated.
    QString insertReturningKey(const QString &table, const QStringList &columns) const override
    {
        if (columns.isEmpty())
            return u"insert into "_s + identifier(table) + u" default values returning 序号"_s;
        return u"insert into "_s + identifier(table) + u" ("_s + joinedIdentifiers(columns)
            + u") values ("_s + placeholders(columns.size()) + u") returning 序号"_s;
    }
};

class SqliteDialect final : public StandardDialect
{
public:
    Backend backend() const override { return Backend::Sqlite; }

    QString columnDefinition(const ColumnDefinition &column) const override
    {
        // The identity key must be spelled "integer primary key" to become the
        // row id; autoincrement keeps numbers of deleted rows from coming back,
        // as an identity column does.
        if (column.identity)
            return identifier(column.name) + u" integer primary key autoincrement not null"_s;
        // Ordinary columns keep the common layout; for identity columns the return above bypasses
        // the type and the other constraint flags.
        return Dialect::columnDefinition(column);
    }

    QString columnType(const ColumnDefinition &column) const override
    {
        // SQLite derives a column's affinity from the type name: "int" gives integer, "char" text
        // and "floa" real. It does not enforce the length in nvarchar(50), but the declared type
        // keeps it.
        switch (column.type) {
        case ColumnType::Int:
            return u"int"_s;
        case ColumnType::Integer:
            return u"integer"_s;
        case ColumnType::NVarChar:
            return u"nvarchar(%1)"_s.arg(column.length);
        case ColumnType::Float:
            break;
        }
        return u"float"_s;
    }

    // Never used: identity columns are written whole above.
    QString identitySuffix() const override { return {}; }

    QString columnNamesQuery(const QString &table) const override
    {
        return u"select name from pragma_table_info('"_s + quoteLiteral(table)
            + u"') order by cid"_s;
    }

    QString columnInfoQuery(const QString &table) const override
    {
        // notnull is an SQLite keyword and must be quoted to be read as a column. The constant
        // NULL fills the length position so that the four result columns line up with the other
        // backends; a length stays inside the type text.
        return u"select name, type, case when \"notnull\" = 0 then 'YES' else 'NO' end, NULL "
               u"from pragma_table_info('"_s
            + quoteLiteral(table) + u"') order by cid"_s;
    }

    QString baseTablesQuery() const override
    {
        // In LIKE a bare underscore matches any character, so the escape restricts the filter to
        // names that really start with "sqlite_". The raw string keeps the backslashes as written.
        return uR"(select name from sqlite_master where type = 'table' and name not like 'sqlite\_%' escape '\' order by name)"_s;
    }

    QString columnToFloat(const QString &, const QString &) const override { return {}; }

    // SQLite's LIKE ignores ASCII case already.
    QString likeOperator() const override { return u"like"_s; }
};

// PostgreSQL's own parts: its type names, identity clause, catalogue queries limited to the
// current schema, and case-insensitive matching through ILIKE.
class PostgresDialect final : public StandardDialect
{
public:
    Backend backend() const override { return Backend::Postgresql; }

    QString columnType(const ColumnDefinition &column) const override
    {
        switch (column.type) {
        case ColumnType::Int:
        case ColumnType::Integer:
            return u"integer"_s;
        case ColumnType::NVarChar:
            return u"varchar(%1)"_s.arg(column.length);
        case ColumnType::Float:
            break;
        }
        return u"double precision"_s;
    }

    // "By default" still accepts an explicit key in an INSERT, which "always" would reject.
    QString identitySuffix() const override { return u" generated by default as identity"_s; }

    QString columnNamesQuery(const QString &table) const override
    {
        // Without the schema condition, columns of a table with the same name in another schema
        // would be mixed in.
        return u"select column_name from information_schema.columns where table_schema = "
               u"current_schema() and table_name = '"_s
            + quoteLiteral(table) + u"' order by ordinal_position"_s;
    }

    QString columnInfoQuery(const QString &table) const override
    {
        return u"select column_name, data_type, is_nullable, character_maximum_length from "
               u"information_schema.columns where table_schema = current_schema() and "
               u"table_name = '"_s
            + quoteLiteral(table) + u"' order by ordinal_position"_s;
    }

    QString baseTablesQuery() const override
    {
        return u"select table_name from information_schema.tables where table_schema = "
               u"current_schema() and table_type = 'BASE TABLE' order by table_name"_s;
    }

    QString columnToFloat(const QString &table, const QString &column) const override
    {
        // Empty texts become NULL; any other text must read as a number.
        const QString name = identifier(column);
        // The cast to text lets trim work whatever type the column has now. A value " 12 " becomes
        // 12, one of spaces only becomes NULL, and "abc" makes the whole ALTER fail.
        return u"ALTER TABLE "_s + identifier(table) + u" ALTER COLUMN "_s + name
            + u" TYPE double precision USING NULLIF(trim(CAST("_s + name
            + u" AS text)), '')::double precision"_s;
    }

    // PostgreSQL's plain LIKE distinguishes upper and lower case.
    QString likeOperator() const override { return u"ILIKE"_s; }

    QString containsCondition(const QString &field, const QString &value) const override
    {
        // The cast lets a number column be searched as text, as SQL Server does;
        // ESCAPE '' makes a typed backslash an ordinary character there too.
        return u"CAST("_s + field + u" AS text) ILIKE '%"_s + quoteLiteral(value)
            + u"%' ESCAPE ''"_s;
    }
};

} // namespace

// The local statics are built once, on the first call, in a thread-safe way, and live until the
// program ends, so callers may keep the reference. SQLite is also the fallback after the switch.
const Dialect &Dialect::forBackend(Backend backend)
{
    static const MssqlDialect mssql;
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    switch (backend) {
    case Backend::Mssql:
        return mssql;
    case Backend::Postgresql:
        return postgres;
    case Backend::Sqlite:
        break;
    }
    return sqlite;
}

// Doubles single quotes, so O'Brien becomes O''Brien. The surrounding quotes are left to the
// caller, and the result is only meant for use between them.
QString Dialect::quoteLiteral(const QString &value)
{
    return QString(value).replace(u"'"_s, u"''"_s);
}

QString Dialect::createTable(const TableDefinition &table) const
{
    QStringList columns;
    // The call is virtual, which is how SQLite's special identity column gets into the statement.
    for (const ColumnDefinition &column : table.columns)
        columns << columnDefinition(column);
    return u"CREATE TABLE "_s + identifier(table.name) + u'(' + columns.join(u',') + u')';
}

// Each clause brings its own leading space. An identity Int column 序号 that is also not null and
// primary key becomes "序号 int identity not null primary key" on SQL Server.
QString Dialect::columnDefinition(const ColumnDefinition &column) const
{
    QString out = identifier(column.name) + u' ' + columnType(column);
    if (column.identity)
        out += identitySuffix();
    if (column.unique)
        out += u" unique"_s;
    if (column.notNull)
        out += u" not null"_s;
    if (column.primaryKey)
        out += u" primary key"_s;
    return out;
}

// SQLite and PostgreSQL use this default. In SQLite a plain BEGIN takes no lock until a statement
// first reads or writes.
QString Dialect::beginTransaction() const
{
    return u"BEGIN"_s;
}

QString Dialect::commitTransaction() const
{
    return u"COMMIT"_s;
}

QString Dialect::rollbackTransaction() const
{
    return u"ROLLBACK"_s;
}

QString Dialect::savepoint(const QString &name) const
{
    return u"SAVEPOINT "_s + identifier(name);
}

// Releasing keeps the work done since the savepoint as part of the surrounding transaction; it is
// not yet committed.
QString Dialect::releaseSavepoint(const QString &name) const
{
    return u"RELEASE SAVEPOINT "_s + identifier(name);
}

// The savepoint itself survives this in SQLite and PostgreSQL, so it still has to be released if
// its name is to disappear before the transaction ends.
QString Dialect::rollbackToSavepoint(const QString &name) const
{
    return u"ROLLBACK TO SAVEPOINT "_s + identifier(name);
}

QString Dialect::dropTable(const QString &table) const
{
    return u"Drop Table "_s + identifier(table);
}

// The field is inserted as given, so a name that needs quoting must already have been through
// identifier. An empty value yields '%%', which matches every value except NULL.
QString Dialect::containsCondition(const QString &field, const QString &value) const
{
    return field + u' ' + likeOperator() + u" '%"_s + quoteLiteral(value) + u"%'"_s;
}

// The field is inserted as given here too. An empty value compares with '', which does not find
// NULLs on these backends.
QString Dialect::equalsCondition(const QString &field, const QString &value) const
{
    return field + u" = '"_s + quoteLiteral(value) + u'\'';
}

// Decides whether a name may stand unquoted: "a1" and "序号" may, while "1a", "a b" and the empty
// name may not.
bool Dialect::isPlainIdentifier(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool asciiLetter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        // Non-ASCII letters and digits (Chinese names); surrogates of letters
        // outside the BMP are rare enough to be quoted.
        const bool otherLetter = c.unicode() > 0x7f && c.isLetterOrNumber();
        // A digit is accepted from the second position on, because an unquoted name cannot start
        // with one.
        if (asciiLetter || otherLetter || (digit && i > 0))
            continue;
        return false;
    }
    return true;
}

// Quotes each name separately and keeps the order, so a and "b c" give a,[b c] on SQL Server.
// Quoting the joined text instead would turn the list into one name.
QString Dialect::joinedIdentifiers(const QStringList &names) const
{
    QStringList out;
    for (const QString &name : names)
        out << identifier(name);
    return out.join(u',');
}

} // namespace sql
