#include "core/ScriptDatabaseProvider.h"
#include "platform/script/Engine.h"
#include "platform/sql/Transaction.h"
#include "testsupport/TestDatabase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A script run by the program while it holds a transaction: what the script
// writes through conn.Open "" belongs to that transaction, and the script's
// own BeginTrans/CommitTrans/RollbackTrans are savepoints of it.
class ScriptInTransaction : public ::testing::TestWithParam<sql::Backend>
{
protected:
    static void runScript(sql::Connection &c, const QString &body)
    {
        script::Engine engine;
        engine.setDatabaseProvider(std::make_shared<core::ScriptDatabaseProvider>(c));
        engine.addCode(script::Engine::wrapAsProcedure(body));
        engine.run(u"Mycode168"_s);
    }

    static QStringList rows(sql::Connection &c)
    {
        QStringList out;
        const sql::Result<sql::RowSet> read
            = c.query(u"select 数据 from reportcode order by 序号"_s);
        for (const QVariantList &row : read->rows)
            out << row.value(0).toString();
        return out;
    }

    static void createTable(sql::Connection &c)
    {
        sql::TableDefinition t { u"reportcode"_s,
            { sql::ColumnDefinition::identityKey(), sql::ColumnDefinition::text(u"数据"_s, 50) } };
        ASSERT_TRUE(c.execute(c.dialect().createTable(t)).ok());
    }
};

const QString kScript = uR"vbs(Set conn = CreateObject("ADODB.Connection")
conn.Open ""
conn.Execute "insert into reportcode (数据) values ('plain')"
conn.BeginTrans
conn.Execute "insert into reportcode (数据) values ('undone')"
conn.RollbackTrans
conn.BeginTrans
conn.Execute "insert into reportcode (数据) values ('committed')"
conn.CommitTrans
conn.Close)vbs"_s;

TEST_P(ScriptInTransaction, ScriptTransactionsNestInTheCallers)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    createTable(c);

    // The caller commits: the script's committed work and its plain
    // statements stay, its rolled-back savepoint does not.
    {
        sql::Result<sql::Transaction> outer = sql::Transaction::begin(c);
        ASSERT_TRUE(outer.ok());
        runScript(c, kScript);
        EXPECT_EQ(c.transactionDepth(), 1);
        ASSERT_TRUE(outer->commit().ok());
    }
    EXPECT_EQ(rows(c), (QStringList { u"plain"_s, u"committed"_s }));

    // The caller rolls back: nothing of the script stays, not even what the
    // script itself committed.
    ASSERT_TRUE(c.execute(u"delete from reportcode"_s).ok());
    {
        sql::Result<sql::Transaction> outer = sql::Transaction::begin(c);
        ASSERT_TRUE(outer.ok());
        runScript(c, kScript);
        ASSERT_TRUE(outer->rollback().ok());
    }
    EXPECT_TRUE(rows(c).isEmpty());

    // Without a caller's transaction the script's transactions are its own.
    runScript(c, kScript);
    EXPECT_EQ(rows(c), (QStringList { u"plain"_s, u"committed"_s }));
    EXPECT_EQ(c.transactionDepth(), 0);
}

// A script that leaves its transaction open rolls it back when it closes the
// connection; the caller's transaction stays usable.
TEST_P(ScriptInTransaction, UnfinishedScriptTransactionIsUndoneAlone)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    createTable(c);
    sql::Result<sql::Transaction> outer = sql::Transaction::begin(c);
    ASSERT_TRUE(outer.ok());
    ASSERT_TRUE(c.execute(u"insert into reportcode (数据) values ('caller')"_s).ok());
    runScript(c, uR"vbs(Set conn = CreateObject("ADODB.Connection")
conn.Open ""
conn.BeginTrans
conn.Execute "insert into reportcode (数据) values ('left open')"
conn.Close)vbs"_s);
    EXPECT_EQ(c.transactionDepth(), 1);
    ASSERT_TRUE(outer->commit().ok());
    EXPECT_EQ(rows(c), QStringList { u"caller"_s });
}

INSTANTIATE_TEST_SUITE_P(Backends, ScriptInTransaction,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

} // namespace
