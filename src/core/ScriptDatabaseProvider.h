#pragma once

#include "platform/script/DatabaseProvider.h"

namespace sql {
class Connection;
}

namespace core {

// The database of a script run by the program: Connection.Open with an empty
// connection string opens `connection` itself, so the script's statements run
// inside whatever sql::Transaction the caller holds on it, and the script's
// BeginTrans/CommitTrans/RollbackTrans go through the connection's
// transaction steps: a transaction of its own when the caller holds none, a
// savepoint of the caller's transaction otherwise. Connections the script
// opens with a connection string of its own keep their own transactions.
// `connection` must outlive the provider's use by the engine.
class ScriptDatabaseProvider : public script::DatabaseProvider
{
public:
    explicit ScriptDatabaseProvider(sql::Connection &connection);

    QSqlDatabase currentDatabase() override;
    bool beginTransaction(QSqlDatabase &database, QString &error) override;
    bool commitTransaction(QSqlDatabase &database, QString &error) override;
    bool rollbackTransaction(QSqlDatabase &database, QString &error) override;

private:
    bool isShared(const QSqlDatabase &database) const;

    sql::Connection &m_connection;
};

} // namespace core
