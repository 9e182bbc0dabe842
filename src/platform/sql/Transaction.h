#pragma once

#include "platform/sql/Result.h"

namespace sql {

class Connection;

// One transaction on a Connection, begun by the constructor and rolled back by
// the destructor unless commit() succeeded:
//
//   sql::Transaction tx(connection);
//   if (!tx.status()) … // could not begin
//   … statements on `connection` (and on the script engine's conn.Open "") …
//   if (sql::Status done = tx.commit(); !done) … // nothing was kept
//
// Everything that runs on the connection's Qt SQL connection in between is
// part of it. The connection must outlive the transaction.
class Transaction
{
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Whether the transaction began; the backend's error otherwise.
    const Status &status() const { return m_status; }
    bool isActive() const { return m_active; }

    // Makes the changes permanent. On failure they are rolled back.
    Status commit();
    // Undoes the changes now (the destructor does it when nothing committed).
    void rollback();

private:
    Connection &m_connection;
    Status m_status;
    bool m_active = false;
};

} // namespace sql
