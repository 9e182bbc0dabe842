#pragma once

#include "platform/sql/Result.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <memory>
#include <vector>

class QSqlQuery;
struct sqlite3;
struct sqlite3_stmt;

namespace sql {

class Connection;

// One statement that returns no rows (an INSERT), prepared once and run for
// many rows of values:
//
//   sql::Result<sql::BulkInserter> insert = sql::BulkInserter::prepare(connection, statement);
//   if (!insert)
//       return insert.error();
//   for (each row) {
//       for (each value k)
//           if (const sql::Status bound = insert->bindText(k, text); !bound)
//               return bound.error();
//       if (const sql::Status done = insert->execute(); !done)
//           return done.error();
//   }
//
// On SQLite it runs through the SQLite C API on the connection's own handle,
// texts bound straight from the caller's UTF-16 without a copy; on the other
// backends through QSqlQuery. It takes part in the connection's open
// transaction (begin one with sql::Transaction around the rows: one commit
// instead of one per row) and ends on the connection's cancellation() like
// any other statement. Failures carry the message Qt SQL gives for them
// (Cancellation::cancelledText() when cancelled). It holds a statement of
// the connection open until destroyed, so it must not outlive the
// connection.
class BulkInserter
{
public:
    static Result<BulkInserter> prepare(Connection &connection, const QString &statement);

    BulkInserter(BulkInserter &&other) noexcept;
    BulkInserter &operator=(BulkInserter &&) = delete;
    BulkInserter(const BulkInserter &) = delete;
    BulkInserter &operator=(const BulkInserter &) = delete;
    ~BulkInserter();

    // The value of "?" number `index` (0-based) for the next execute().
    // bindText binds for that one run only: bind the text again before every
    // run (execute() refuses a text left over from the run before). It takes
    // no copy on the server backends, so there `text` must stay valid until
    // execute() has returned. An empty text binds '' (never NULL).
    // bindValue binds as Connection::execute does (a null QVariant or null
    // QString binds NULL) and stays bound for later runs until bound again.
    Status bindText(int index, QStringView text);
    Status bindValue(int index, const QVariant &value);

    // Runs the statement once with the values bound.
    Status execute();

private:
    BulkInserter(Connection &connection, const QString &statement);
    Error nativeFailure(const char *driverText) const;
    char *textSpace(qsizetype bytes);

    Connection *m_connection = nullptr;
    QString m_statement;
    sqlite3 *m_handle = nullptr;
    sqlite3_stmt *m_native = nullptr;
    std::unique_ptr<QSqlQuery> m_query;

    // SQLite stores UTF-8: the texts of one run are encoded here, in blocks
    // kept from run to run, and bound without a copy, which spares SQLite a
    // conversion and an allocation per value. A text never moves once bound.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_block = 0; // the block being filled
    qsizetype m_used = 0; // bytes used in it
    std::vector<std::unique_ptr<char[]>> m_largeTexts; // texts larger than a block
    // Per parameter: the run (1-based) its text was bound for, 0 for none.
    std::vector<quint64> m_textRun;
    quint64 m_run = 1; // the run the next execute() makes
};

} // namespace sql
