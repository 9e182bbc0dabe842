#pragma once

#include "platform/sql/Result.h"

namespace sql {

class Connection;

// A transaction on a Connection, ended when this object goes: committed by
// commit(), rolled back by rollback() or, when neither was called, by the
// destructor (so an early return or an exception undoes the work).
//
//   sql::Result<sql::Transaction> work = sql::Transaction::begin(connection);
//   if (!work)
//       return work.error();
//   … statements on `connection` …
//   return work->commit();
//
// Table definitions (CREATE, ALTER, DROP) take part on every backend: SQLite
// and PostgreSQL roll them back like rows, SQL Server too inside an explicit
// transaction. A transaction begun while another is open on the same
// connection is a savepoint of it: its rollback undoes only its own work, its
// commit keeps the work for the outer transaction to commit or undo.
// Transactions end in the reverse order of their beginning; ending an outer
// one while an inner one is open is refused (the destructor of an outer one
// undoes the inner ones with it).
class [[nodiscard]] Transaction
{
public:
    static Result<Transaction> begin(Connection &connection);

    Transaction(Transaction &&other) noexcept;
    Transaction &operator=(Transaction &&) = delete;
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    ~Transaction();

    // Ends the transaction. After a failed commit the transaction is over
    // as well: the connection rolled it back (or, for a savepoint, the outer
    // transaction decides).
    Status commit();
    Status rollback();
    bool isActive() const { return m_connection != nullptr; }

private:
    Transaction(Connection &connection, int level);
    Status checkInnermost() const;

    Connection *m_connection = nullptr;
    int m_level = 0; // 1 for the outermost transaction
};

} // namespace sql
