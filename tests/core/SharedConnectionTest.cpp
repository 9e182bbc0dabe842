#include "core/SharedConnection.h"
#include "core/DemoRows.h"
#include "core/PasswordHash.h"
#include "core/SystemText.h"
#include "testsupport/RecordingPrompter.h"
#include "testsupport/TemporaryHome.h"
#include "testsupport/TestDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

using namespace Qt::StringLiterals;
using core::SharedConnection;
using Kind = testsupport::RecordingPrompter::Kind;

namespace {

TEST(SharedConnection, ServerEntriesFollowTheDemoMode)
{
    core::Store store;
    store.settings.demoDatabaseMode = u"是"_s;
    EXPECT_EQ(SharedConnection::serverEntries(store),
        (QStringList { u"体验服务器1"_s, u"体验服务器2"_s }));
    store.settings.demoDatabaseMode = u"不是"_s;
    EXPECT_EQ(SharedConnection::serverEntries(store), QStringList { u"server1"_s });
}

// Out of demo mode the demo entries reach nothing: no demo database is made
// or opened.
TEST(SharedConnection, DemoEntriesAreRefusedOutOfDemoMode)
{
    testsupport::TemporaryHome home(false);
    for (const QString &mode : { u"不是"_s, QString() }) {
        core::Store store;
        store.settings.demoDatabaseMode = mode;
        testsupport::RecordingPrompter prompter;
        EXPECT_FALSE(SharedConnection::ConnectToServer(store, prompter, u"体验服务器1"_s));
        ASSERT_EQ(prompter.messages().size(), 1);
        EXPECT_EQ(prompter.last().text, core::text(core::TextKey::ConnectionFailed));
        EXPECT_FALSE(store.sharedConnection);
        EXPECT_FALSE(SharedConnection::demoPresetFor(store, u"体验服务器2"_s));
    }
    EXPECT_FALSE(QFileInfo::exists(home.filePath(u"data/demo1.sqlite3"_s)));
}

// A parameter holding a semicolon or a quote reaches the server unchanged.
TEST(SharedConnection, ConnectionStringKeepsParametersAsTyped)
{
    core::ConnectionParameters p { u"192.168.0.16,8829"_s, u"report"_s, u"sa"_s, u"it's"_s, {} };
    EXPECT_EQ(SharedConnection::BuildConnectionString(p),
        u"uid=sa;pwd=it's;driver={SQL Server};server=192.168.0.16,8829;database=report"_s);
    p.dbPassword = u"a;b"_s;
    EXPECT_TRUE(SharedConnection::BuildConnectionString(p).contains(u";pwd={a;b};"_s));
}

TEST(SharedConnection, EmptyEntryIsRefused)
{
    testsupport::TemporaryHome home(false);
    core::Store store;
    testsupport::RecordingPrompter prompter;
    EXPECT_FALSE(SharedConnection::ConnectToServer(store, prompter, {}));
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, Kind::Error);
    EXPECT_EQ(prompter.last().title, core::standardTitle());
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::ServerNotSelected));
    EXPECT_EQ(store.connectedFlag, u"noo"_s);
    EXPECT_FALSE(store.sharedConnection);
}

// The first use of a demo preset creates its database with the schema and
// the demo rows; later uses open it as it is.
TEST(SharedConnection, DemoPresetIsCreatedOnFirstUse)
{
    testsupport::TemporaryHome home(false);
    core::Store store;
    store.settings.demoDatabaseMode = u"是"_s;
    testsupport::RecordingPrompter prompter;
    ASSERT_TRUE(SharedConnection::ConnectToServer(store, prompter, u"体验服务器2"_s));
    EXPECT_TRUE(prompter.empty());
    EXPECT_EQ(store.connectedFlag, u"yess"_s);
    EXPECT_TRUE(QFileInfo::exists(home.filePath(u"data/demo2.sqlite3"_s)));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(u"data/demo1.sqlite3"_s)));
    EXPECT_EQ(store.connection.dbName, u"demo2"_s);
    EXPECT_TRUE(store.hasTable(u"mm"_s));
    EXPECT_TRUE(store.hasTable(u"table50"_s));
    EXPECT_EQ(store.tableList.count(u','), 59);

    sql::Connection &c = *store.sharedConnection;
    auto password = c.scalar(u"select 密码 from mm where 用户名 = 'test'"_s);
    EXPECT_TRUE(core::PasswordHash::verify(password->toString(), u"3917"_s));

    // Each seed report's table has rows under its Chinese captions, listed
    // in the directory.
    const struct
    {
        int table;
        int rows;
    } expected[] = { { 1, 30 }, { 2, 12 }, { 3, 24 } };
    for (const auto &e : expected) {
        const QString name = u"table%1"_s.arg(e.table);
        EXPECT_EQ(c.scalar(u"select count(*) from "_s + name)->toInt(), e.rows) << e.table;
        const QStringList captions = core::DemoRows::captions(e.table);
        EXPECT_EQ(c.columnNames(name)->mid(1, captions.size()), captions);
        EXPECT_EQ(c.scalar(u"select 查询字段 from datatable where 数据表文件名 = ?"_s, { name })
                      ->toString(),
            u"序号,"_s + captions.join(u','));
        // Every value of every caption column is filled.
        for (const QString &caption : captions)
            EXPECT_EQ(c.scalar(u"select count(*) from "_s + name + u" where "_s + caption
                           + u" is null or "_s + caption + u" = ''"_s)
                          ->toInt(),
                0)
                << name.toStdString() << ' ' << caption.toStdString();
    }
    // Dates in column B of table1 and table3 read as dates.
    for (const QString &sqlText :
        { u"select 入职日期 from table1"_s, u"select 日期 from table3"_s }) {
        const auto rows = c.query(sqlText);
        for (const QVariantList &row : rows->rows)
            EXPECT_TRUE(QDate::fromString(row.first().toString(), u"yyyy-MM-dd"_s).isValid());
    }

    // A second sign-in keeps what the database holds.
    ASSERT_TRUE(c.execute(u"delete from table2 where 序号 = 1"_s).ok());
    store.sharedConnection.reset();
    ASSERT_TRUE(SharedConnection::ConnectToServer(store, prompter, u"体验服务器2"_s));
    EXPECT_EQ(store.sharedConnection->scalar(u"select count(*) from table2"_s)->toInt(), 11);
}

// The failure message carries the server's reason; the previous connection
// is closed and the flag keeps its value.
TEST(SharedConnection, UnreachableServerReportsTheGeneralFailure)
{
    testsupport::TemporaryHome home(false);
    core::Store store;
    store.settings.demoDatabaseMode = u"是"_s;
    testsupport::RecordingPrompter prompter;
    ASSERT_TRUE(SharedConnection::ConnectToServer(store, prompter, u"体验服务器1"_s));

    store.settings.backendKind = u"postgresql"_s;
    store.connection = { u"127.0.0.1,1"_s, u"report"_s, u"nobody"_s, u"wrong"_s, {} };
    EXPECT_FALSE(SharedConnection::ConnectToServer(store, prompter, u"server1"_s));
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, Kind::Error);
    EXPECT_TRUE(prompter.last().text.startsWith(core::text(core::TextKey::ConnectionFailed)));
    EXPECT_GT(prompter.last().text.size(), core::text(core::TextKey::ConnectionFailed).size());
    EXPECT_EQ(store.connectedFlag, u"yess"_s);
    ASSERT_TRUE(store.sharedConnection);
    EXPECT_FALSE(store.sharedConnection->isOpen());
}

// An embedded database name names a file in data/ and cannot lead elsewhere.
TEST(SharedConnection, SqliteNamesStayInTheDataFolder)
{
    testsupport::TemporaryHome home(false);
    EXPECT_EQ(SharedConnection::sqliteDatabasePath(u" 报表库 "_s),
        home.filePath(u"data/报表库.sqlite3"_s));
    for (const QString &name : { u""_s, u"../escape"_s, u"a/b"_s, u"a\\b"_s, u".hidden"_s })
        EXPECT_TRUE(SharedConnection::sqliteDatabasePath(name).isEmpty()) << name.toStdString();

    core::Store store;
    store.settings.backendKind = u"sqlite"_s;
    store.connection.dbName = u"../escape"_s;
    testsupport::RecordingPrompter prompter;
    EXPECT_FALSE(SharedConnection::ConnectToServer(store, prompter, u"server1"_s));
    EXPECT_EQ(prompter.last().kind, Kind::Error);
    EXPECT_FALSE(QFileInfo::exists(home.filePath(u"../escape.sqlite3"_s)));
}

// server1 on the PostgreSQL cluster: the table list comes from the
// database; ReconnectIfNeeded trusts the flag and leaves tableList alone.
TEST(SharedConnection, Server1AndReconnectOnPostgres)
{
    TB_OPEN_TEST_DATABASE(db, sql::Backend::Postgresql);
    ASSERT_TRUE(db->connection().execute(u"create table 表甲 (序号 int)"_s).ok());
    testsupport::TemporaryHome home(false);
    core::Store store;
    store.settings.backendKind = u"postgresql"_s;
    const sql::ConnectionSettings &s = db->settings();
    store.connection = { s.server, s.database, s.user, s.password, {} };
    testsupport::RecordingPrompter prompter;
    ASSERT_TRUE(SharedConnection::ConnectToServer(store, prompter, u"server1"_s));
    EXPECT_TRUE(prompter.empty());
    EXPECT_EQ(store.tableList, u",表甲,"_s);

    // Flag "yess": nothing happens even though the connection is gone.
    store.sharedConnection->close();
    EXPECT_TRUE(SharedConnection::ReconnectIfNeeded(store, prompter));
    EXPECT_FALSE(store.sharedConnection->isOpen());

    // Flag "noo": a new connection, the table list stays as it was.
    ASSERT_TRUE(db->connection().execute(u"create table 表乙 (序号 int)"_s).ok());
    store.connectedFlag = u"noo"_s;
    EXPECT_TRUE(SharedConnection::ReconnectIfNeeded(store, prompter));
    EXPECT_EQ(store.connectedFlag, u"yess"_s);
    EXPECT_TRUE(store.sharedConnection->isOpen());
    EXPECT_EQ(store.tableList, u",表甲,"_s);

    // A failing reconnect says so and keeps the flag.
    store.connectedFlag = u"no"_s;
    store.connection.dbPassword = u"wrong"_s;
    EXPECT_FALSE(SharedConnection::ReconnectIfNeeded(store, prompter));
    EXPECT_EQ(store.connectedFlag, u"no"_s);
    EXPECT_EQ(prompter.last().kind, Kind::Error);
}

// Processes starting at once with no demo database yet: one builds it, the
// others wait and use it; nobody fails and no scratch file is left.
TEST(SharedConnection, DemoDatabaseBuiltOnceWhenManyStartAtOnce)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(u"data/体验.sqlite3"_s);
    std::vector<std::future<sql::Status>> runs;
    for (int i = 0; i < 4; ++i)
        runs.push_back(std::async(
            std::launch::async, [&] { return SharedConnection::ensureDemoDatabase(path); }));
    for (auto &run : runs) {
        const sql::Status status = run.get();
        EXPECT_TRUE(status.ok()) << status.error().message.toStdString();
    }
    auto opened = sql::Connection::open({ sql::Backend::Sqlite, {}, path, {}, {} });
    ASSERT_TRUE(opened.ok());
    auto users = opened.value()->scalar(u"select count(*) from mm"_s);
    ASSERT_TRUE(users.ok()) << users.error().message.toStdString();
    EXPECT_GT(users.value().toInt(), 0);
    EXPECT_FALSE(QFileInfo::exists(path + u".part"_s));
}

} // namespace
