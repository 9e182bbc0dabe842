#include "platform/sql/Connection.h"
#include "testsupport/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class LiveConnection : public ::testing::TestWithParam<sql::Backend>
{ };

QStringList column(const sql::RowSet &rows, int index = 0)
{
    QStringList values;
    for (const QVariantList &row : rows.rows)
        values << row.value(index).toString();
    return values;
}

void createPeople(sql::Connection &c)
{
    sql::TableDefinition people { u"people"_s,
        { sql::ColumnDefinition::identityKey(), sql::ColumnDefinition::text(u"字段1"_s, 50),
            sql::ColumnDefinition::text(u"字段2"_s, 50) } };
    ASSERT_TRUE(c.execute(c.dialect().createTable(people)).ok());
    for (const auto &[name, amount] : { std::pair { u"Alice"_s, u"12.5"_s },
             std::pair { u"bob"_s, u""_s }, std::pair { u"CAROL"_s, u"7"_s } })
        ASSERT_TRUE(
            c.execute(u"insert into people (字段1, 字段2) values (?, ?)"_s, { name, amount }).ok());
}

// Base tables are the user's tables only: no catalogue tables, no
// sqlite_sequence (which autoincrement creates), no views.
TEST_P(LiveConnection, ListsUserBaseTablesOnly)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    createPeople(c);
    ASSERT_TRUE(c.execute(u"create table 表二 (序号 int)"_s).ok());
    ASSERT_TRUE(c.execute(u"create view people_view as select * from people"_s).ok());
    auto tables = c.baseTables();
    ASSERT_TRUE(tables.ok()) << tables.error().message.toStdString();
    EXPECT_EQ(tables.value(), (QStringList { u"people"_s, u"表二"_s }));
}

// Each statement the dialect writes runs on its backend and does what the
// SQL Server text does there.
TEST_P(LiveConnection, DialectStatementsWork)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    const sql::Dialect &d = c.dialect();
    createPeople(c);

    auto newest = c.query(d.selectNewest(u"序号,字段1"_s, u"people"_s, 2));
    ASSERT_TRUE(newest.ok()) << newest.error().message.toStdString();
    EXPECT_EQ(column(*newest, 1), (QStringList { u"CAROL"_s, u"bob"_s }));

    // Case-insensitive match on every backend, as on SQL Server.
    auto matched = c.query(
        d.selectNewest(u"字段1"_s, u"people"_s, 10, d.containsCondition(u"字段1"_s, u"o"_s)));
    ASSERT_TRUE(matched.ok()) << matched.error().message.toStdString();
    EXPECT_EQ(column(*matched), (QStringList { u"CAROL"_s, u"bob"_s }));
    auto upper = c.query(
        d.selectNewest(u"字段1"_s, u"people"_s, 10, d.containsCondition(u"字段1"_s, u"ALI"_s)));
    ASSERT_TRUE(upper.ok());
    EXPECT_EQ(column(*upper), QStringList { u"Alice"_s });

    // Captions become column names, also ones that need quoting.
    ASSERT_TRUE(c.execute(d.renameColumn(u"people"_s, u"字段1"_s, u"姓名"_s)).ok());
    ASSERT_TRUE(c.execute(d.renameColumn(u"people"_s, u"字段2"_s, u"单 价"_s)).ok());
    auto names = c.columnNames(u"people"_s);
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(names.value(), (QStringList { u"序号"_s, u"姓名"_s, u"单 价"_s }));
    const QString price = d.identifier(u"单 价"_s);

    // The float change keeps the rows; empty texts become NULL, numbers numbers.
    const sql::Status changed = c.changeColumnToFloat(u"people"_s, u"单 价"_s);
    ASSERT_TRUE(changed.ok()) << changed.error().message.toStdString();
    EXPECT_EQ(c.columnNames(u"people"_s).value(), names.value());
    auto sum = c.scalar(u"select sum("_s + price + u") from people"_s);
    ASSERT_TRUE(sum.ok()) << sum.error().message.toStdString();
    EXPECT_DOUBLE_EQ(sum->toDouble(), 19.5);
    auto nulls = c.scalar(u"select count(*) from people where "_s + price + u" is null"_s);
    EXPECT_EQ(nulls->toInt(), 1);
    // The number column can still be searched as text.
    auto asText
        = c.query(d.selectNewest(u"姓名"_s, u"people"_s, 10, d.containsCondition(price, u"2.5"_s)));
    ASSERT_TRUE(asText.ok()) << asText.error().message.toStdString();
    EXPECT_EQ(column(*asText), QStringList { u"Alice"_s });

    auto key = c.scalar(d.insertReturningKey(u"people"_s, { u"姓名"_s }), { u"dave"_s });
    ASSERT_TRUE(key.ok()) << key.error().message.toStdString();
    EXPECT_EQ(key->toInt(), 4);

    ASSERT_TRUE(c.execute(d.deleteRows(u"people"_s, u"序号 > 2"_s)).ok());
    EXPECT_EQ(c.scalar(u"select count(*) from people"_s)->toInt(), 2);
    ASSERT_TRUE(c.execute(d.deleteRows(u"people"_s)).ok());
    EXPECT_EQ(c.scalar(u"select count(*) from people"_s)->toInt(), 0);

    // Numbers of deleted rows are not handed out again (identity semantics).
    auto next = c.scalar(d.insertReturningKey(u"people"_s, {}));
    ASSERT_TRUE(next.ok()) << next.error().message.toStdString();
    EXPECT_EQ(next->toInt(), 5);

    ASSERT_TRUE(c.execute(d.dropTable(u"people"_s)).ok());
    EXPECT_TRUE(c.baseTables()->isEmpty());
}

TEST_P(LiveConnection, FailuresCarryTheBackendMessage)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    auto failed = c.execute(u"select * from no_such_table"_s);
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().message.contains(u"no_such_table"_s))
        << failed.error().message.toStdString();
    EXPECT_EQ(failed.error().statement, u"select * from no_such_table"_s);

    c.close();
    EXPECT_FALSE(c.query(u"select 1"_s).ok());
}

INSTANTIATE_TEST_SUITE_P(Backends, LiveConnection,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

// SQL Server through FreeTDS: a server that refuses the connection fails
// cleanly with the driver's message instead of hanging or crashing.
TEST(MssqlConnection, ClosedPortFailsWithTheDriverMessage)
{
    // A loopback port that was free a moment ago and that nothing listens on.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr *>(&address), length), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    ::close(probe);

    sql::ConnectionSettings settings;
    settings.backend = sql::Backend::Mssql;
    settings.server = u"127.0.0.1,%1"_s.arg(port);
    settings.database = u"report"_s;
    settings.user = u"sa"_s;
    settings.password = u"x;y}"_s;
    auto opened = sql::Connection::open(settings);
    ASSERT_FALSE(opened.ok());
    EXPECT_FALSE(opened.error().message.isEmpty());
    std::cout << "driver said: " << opened.error().message.toStdString() << '\n';
}

// A server that takes the connection but never answers: the attempt ends
// after the login time-out with the driver's message, on both network
// backends.
TEST(NetworkConnection, SilentServerEndsAtTheLoginTimeout)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 16), 0); // never accepted, never answered
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);

    for (sql::Backend backend : { sql::Backend::Mssql, sql::Backend::Postgresql }) {
        sql::ConnectionSettings settings;
        settings.backend = backend;
        settings.server = u"127.0.0.1,%1"_s.arg(ntohs(address.sin_port));
        settings.database = u"report"_s;
        settings.user = u"sa"_s;
        settings.timeoutSeconds = 2;
        auto opened = sql::Connection::open(settings);
        ASSERT_FALSE(opened.ok()) << sql::backendName(backend).toStdString();
        EXPECT_FALSE(opened.error().message.isEmpty()) << sql::backendName(backend).toStdString();
    }
    ::close(listener);
}

// A server (or database) whose default is standard_conforming_strings=off:
// the program's sessions still read a backslash in a literal as itself, so a
// typed value ending in a backslash cannot end the program's quoted literal.
TEST(PostgresqlConnection, BackslashesInLiteralsArePlainWhateverTheServerDefault)
{
    TB_OPEN_TEST_DATABASE(db, sql::Backend::Postgresql);
    sql::Connection &c = db->connection();
    ASSERT_TRUE(c.execute(u"alter database \"%1\" set standard_conforming_strings = off"_s.arg(
                              db->settings().database))
                    .ok());
    ASSERT_TRUE(c.execute(u"alter database \"%1\" set escape_string_warning = off"_s.arg(
                              db->settings().database))
                    .ok());
    const std::unique_ptr<sql::Connection> fresh = db->openAnother();
    ASSERT_TRUE(fresh);
    auto setting = fresh->scalar(u"show standard_conforming_strings"_s);
    ASSERT_TRUE(setting.ok()) << setting.error().message.toStdString();
    EXPECT_EQ(setting.value().toString(), u"on"_s);
    // 'x\' or 1=1 --' is one literal: a backslash and the rest, nothing run.
    auto literal = fresh->scalar(u"select 'x\\'' or 1=1 --'"_s);
    ASSERT_TRUE(literal.ok()) << literal.error().message.toStdString();
    EXPECT_EQ(literal.value().toString(), u"x\\' or 1=1 --"_s);
}

// A new database file is private to the user whatever the umask.
TEST(SqliteConnection, NewDatabaseFilesArePrivate)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(u"data/新库.sqlite3"_s);
    const mode_t saved = ::umask(022);
    {
        auto opened = sql::Connection::open({ sql::Backend::Sqlite, {}, path, {}, {} });
        ::umask(saved);
        ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
        ASSERT_TRUE(opened.value()->execute(u"create table t (a int)"_s).ok());
    }
    struct stat info
    { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SqliteConnection, MissingFileNameIsRefused)
{
    auto opened = sql::Connection::open({ sql::Backend::Sqlite, {}, {}, {}, {} });
    ASSERT_FALSE(opened.ok());
    EXPECT_FALSE(opened.error().message.isEmpty());
}

} // namespace
