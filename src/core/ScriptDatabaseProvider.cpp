#include "core/ScriptDatabaseProvider.h"

#include "platform/sql/Connection.h"

namespace core {

ScriptDatabaseProvider::ScriptDatabaseProvider(sql::Connection &connection)
    : script::DatabaseProvider(connection.database().connectionName())
    , m_connection(connection)
{ }

QSqlDatabase ScriptDatabaseProvider::currentDatabase()
{
    return m_connection.database();
}

bool ScriptDatabaseProvider::isShared(const QSqlDatabase &database) const
{
    return database.connectionName() == m_connection.database().connectionName();
}

bool ScriptDatabaseProvider::beginTransaction(QSqlDatabase &database, QString &error)
{
    if (!isShared(database))
        return script::DatabaseProvider::beginTransaction(database, error);
    const sql::Status done = m_connection.beginTransaction();
    if (!done)
        error = done.error().message;
    return done.ok();
}

bool ScriptDatabaseProvider::commitTransaction(QSqlDatabase &database, QString &error)
{
    if (!isShared(database))
        return script::DatabaseProvider::commitTransaction(database, error);
    const sql::Status done = m_connection.commitTransaction();
    if (!done)
        error = done.error().message;
    return done.ok();
}

bool ScriptDatabaseProvider::rollbackTransaction(QSqlDatabase &database, QString &error)
{
    if (!isShared(database))
        return script::DatabaseProvider::rollbackTransaction(database, error);
    const sql::Status done = m_connection.rollbackTransaction();
    if (!done)
        error = done.error().message;
    return done.ok();
}

} // namespace core
