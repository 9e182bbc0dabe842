#pragma once

#include "platform/sql/Result.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class QSqlQuery;
struct sqlite3;
struct sqlite3_stmt;

namespace sql {

class Connection;

// Reads the rows of one query forward only, a row at a time, so a large
// result never sits in memory whole:
//
//   sql::Result<sql::RowReader> reader = sql::RowReader::open(connection, statement);
//   if (!reader)
//       return reader.error();
//   QVariantList row;
//   for (;;) {
//       const sql::Result<bool> more = reader->next(row);
//       if (!more)
//           return more.error();
//       if (!*more)
//           break;
//       … row …
//   }
//
// On SQLite the statement runs through the SQLite C API on the connection's
// own handle (Qt SQL's row cache and its per-value copies are skipped); on
// the other backends through QSqlQuery. Either way the values are the ones
// Qt SQL gives: NULL as a null QVariant, integers as qlonglong, reals as
// double, texts as QString (also texts that look like numbers), blobs as
// QByteArray.
//
// The statement is part of the connection's open transaction and ends on the
// connection's cancellation() like any other; failures carry the message
// Connection::query gives for them (Cancellation::cancelledText() when
// cancelled). A reader holds a statement of the connection open until its
// last row has been read or it is destroyed, so it must not outlive the
// connection.
class RowReader
{
public:
    // Runs `statement` with `values` bound to its "?" marks in order.
    static Result<RowReader> open(
        Connection &connection, const QString &statement, const QVariantList &values = {});

    RowReader(RowReader &&other) noexcept;
    RowReader &operator=(RowReader &&) = delete;
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;
    ~RowReader();

    const QStringList &columns() const { return m_columns; }
    int columnCount() const { return int(m_columns.size()); }

    // Puts the next row's values into `row` (resized to columnCount(), its
    // storage reused) and returns true; returns false once the rows are
    // over. An Error when the statement fails on the way (rows read before
    // stay read) or the work was cancelled.
    Result<bool> next(QVariantList &row);

private:
    RowReader(Connection &connection, const QString &statement);
    Status openSqlite(sqlite3 *handle, const QVariantList &values);
    Status openQt(const QVariantList &values);
    Error nativeFailure(const char *driverText) const;
    void finish();

    Connection *m_connection = nullptr;
    QString m_statement;
    QStringList m_columns;
    sqlite3 *m_handle = nullptr;
    sqlite3_stmt *m_native = nullptr;
    std::unique_ptr<QSqlQuery> m_query;
};

} // namespace sql
