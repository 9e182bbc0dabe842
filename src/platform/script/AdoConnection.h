#pragma once

#include <memory>

#include <QSqlDatabase>

#include "platform/script/Object.h"

namespace script {

class DatabaseProvider;

// ADODB.Connection over Qt SQL: Open (an empty connection string uses the program's current
// database; others go to the ODBC backend through the provider), Execute (a recordset for
// queries; the affected-row count in its second argument), Close, State, BeginTrans,
// CommitTrans, RollbackTrans, ConnectionString.
class AdoConnection : public Object
{
public:
    explicit AdoConnection(std::shared_ptr<DatabaseProvider> provider);
    ~AdoConnection() override;

    QString typeName() const override;
    Variant get(const QString &name, Args args) override;
    void put(const QString &name, Args args, const Variant &value, bool byReference) override;

    bool isOpen() const { return m_open; }
    QSqlDatabase database() const { return m_database; }
    // Runs a statement; returns a recordset (closed for statements without rows).
    Variant execute(const QString &sql, std::int64_t *recordsAffected);

private:
    void open(const QString &connectionString);
    void close();

    std::shared_ptr<DatabaseProvider> m_provider;
    QSqlDatabase m_database;
    QString m_connectionString;
    bool m_open = false;
    bool m_owned = false;
    int m_transactions = 0;
};

} // namespace script
