#include "core/SharedConnection.h"

#include "core/DemoRows.h"
#include "core/Flags.h"
#include "core/OverrideSheets.h"
#include "core/Prompter.h"
#include "core/SchemaCreator.h"
#include "core/SystemText.h"
#include "platform/sql/OdbcConnectionString.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>

namespace core {

using namespace Qt::StringLiterals;

QString SharedConnection::server1Entry()
{
    return u"server1"_s;
}

QString SharedConnection::demoServer1Entry()
{
    return u"体验服务器1"_s;
}

QString SharedConnection::demoServer2Entry()
{
    return u"体验服务器2"_s;
}

QStringList SharedConnection::serverEntries(const Store &store)
{
    if (store.settings.demoDatabaseMode == u"是")
        return { demoServer1Entry(), demoServer2Entry() };
    return { server1Entry() };
}

std::optional<ConnectionParameters> SharedConnection::demoPreset(const QString &entry)
{
    // Embedded databases need no server, login or password.
    ConnectionParameters preset;
    preset.dbServer = u"本机"_s;
    preset.dbUser = u"test"_s;
    preset.backendKind = u"sqlite"_s;
    if (entry == demoServer1Entry())
        preset.dbName = u"demo1"_s;
    else if (entry == demoServer2Entry())
        preset.dbName = u"demo2"_s;
    else
        return std::nullopt;
    return preset;
}

std::optional<ConnectionParameters> SharedConnection::demoPresetFor(
    const Store &store, const QString &entry)
{
    if (store.settings.demoDatabaseMode != u"是")
        return std::nullopt;
    return demoPreset(entry);
}

QString SharedConnection::BuildConnectionString(const ConnectionParameters &parameters)
{
    return sql::buildOdbcConnectionString(
        parameters.dbUser, parameters.dbPassword, parameters.dbServer, parameters.dbName);
}

sql::Backend SharedConnection::backendOf(const Store &store)
{
    const QString kind = store.connection.backendKind.isEmpty() ? store.settings.backendKind
                                                                : store.connection.backendKind;
    return sql::backendFromName(kind).value_or(sql::Backend::Sqlite);
}

QString SharedConnection::sqliteDatabasePath(const QString &name)
{
    // The name names a file in data/ and nothing else: no folders, no way out.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(u'/') || trimmed.contains(u'\\')
        || trimmed.startsWith(u'.'))
        return {};
    return QDir::current().absoluteFilePath(u"data/"_s + trimmed + u".sqlite3"_s);
}

sql::ConnectionSettings SharedConnection::settingsOf(const Store &store)
{
    sql::ConnectionSettings settings;
    settings.backend = backendOf(store);
    settings.server = store.connection.dbServer;
    settings.database = store.connection.dbName;
    settings.user = store.connection.dbUser;
    settings.password = store.connection.dbPassword;
    if (settings.backend == sql::Backend::Sqlite)
        settings.database = sqliteDatabasePath(store.connection.dbName);
    // The server's limit on one statement: statementTimeout (seconds, 0 for
    // none) in section [settings] of tianbiao.ini in the program folder (the
    // current directory).
    if (QFileInfo::exists(u"tianbiao.ini"_s)) {
        bool ok = false;
        const int seconds = QSettings(u"tianbiao.ini"_s, QSettings::IniFormat)
                                .value(u"settings/statementTimeout"_s)
                                .toInt(&ok);
        if (ok && seconds >= 0)
            settings.statementTimeoutSeconds = seconds;
    }
    return settings;
}

sql::Result<QString> SharedConnection::readTableList(sql::Connection &connection)
{
    sql::Result<QStringList> tables = connection.baseTables();
    if (!tables)
        return tables.error();
    return SchemaCreator::tableListFrom(tables.value());
}

sql::Status SharedConnection::ensureDemoDatabase(const QString &path)
{
    if (QFileInfo::exists(path))
        return {};
    // Processes starting at once build it one at a time: the others wait for
    // the lock and then find the database made.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QLockFile lock(path + u".lock"_s);
    lock.setStaleLockTime(0);
    if (!lock.tryLock(120 * 1000))
        return sql::Error { u"体验数据库正由另一个程序建立，请稍后再试：%1"_s.arg(path), {} };
    if (QFileInfo::exists(path))
        return {};
    // Built under a scratch name and renamed, so a half-built database never
    // passes for a demo database.
    const QString scratch = path + u".part"_s;
    QFile::remove(scratch);
    sql::Status status;
    {
        sql::Result<std::unique_ptr<sql::Connection>> opened
            = sql::Connection::open({ sql::Backend::Sqlite, {}, scratch, {}, {} });
        if (!opened)
            return opened.error();
        sql::Connection &connection = *opened.value();
        const SchemaCreationResult created
            = SchemaCreator::createMissing(connection, u","_s, NoOverrideSheets());
        if (created.outcome != SchemaOutcome::Created)
            status = created.error;
        else
            status = DemoRows::insert(connection);
        if (status.ok())
            status = DemoRows::insertScriptReport(connection);
    }
    if (status.ok() && !QFile::rename(scratch, path))
        status = sql::Error { u"体验数据库文件无法保存：%1"_s.arg(path), {} };
    if (!status.ok())
        QFile::remove(scratch);
    return status;
}

bool SharedConnection::ConnectToServer(Store &store, Prompter &prompter, const QString &entry)
{
    if (entry.isEmpty()) {
        prompter.error(standardTitle(), text(TextKey::ServerNotSelected));
        return false;
    }

    const std::optional<ConnectionParameters> preset = demoPresetFor(store, entry);
    if (preset) {
        store.connection = *preset;
    } else if (entry == server1Entry()) {
        store.connection.backendKind.clear();
    } else {
        prompter.error(standardTitle(), text(TextKey::ConnectionFailed));
        return false;
    }

    const sql::ConnectionSettings settings = settingsOf(store);
    sql::Result<std::unique_ptr<sql::Connection>> opened = sql::Error {};
    sql::Status demoReady;
    if (preset)
        demoReady = ensureDemoDatabase(settings.database);
    if (demoReady.ok())
        opened = sql::Connection::open(settings);
    if (!demoReady.ok() || !opened) {
        const TextKey key = !preset       ? TextKey::ConnectionFailed
            : entry == demoServer1Entry() ? TextKey::DemoServer1Failed
                                          : TextKey::DemoServer2Failed;
        const QString detail = demoReady.ok() ? opened.error().message : demoReady.error().message;
        // The previous connection object is given up: it stays closed.
        if (store.sharedConnection)
            store.sharedConnection->close();
        prompter.error(standardTitle(), text(key) + u"\n\n"_s + detail);
        return false;
    }

    store.sharedConnection = std::move(opened).value();
    store.connectedFlag = connectedflag::connected;
    sql::Result<QString> list = readTableList(*store.sharedConnection);
    if (!list) {
        prompter.error(
            standardTitle(), text(TextKey::ConnectionFailed) + u"\n\n"_s + list.error().message);
        return true;
    }
    store.tableList = list.value();
    return true;
}

bool SharedConnection::ReconnectIfNeeded(Store &store, Prompter &prompter)
{
    if (store.connectedFlag == connectedflag::connected)
        return true;
    const sql::ConnectionSettings settings = settingsOf(store);
    // A demo preset chosen before any sign-in (the back office) may not have
    // its database yet; opening would leave an empty file in its place.
    sql::Status demoReady;
    for (const QString &entry : { demoServer1Entry(), demoServer2Entry() }) {
        const auto preset = demoPreset(entry);
        if (preset && preset->dbName == store.connection.dbName
            && preset->dbServer == store.connection.dbServer
            && backendOf(store) == sql::Backend::Sqlite)
            demoReady = ensureDemoDatabase(settings.database);
    }
    sql::Result<std::unique_ptr<sql::Connection>> opened = sql::Error {};
    if (demoReady.ok())
        opened = sql::Connection::open(settings);
    if (!demoReady.ok() || !opened) {
        const QString detail = demoReady.ok() ? opened.error().message : demoReady.error().message;
        if (store.sharedConnection)
            store.sharedConnection->close();
        prompter.error(standardTitle(), text(TextKey::ConnectionFailed) + u"\n\n"_s + detail);
        return false;
    }
    store.sharedConnection = std::move(opened).value();
    store.connectedFlag = connectedflag::connected;
    return true;
}

} // namespace core
