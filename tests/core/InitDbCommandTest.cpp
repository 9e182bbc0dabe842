#include "core/SchemaTables.h"
#include "core/SystemText.h"
#include "testsupport/CliRun.h"
#include "testsupport/TemporaryHome.h"
#include "testsupport/TestDatabase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using testsupport::CliRun;

CliRun runCli(const QStringList &arguments, const QByteArray &input = {},
    const QMap<QString, QString> &environment = {})
{
    return testsupport::runCli(QStringList { u"init-db"_s } + arguments, environment, input);
}

// tianbiao-cli init-db end to end on an embedded database: the first run
// creates every table, the second finds nothing missing.
TEST(InitDbCommand, CreatesThenFindsNothingMissing)
{
    testsupport::TemporaryHome home;
    const QStringList arguments { u"--home"_s, home.path(), u"--database"_s, u"报表库"_s };
    CliRun first = runCli(arguments);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.startsWith(core::text(core::TextKey::SchemaCreated)));

    auto db = sql::Connection::open(
        { sql::Backend::Sqlite, {}, home.filePath(u"data/报表库.sqlite3"_s), {}, {} });
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(db.value()->baseTables()->size(), core::SchemaTables::reservedNames().size());
    db = sql::Error {};

    CliRun second = runCli(arguments);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.out.startsWith(core::text(core::TextKey::SchemaNothingMissing)));
}

TEST(InitDbCommand, PasswordNeverComesFromTheCommandLine)
{
    CliRun refused = runCli({ u"--database"_s, u"x"_s, u"--password"_s, u"secret"_s });
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_FALSE(refused.err.contains(u"secret"_s));
}

// On PostgreSQL the password comes from standard input or the environment;
// a wrong one fails with the server's reason.
TEST(InitDbCommand, PostgresPasswordFromStandardInputOrEnvironment)
{
    TB_OPEN_TEST_DATABASE(db, sql::Backend::Postgresql);
    testsupport::TemporaryHome home;
    const sql::ConnectionSettings &s = db->settings();
    const QStringList arguments { u"--home"_s, home.path(), u"--backend"_s, u"postgresql"_s,
        u"--server"_s, s.server, u"--database"_s, s.database, u"--user"_s, s.user };
    // An empty value removes the variable.
    QMap<QString, QString> environment { { u"TIANBIAO_DB_PASSWORD"_s, QString() } };

    CliRun created = runCli(arguments, s.password.toUtf8() + '\n', environment);
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    EXPECT_EQ(db->connection().baseTables()->size(), 58);

    environment.insert(u"TIANBIAO_DB_PASSWORD"_s, u"wrong"_s);
    CliRun wrong = runCli(arguments, s.password.toUtf8() + '\n', environment);
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.err.contains(core::text(core::TextKey::ConnectionFailed)));
    EXPECT_TRUE(wrong.err.contains(u"password"_s)) << wrong.err.toStdString();
}

} // namespace
