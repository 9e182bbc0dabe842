#include "platform/sql/Connection.h"

#include "platform/sql/OdbcConnectionString.h"
#include "platform/sql/Transaction.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace sql {

using namespace Qt::StringLiterals;

namespace {

QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return u"tianbiao-sql-%1"_s.arg(counter.fetchAndAddRelaxed(1) + 1);
}

QString messageOf(const QSqlError &error)
{
    QString text = error.text().trimmed();
    if (text.isEmpty())
        text = u"数据库没有给出错误说明"_s;
    return text;
}

// "host", "host,port" or "host:port".
void splitServer(const QString &server, QString *host, int *port)
{
    *host = server.trimmed();
    *port = -1;
    for (QChar separator : { u',', u':' }) {
        const qsizetype at = host->lastIndexOf(separator);
        if (at <= 0)
            continue;
        bool ok = false;
        const int value = host->mid(at + 1).trimmed().toInt(&ok);
        if (ok) {
            *port = value;
            *host = host->left(at).trimmed();
            return;
        }
    }
}

bool runQuery(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    if (values.isEmpty())
        return query.exec(statement);
    if (!query.prepare(statement))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

} // namespace

int RowSet::columnIndex(const QString &name) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant RowSet::value(int row, const QString &name) const
{
    const int column = columnIndex(name);
    if (column < 0 || row < 0 || row >= rows.size())
        return {};
    return rows.at(row).value(column);
}

Connection::Connection(ConnectionSettings settings, QString name)
    : m_settings(std::move(settings))
    , m_name(std::move(name))
{ }

Connection::~Connection()
{
    close();
    QSqlDatabase::removeDatabase(m_name);
}

Result<std::unique_ptr<Connection>> Connection::open(const ConnectionSettings &settings)
{
    const QString name = nextConnectionName();
    {
        QSqlDatabase db;
        switch (settings.backend) {
        case Backend::Sqlite: {
            if (settings.database.isEmpty())
                return Error { u"没有指定有效的数据库文件"_s, {} };
            db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
            const QFileInfo file(settings.database);
            QDir().mkpath(file.absolutePath());
            // A new database (password hashes, business data) is private to
            // the user whatever the umask; SQLite gives its journal the same mode.
            const int fd = ::open(QFile::encodeName(file.absoluteFilePath()).constData(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0)
                ::close(fd);
            db.setDatabaseName(file.absoluteFilePath());
            db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(settings.timeoutSeconds * 1000));
            break;
        }
        case Backend::Postgresql: {
            db = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
            QString host;
            int port = -1;
            splitServer(settings.server, &host, &port);
            db.setHostName(host);
            if (port > 0)
                db.setPort(port);
            db.setDatabaseName(settings.database);
            db.setUserName(settings.user);
            db.setPassword(settings.password);
            // Keepalive probes notice a server that stopped answering.
            db.setConnectOptions(
                u"connect_timeout=%1;keepalives=1;keepalives_idle=60;"
                "keepalives_interval=10;keepalives_count=5"_s.arg(settings.timeoutSeconds));
            break;
        }
        case Backend::Mssql:
            // FreeTDS negotiating the protocol version by itself waits without
            // end on a server that accepts the connection but never answers;
            // with a fixed version the login time-out holds. 7.3 is spoken by
            // every SQL Server since 2008.
            db = QSqlDatabase::addDatabase(u"QODBC"_s, name);
            db.setDatabaseName(buildOdbcConnectionString(settings.user, settings.password,
                                   settings.server, settings.database)
                + u";TDS_Version=7.3"_s);
            db.setConnectOptions(u"SQL_ATTR_LOGIN_TIMEOUT=%1"_s.arg(settings.timeoutSeconds));
            break;
        }
        if (!db.isValid()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return Error {
                u"本机没有安装所需的数据库驱动（%1）"_s.arg(backendName(settings.backend)), {}
            };
        }
        if (!db.open()) {
            const QString message = messageOf(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return Error { message, {} };
        }
        if (settings.backend == Backend::Postgresql) {
            // Backslashes in literals are plain characters whatever the
            // server's default, so a quoted value cannot end its literal early.
            // The server ends a statement that runs longer than the limit.
            QSqlQuery query(db);
            const QString timeout = u"SET statement_timeout = %1"_s.arg(
                qint64(std::max(settings.statementTimeoutSeconds, 0)) * 1000);
            for (const QString &statement :
                { u"SET standard_conforming_strings = on"_s, timeout }) {
                if (query.exec(statement))
                    continue;
                const QString message = messageOf(query.lastError());
                query = QSqlQuery();
                db.close();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(name);
                return Error { message, {} };
            }
        }
    }
    std::unique_ptr<Connection> connection(new Connection(settings, name));
    connection->attachCancellation();
    return connection;
}

void Connection::attachCancellation()
{
    m_cancellation->attach(database());
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Connection::isOpen() const
{
    return database().isOpen();
}

void Connection::close()
{
    m_cancellation->detach();
    QSqlDatabase db = database();
    if (db.isOpen())
        db.close();
    m_transactionDepth = 0;
}

QString Connection::savepointName(int depth)
{
    return u"tb_savepoint_%1"_s.arg(depth);
}

Status Connection::beginTransaction()
{
    const Dialect &d = dialect();
    const QString statement = m_transactionDepth == 0
        ? d.beginTransaction()
        : d.savepoint(savepointName(m_transactionDepth + 1));
    Result<qint64> done = execute(statement);
    if (!done)
        return done.error();
    ++m_transactionDepth;
    return {};
}

Status Connection::commitTransaction()
{
    if (m_transactionDepth == 0)
        return Error { u"没有进行中的事务"_s, {} };
    const Dialect &d = dialect();
    if (m_transactionDepth > 1) {
        // The savepoint's work stays part of the outer transaction.
        const QString statement = d.releaseSavepoint(savepointName(m_transactionDepth));
        if (!statement.isEmpty()) {
            Result<qint64> done = execute(statement);
            if (!done)
                return done.error();
        }
        --m_transactionDepth;
        return {};
    }
    Result<qint64> done = execute(d.commitTransaction());
    if (!done) {
        // A transaction that cannot commit must not stay open under later
        // statements.
        (void)run(d.rollbackTransaction(), {}, true);
        m_transactionDepth = 0;
        return done.error();
    }
    m_transactionDepth = 0;
    return {};
}

Status Connection::rollbackTransaction()
{
    if (m_transactionDepth == 0)
        return Error { u"没有进行中的事务"_s, {} };
    const Dialect &d = dialect();
    const int depth = m_transactionDepth--;
    if (depth == 1) {
        Result<qint64> done = run(d.rollbackTransaction(), {}, true);
        if (!done)
            return done.error();
        return {};
    }
    const QString name = savepointName(depth);
    Result<qint64> done = run(d.rollbackToSavepoint(name), {}, true);
    if (!done)
        return done.error();
    // Rolling back to a savepoint keeps it on SQLite and PostgreSQL.
    const QString release = d.releaseSavepoint(name);
    if (!release.isEmpty()) {
        Result<qint64> released = run(release, {}, true);
        if (!released)
            return released.error();
    }
    return {};
}

Error Connection::failure(const QSqlError &error, const QString &statement) const
{
    if (m_cancellation->isCancelled())
        return Error { Cancellation::cancelledText(), statement };
    // 57014: PostgreSQL ended the statement (its statement_timeout).
    if (m_settings.backend == Backend::Postgresql && error.nativeErrorCode() == u"57014"_s)
        return Error { u"语句运行超过了 %1 秒的时限，已被数据库中止。"_s.arg(
                           m_settings.statementTimeoutSeconds),
            statement };
    return Error { messageOf(error), statement };
}

Result<qint64> Connection::execute(const QString &statement, const QVariantList &values)
{
    return run(statement, values, false);
}

Result<qint64> Connection::run(const QString &statement, const QVariantList &values, bool endsWork)
{
    QSqlDatabase db = database();
    if (!db.isOpen())
        return Error { u"数据库连接已关闭"_s, statement };
    if (!endsWork && m_cancellation->isCancelled())
        return Error { Cancellation::cancelledText(), statement };
    QSqlQuery query(db);
    if (!runQuery(query, statement, values))
        return failure(query.lastError(), statement);
    return static_cast<qint64>(query.numRowsAffected());
}

Result<RowSet> Connection::query(const QString &statement, const QVariantList &values)
{
    QSqlDatabase db = database();
    if (!db.isOpen())
        return Error { u"数据库连接已关闭"_s, statement };
    if (m_cancellation->isCancelled())
        return Error { Cancellation::cancelledText(), statement };
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!runQuery(query, statement, values))
        return failure(query.lastError(), statement);
    RowSet rows;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        rows.columns << record.fieldName(i);
    while (query.next()) {
        QVariantList row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            row << query.value(i);
        rows.rows << row;
    }
    if (query.lastError().isValid())
        return failure(query.lastError(), statement);
    return rows;
}

Result<QVariant> Connection::scalar(const QString &statement, const QVariantList &values)
{
    Result<RowSet> rows = query(statement, values);
    if (!rows)
        return rows.error();
    if (rows->rows.isEmpty() || rows->rows.first().isEmpty())
        return QVariant();
    return rows->rows.first().first();
}

Result<QStringList> Connection::baseTables()
{
    Result<RowSet> rows = query(dialect().baseTablesQuery());
    if (!rows)
        return rows.error();
    QStringList names;
    for (const QVariantList &row : rows->rows)
        names << row.value(0).toString();
    return names;
}

Result<QStringList> Connection::columnNames(const QString &table)
{
    Result<RowSet> rows = query(dialect().columnNamesQuery(table));
    if (!rows)
        return rows.error();
    QStringList names;
    for (const QVariantList &row : rows->rows)
        names << row.value(0).toString();
    return names;
}

Result<QList<ColumnInfo>> Connection::columns(const QString &table)
{
    Result<RowSet> rows = query(dialect().columnInfoQuery(table));
    if (!rows)
        return rows.error();
    QList<ColumnInfo> out;
    for (const QVariantList &row : rows->rows) {
        const bool nullable
            = row.value(2).toString().trimmed().compare(u"NO"_s, Qt::CaseInsensitive) != 0;
        out << ColumnInfo::fromCatalogue(
            row.value(0).toString(), row.value(1).toString(), nullable, row.value(3));
    }
    return out;
}

Status Connection::changeColumnToFloat(const QString &table, const QString &column)
{
    const QString statement = dialect().columnToFloat(table, column);
    if (statement.isEmpty())
        return rebuildSqliteColumnAsFloat(table, column);
    Result<qint64> done = execute(statement);
    if (!done)
        return done.error();
    return {};
}

Status Connection::rebuildSqliteColumnAsFloat(const QString &table, const QString &column)
{
    // SQLite cannot change a declared type in place: create the new layout
    // under a scratch name, copy the rows, drop the old table and rename.
    const Dialect &d = dialect();
    const QString literal = Dialect::quoteLiteral(table);
    Result<RowSet> layout = query(u"select name, type, \"notnull\", pk from pragma_table_info('"_s
        + literal + u"') order by cid"_s);
    if (!layout)
        return layout.error();
    if (layout->isEmpty())
        return Error { u"数据表 %1 不存在"_s.arg(table), {} };
    if (layout->columnIndex(u"name"_s) < 0 || layout->rows.size() < 1)
        return Error { u"读不出数据表 %1 的列"_s.arg(table), {} };

    // Single-column unique constraints survive the rebuild.
    QStringList uniqueColumns;
    Result<RowSet> indexes
        = query(u"select name from pragma_index_list('"_s + literal + u"') where origin = 'u'"_s);
    if (!indexes)
        return indexes.error();
    for (const QVariantList &index : indexes->rows) {
        Result<RowSet> indexColumns = query(u"select name from pragma_index_info('"_s
            + Dialect::quoteLiteral(index.value(0).toString()) + u"')"_s);
        if (!indexColumns)
            return indexColumns.error();
        if (indexColumns->rows.size() == 1)
            uniqueColumns << indexColumns->rows.first().value(0).toString();
    }

    bool found = false;
    QStringList definitions;
    QStringList targets;
    QStringList sources;
    for (const QVariantList &row : layout->rows) {
        const QString name = row.value(0).toString();
        const QString type = row.value(1).toString();
        const bool notNull = row.value(2).toInt() != 0;
        const bool key = row.value(3).toInt() != 0;
        const QString id = d.identifier(name);
        targets << id;
        if (key) {
            definitions << id + u" integer primary key autoincrement not null"_s;
            sources << id;
            continue;
        }
        const bool isTarget = name.compare(column, Qt::CaseInsensitive) == 0;
        found = found || isTarget;
        QString definition = id + u' ' + (isTarget ? u"REAL"_s : type);
        if (uniqueColumns.contains(name))
            definition += u" unique"_s;
        if (notNull)
            definition += u" not null"_s;
        definitions << definition;
        sources << (isTarget ? u"NULLIF(trim("_s + id + u"), '')"_s : id);
    }
    if (!found)
        return Error { u"数据表 %1 中没有列 %2"_s.arg(table, column), {} };

    Result<QVariant> sequence
        = scalar(u"select seq from sqlite_sequence where name = ?"_s, { table });
    if (!sequence)
        return sequence.error();

    const QString scratch = table + u"_重建中"_s;
    const QStringList statements = {
        u"CREATE TABLE "_s + d.identifier(scratch) + u'(' + definitions.join(u',') + u')',
        u"insert into "_s + d.identifier(scratch) + u" ("_s + targets.join(u',') + u") select "_s
            + sources.join(u',') + u" from "_s + d.identifier(table),
        u"DROP TABLE "_s + d.identifier(table),
        u"ALTER TABLE "_s + d.identifier(scratch) + u" RENAME TO "_s + d.identifier(table),
    };
    // Inside a caller's transaction this is a savepoint of it.
    Result<Transaction> rebuild = Transaction::begin(*this);
    if (!rebuild)
        return rebuild.error();
    for (const QString &statement : statements) {
        Result<qint64> done = execute(statement);
        if (!done)
            return done.error();
    }
    if (!sequence->isNull()) {
        Result<qint64> done
            = execute(u"update sqlite_sequence set seq = max(seq, ?) where name = ?"_s,
                { sequence.value(), table });
        if (!done)
            return done.error();
    }
    return rebuild->commit();
}

} // namespace sql
