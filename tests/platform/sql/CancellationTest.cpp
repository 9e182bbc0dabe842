#include "platform/sql/Cancellation.h"
#include "platform/sql/Connection.h"
#include "platform/sql/Transaction.h"
#include "testsupport/TestDatabase.h"

#include <QSqlQuery>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class StatementCancel : public ::testing::TestWithParam<sql::Backend>
{ };

// A statement that runs far longer than any test: a recursive count on
// SQLite, a sleep on the server.
QString endlessQuery(sql::Backend backend)
{
    if (backend == sql::Backend::Postgresql)
        return u"select pg_sleep(30)"_s;
    return u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000000000) "
           u"select count(*) from n"_s;
}

// Cancels `connection` from another thread after `delay`, as the command
// line's deadline and the window's cancel button do.
class DelayedCancel
{
public:
    DelayedCancel(sql::Connection &connection, std::chrono::milliseconds delay)
        : m_thread([cancellation = connection.cancellation(), delay] {
            std::this_thread::sleep_for(delay);
            cancellation->cancel();
        })
    { }
    ~DelayedCancel() { m_thread.join(); }

private:
    std::thread m_thread;
};

// A running statement ends with the cancelled text; later statements are
// refused until reset, after which the connection works as before.
TEST_P(StatementCancel, EndsTheRunningStatementAndRefusesMoreUntilReset)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    {
        const DelayedCancel cancel(c, std::chrono::milliseconds(1000));
        const sql::Result<sql::RowSet> rows = c.query(endlessQuery(GetParam()));
        ASSERT_FALSE(rows.ok());
        EXPECT_EQ(rows.error().message, sql::Cancellation::cancelledText());
    }
    const sql::Result<QVariant> refused = c.scalar(u"select 1"_s);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, sql::Cancellation::cancelledText());
    EXPECT_FALSE(c.execute(u"create table t (a int)"_s).ok());

    c.cancellation()->reset();
    const sql::Result<QVariant> one = c.scalar(u"select 1"_s);
    ASSERT_TRUE(one.ok()) << one.error().message.toStdString();
    EXPECT_EQ(one->toInt(), 1);
}

// Work cancelled inside a transaction is undone: the rollback still runs
// after cancel, and no row of the transaction stays.
TEST_P(StatementCancel, CancelledTransactionRollsBack)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    ASSERT_TRUE(c.execute(u"create table t (a int)"_s).ok());
    {
        sql::Result<sql::Transaction> work = sql::Transaction::begin(c);
        ASSERT_TRUE(work.ok());
        ASSERT_TRUE(c.execute(u"insert into t values (1)"_s).ok());
        const DelayedCancel cancel(c, std::chrono::milliseconds(500));
        EXPECT_FALSE(c.query(endlessQuery(GetParam())).ok());
        EXPECT_FALSE(c.execute(u"insert into t values (2)"_s).ok());
        const sql::Status undone = work->rollback();
        EXPECT_TRUE(undone.ok()) << undone.error().message.toStdString();
    }
    c.cancellation()->reset();
    const sql::Result<QVariant> count = c.scalar(u"select count(*) from t"_s);
    ASSERT_TRUE(count.ok()) << count.error().message.toStdString();
    EXPECT_EQ(count->toInt(), 0);
}

// A statement started after cancel (the deadline fell between two
// statements) does not run either, also when it goes to Qt SQL directly as
// a script's statements do.
TEST(StatementCancelSqlite, StatementStartedAfterCancelThroughQtSqlEnds)
{
    TB_OPEN_TEST_DATABASE(db, sql::Backend::Sqlite);
    sql::Connection &c = db->connection();
    c.cancellation()->cancel();
    QSqlQuery query(c.database());
    EXPECT_FALSE(query.exec(endlessQuery(sql::Backend::Sqlite)));
    c.cancellation()->reset();
}

// The server ends a statement that runs past the session's limit, with a
// message that says so.
TEST(StatementTimeout, PostgresqlEndsALongStatement)
{
    TB_OPEN_TEST_DATABASE(db, sql::Backend::Postgresql);
    sql::ConnectionSettings settings = db->settings();
    settings.statementTimeoutSeconds = 1;
    sql::Result<std::unique_ptr<sql::Connection>> opened = sql::Connection::open(settings);
    ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    const sql::Result<QVariant> slept = (*opened)->scalar(u"select pg_sleep(20)"_s);
    ASSERT_FALSE(slept.ok());
    EXPECT_EQ(slept.error().message, u"语句运行超过了 1 秒的时限，已被数据库中止。"_s);
    const sql::Result<QVariant> quick = (*opened)->scalar(u"select 2"_s);
    ASSERT_TRUE(quick.ok()) << quick.error().message.toStdString();
    EXPECT_EQ(quick->toInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, StatementCancel,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

// Stops registered on a connection's cancellation: called once on cancel,
// at once when registered after it, never after their registration ended.
TEST(CancellationStops, CalledWhileRegisteredOnly)
{
    const auto cancellation = std::make_shared<sql::Cancellation>();
    int kept = 0;
    int ended = 0;
    const sql::Cancellation::Registration keep
        = sql::Cancellation::onCancel(cancellation, [&kept] { ++kept; });
    {
        const sql::Cancellation::Registration gone
            = sql::Cancellation::onCancel(cancellation, [&ended] { ++ended; });
    }
    cancellation->cancel();
    cancellation->cancel();
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(ended, 0);

    int late = 0;
    const sql::Cancellation::Registration after
        = sql::Cancellation::onCancel(cancellation, [&late] { ++late; });
    EXPECT_EQ(late, 1);
}

} // namespace
