#pragma once

#include "platform/sql/Backend.h"
#include "platform/sql/Cancellation.h"
#include "platform/sql/ColumnInfo.h"
#include "platform/sql/Dialect.h"
#include "platform/sql/Result.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QSqlError;

namespace sql {

// Where a connection goes. For SQLite `database` is the path of the database
// file (its folder is created when missing); `server`, `user` and `password`
// are unused. For PostgreSQL and SQL Server `server` is a host name or
// address, optionally followed by "," or ":" and a port. `timeoutSeconds`
// bounds the connection attempt (the login) and SQLite's wait for a lock.
// `statementTimeoutSeconds` is the server's limit on one statement where the
// backend has one (PostgreSQL's statement_timeout; 0: none); SQLite has no
// server, and Qt SQL sets no query time-out on SQL Server: there a statement
// is ended only through cancellation() where the backend allows it.
struct ConnectionSettings
{
    Backend backend = Backend::Sqlite;
    QString server;
    QString database;
    QString user;
    QString password;
    int timeoutSeconds = 25;
    int statementTimeoutSeconds = 600;
};

// The rows of a query: column names and one list of values per row (NULL
// values are null QVariants).
struct RowSet
{
    QStringList columns;
    QList<QVariantList> rows;

    bool isEmpty() const { return rows.isEmpty(); }
    // Index of the column named `name` (case-insensitive), -1 when absent.
    int columnIndex(const QString &name) const;
    // The value of column `name` in row `row`; null when absent.
    QVariant value(int row, const QString &name) const;
};

// An open connection to one database over Qt SQL. Owns its QSqlDatabase
// (registered under a name of its own) and removes it when destroyed.
// Statements run one by one in auto-commit mode unless a Transaction is open
// (see Transaction.h). Every failure returns an Error holding the backend's
// message and the statement; a statement ended by cancellation() says
// Cancellation::cancelledText(), one ended by the statement time-out says so
// in Chinese.
class Connection
{
public:
    static Result<std::unique_ptr<Connection>> open(const ConnectionSettings &settings);

    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    Backend backend() const { return m_settings.backend; }
    const Dialect &dialect() const { return Dialect::forBackend(m_settings.backend); }
    const ConnectionSettings &settings() const { return m_settings; }

    // The underlying Qt SQL connection, for code that talks to Qt SQL itself
    // (the script engine's ADODB objects). Valid while this object lives.
    QSqlDatabase database() const;

    bool isOpen() const;

    // Ends the statement running on this connection, from any thread, and
    // refuses new ones until reset (see Cancellation.h).
    const std::shared_ptr<Cancellation> &cancellation() const { return m_cancellation; }
    // Closes the connection; an open transaction is rolled back by the server.
    void close();

    // The transaction steps behind sql::Transaction, for code that cannot
    // hold a Transaction object across calls (the script engine's
    // BeginTrans/CommitTrans/RollbackTrans). The first begin starts a
    // transaction; a begin inside one sets a savepoint, and commit and
    // rollback then end that savepoint only. Depth 0 means auto-commit.
    // A rollback lowers the depth even when the backend refuses it.
    Status beginTransaction();
    Status commitTransaction();
    Status rollbackTransaction();
    int transactionDepth() const { return m_transactionDepth; }

    // Runs a statement; `values` bind to its "?" placeholders in order.
    // Returns the number of rows it affected (-1 when the backend cannot say).
    Result<qint64> execute(const QString &statement, const QVariantList &values = {});
    // Runs a query and reads all its rows.
    Result<RowSet> query(const QString &statement, const QVariantList &values = {});
    // First column of the first row; a null QVariant when there is no row.
    Result<QVariant> scalar(const QString &statement, const QVariantList &values = {});

    // Names of the user base tables of the database, sorted.
    Result<QStringList> baseTables();
    // Column names of `table` in column order (empty when there is no such
    // table).
    Result<QStringList> columnNames(const QString &table);
    // The columns of `table` with their declared types, in column order
    // (empty when there is no such table).
    Result<QList<ColumnInfo>> columns(const QString &table);
    // Changes a column to a floating-point type (SQLite: by rebuilding the
    // table in a transaction, keeping its rows).
    Status changeColumnToFloat(const QString &table, const QString &column);

private:
    // They run statements of their own and fail the way the others do.
    friend class BulkInserter;
    friend class RowReader;

    explicit Connection(ConnectionSettings settings, QString name);
    void attachCancellation();

    Status rebuildSqliteColumnAsFloat(const QString &table, const QString &column);
    static QString savepointName(int depth);
    // Runs a statement; `endsWork` lets it run after cancel (a rollback).
    Result<qint64> run(const QString &statement, const QVariantList &values, bool endsWork);
    Error failure(const QSqlError &error, const QString &statement) const;

    ConnectionSettings m_settings;
    QString m_name;
    int m_transactionDepth = 0;
    std::shared_ptr<Cancellation> m_cancellation = std::make_shared<Cancellation>();
};

} // namespace sql
