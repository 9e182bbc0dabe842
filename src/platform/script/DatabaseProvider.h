#pragma once

#include <QSqlDatabase>
#include <QString>

namespace script {

// How ADODB objects of a script reach a database.
//
// currentDatabase() is the program's own open connection, used by Connection.Open with an empty
// connection string (so scripts carry no password). openConnection() opens a connection string:
// by default an ODBC string ("Driver=…;Server=…") through Qt's ODBC driver; ADO-style strings
// with "Provider=SQLOLEDB" are rewritten to the registered "SQL Server" ODBC driver. A failure
// returns an invalid (closed) database and sets error to a message for the script.
class DatabaseProvider
{
public:
    // connectionName: the Qt SQL connection currentDatabase() returns ("" for Qt's default).
    explicit DatabaseProvider(QString connectionName = QString());
    virtual ~DatabaseProvider();

    virtual QSqlDatabase currentDatabase();
    virtual QSqlDatabase openConnection(const QString &connectionString, QString &error);
    // Releases a database returned by openConnection().
    virtual void closeConnection(QSqlDatabase &database);

    // Transactions of Connection.BeginTrans/CommitTrans/RollbackTrans on a
    // database this provider handed out. By default the database's own
    // transaction; a program that runs a script inside a transaction of its
    // own overrides these so that the script's transactions become
    // savepoints of it. Each returns false and sets error on failure.
    virtual bool beginTransaction(QSqlDatabase &database, QString &error);
    virtual bool commitTransaction(QSqlDatabase &database, QString &error);
    virtual bool rollbackTransaction(QSqlDatabase &database, QString &error);

    // Turns an ADO connection string into an ODBC one; ODBC strings come back unchanged.
    static QString toOdbc(const QString &connectionString);

private:
    QString m_connectionName;
};

} // namespace script
