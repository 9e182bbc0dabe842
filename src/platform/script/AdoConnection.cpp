/*
 * Gives scripts a database connection with transactions and direct SQL execution, on top of a
 * DatabaseProvider. get() and put() turn lower-case member names into calls of open(), execute()
 * and close(). The connection either borrows the program's current database or owns one opened
 * from a connection string, and close() treats the two differently. The open flag guards the
 * operations that need a database, and a count of open transactions tells close() how many to roll
 * back.
 */
#include "platform/script/AdoConnection.h"

#include <QSqlError>
#include <QSqlQuery>

#include "platform/script/AdoRecordset.h"
#include "platform/script/DatabaseProvider.h"
#include "platform/script/Error.h"

namespace script {

using namespace Qt::StringLiterals;

namespace {
constexpr int kObjectClosed = 3704;
constexpr int kObjectOpen = 3705;
} // namespace

AdoConnection::AdoConnection(std::shared_ptr<DatabaseProvider> provider)
    : m_provider(std::move(provider))
{ }

// The test is needed because close() raises on a closed connection, and an exception leaving a
// destructor would end the program. Transactions still open are rolled back on this way too.
AdoConnection::~AdoConnection()
{
    if (m_open)
        close();
}

QString AdoConnection::typeName() const
{
    return u"Connection"_s;
}

// An empty or blank string borrows the program's current database; other text opens a connection
// of its own. m_open is set last, so a failure on either path leaves the object closed and open()
// can be tried again.
void AdoConnection::open(const QString &connectionString)
{
    if (m_open)
        raise(kObjectOpen, u"Operation is not allowed when the object is open."_s);
    if (!m_provider)
        raiseDatabaseError(u"没有可用的数据库连接"_s);
    if (connectionString.trimmed().isEmpty()) {
        m_database = m_provider->currentDatabase();
        if (!m_database.isValid() || !m_database.isOpen())
            raiseDatabaseError(u"程序当前没有打开的数据库"_s);
        // Keeps close() from shutting the database the rest of the program is using.
        m_owned = false;
    } else {
        QString error;
        m_database = m_provider->openConnection(connectionString, error);
        if (!m_database.isValid() || !m_database.isOpen())
            raiseDatabaseError(u"无法连接数据库：%1"_s.arg(error));
        m_owned = true;
    }
    m_open = true;
}

void AdoConnection::close()
{
    if (!m_open)
        raise(kObjectClosed, u"Operation is not allowed when the object is closed."_s);
    // One rollback for each BeginTrans not yet ended: after two of them the loop runs twice.
    // Errors are dropped so that closing can go on, and the count is back at 0 for a later open().
    while (m_transactions > 0) {
        QString ignored;
        m_provider->rollbackTransaction(m_database, ignored);
        --m_transactions;
    }
    if (m_owned && m_provider)
        m_provider->closeConnection(m_database);
    // The handle is dropped only now because the rollbacks and closeConnection() still need it.
    m_database = QSqlDatabase();
    m_open = false;
}

Variant AdoConnection::execute(const QString &sql, std::int64_t *recordsAffected)
{
    if (!m_open)
        raise(kObjectClosed, u"Operation is not allowed when the object is closed."_s);
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    if (!query.exec(sql))
        raiseDatabaseError(query.lastError().text());
    auto recordset = std::make_shared<AdoRecordset>(m_provider);
    if (query.isSelect()) {
        recordset->load(query);
        // A null recordsAffected means the caller does not want the count. Queries report -1,
        // other statements what the driver returns.
        if (recordsAffected)
            *recordsAffected = -1;
    } else if (recordsAffected) {
        *recordsAffected = query.numRowsAffected();
    }
    return Variant(std::static_pointer_cast<Object>(recordset));
}

Variant AdoConnection::get(const QString &name, Args args)
{
    if (name == u"open"_s) {
        // Open without an argument uses the stored ConnectionString. The text is stored only after
        // open() succeeds, and an empty one never overwrites what is there.
        const QString text
            = !args.empty() && !args[0].isMissing() ? args[0].toString() : m_connectionString;
        open(text);
        if (!text.isEmpty())
            m_connectionString = text;
        return Variant();
    }
    if (name == u"execute"_s) {
        if (args.empty() || args[0].isMissing())
            raise(err::WrongArgumentCount);
        std::int64_t affected = 0;
        Variant result = execute(args[0].toString(), &affected);
        // Written after the statement has run, so the script's variable stays as it was when
        // execute() raises.
        if (args.size() > 1 && !args[1].isMissing())
            args[1] = Variant::integral(affected);
        return result;
    }
    if (name == u"close"_s) {
        close();
        return Variant();
    }
    if (name == u"state"_s)
        return Variant(static_cast<std::int32_t>(m_open ? 1 : 0));
    if (name == u"connectionstring"_s || name.isEmpty())
        return Variant(m_connectionString);
    if (name == u"begintrans"_s) {
        if (!m_open)
            raise(kObjectClosed, u"Operation is not allowed when the object is closed."_s);
        QString error;
        if (!m_provider->beginTransaction(m_database, error))
            raiseDatabaseError(error);
        // The result is the nesting level: 1 for the first BeginTrans, 2 for a second one inside
        // it. The count rises only once the provider has accepted the transaction.
        return Variant(static_cast<std::int32_t>(++m_transactions));
    }
    if (name == u"committrans"_s || name == u"rollbacktrans"_s) {
        if (!m_open)
            raise(kObjectClosed, u"Operation is not allowed when the object is closed."_s);
        if (m_transactions == 0)
            raiseDatabaseError(u"No transaction is active."_s);
        QString error;
        const bool ok = name == u"committrans"_s
            ? m_provider->commitTransaction(m_database, error)
            : m_provider->rollbackTransaction(m_database, error);
        // The count drops whether or not the provider succeeded, so close() does not try to roll
        // back this level again.
        --m_transactions;
        if (!ok)
            raiseDatabaseError(error);
        return Variant();
    }
    if (name == u"commandtimeout"_s || name == u"connectiontimeout"_s)
        return Variant(static_cast<std::int32_t>(30));
    if (name == u"cursorlocation"_s)
        return Variant(static_cast<std::int32_t>(2));
    // This is Qt's driver name, such as QSQLITE; after close() the handle is a default one and the
    // name is empty.
    if (name == u"provider"_s)
        return Variant(m_database.driverName());
    raise(err::NoSuchMember);
}

void AdoConnection::put(const QString &name, Args, const Variant &value, bool)
{
    if (name == u"connectionstring"_s || name.isEmpty()) {
        // The string can change only while closed, as it takes effect at the next open().
        if (m_open)
            raise(kObjectOpen, u"Operation is not allowed when the object is open."_s);
        m_connectionString = value.toString();
        return;
    }
    if (name == u"commandtimeout"_s || name == u"connectiontimeout"_s || name == u"cursorlocation"_s
        || name == u"mode"_s)
        return; // accepted; Qt SQL has no such settings
    raise(err::NoSuchMember);
}

} // namespace script
