#include "platform/script/DatabaseProvider.h"

#include <atomic>

#include <QHash>
#include <QSqlError>
#include <QStringList>

namespace script {

using namespace Qt::StringLiterals;

DatabaseProvider::DatabaseProvider(QString connectionName)
    : m_connectionName(std::move(connectionName))
{ }

DatabaseProvider::~DatabaseProvider() = default;

QSqlDatabase DatabaseProvider::currentDatabase()
{
    if (m_connectionName.isEmpty())
        return QSqlDatabase::database();
    return QSqlDatabase::database(m_connectionName);
}

QString DatabaseProvider::toOdbc(const QString &connectionString)
{
    QHash<QString, QString> parts;
    QStringList order;
    for (const QString &item : connectionString.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = item.left(eq).trimmed().toLower();
        parts.insert(key, item.mid(eq + 1).trimmed());
        order << key;
    }
    if (!parts.contains(u"provider"_s))
        return connectionString;
    QStringList odbc;
    odbc << u"Driver={SQL Server}"_s;
    auto take = [&](const QStringList &keys, const QString &odbcKey) {
        for (const QString &k : keys) {
            if (parts.contains(k)) {
                odbc << odbcKey + u'=' + parts.value(k);
                return;
            }
        }
    };
    take({ u"data source"_s, u"server"_s, u"address"_s }, u"Server"_s);
    take({ u"initial catalog"_s, u"database"_s }, u"Database"_s);
    take({ u"user id"_s, u"uid"_s }, u"UID"_s);
    take({ u"password"_s, u"pwd"_s }, u"PWD"_s);
    return odbc.join(u';');
}

QSqlDatabase DatabaseProvider::openConnection(const QString &connectionString, QString &error)
{
    static std::atomic<int> counter { 0 };
    const QString name = u"tb_script_odbc_%1"_s.arg(++counter);
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QODBC"_s, name);
    db.setDatabaseName(toOdbc(connectionString));
    if (!db.open()) {
        error = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return QSqlDatabase();
    }
    return db;
}

bool DatabaseProvider::beginTransaction(QSqlDatabase &database, QString &error)
{
    if (database.transaction())
        return true;
    error = database.lastError().text();
    return false;
}

bool DatabaseProvider::commitTransaction(QSqlDatabase &database, QString &error)
{
    if (database.commit())
        return true;
    error = database.lastError().text();
    return false;
}

bool DatabaseProvider::rollbackTransaction(QSqlDatabase &database, QString &error)
{
    if (database.rollback())
        return true;
    error = database.lastError().text();
    return false;
}

void DatabaseProvider::closeConnection(QSqlDatabase &database)
{
    const QString name = database.connectionName();
    database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

} // namespace script
