#include "platform/sql/Transaction.h"
#include "testsupport/TestDatabase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class TransactionTest : public ::testing::TestWithParam<sql::Backend>
{
protected:
    static sql::TableDefinition table(const QString &name)
    {
        return { name,
            { sql::ColumnDefinition::identityKey(), sql::ColumnDefinition::text(u"字段1"_s, 50),
                sql::ColumnDefinition::text(u"字段2"_s, 50) } };
    }

    static bool exists(sql::Connection &c, const QString &name)
    {
        return c.baseTables().value().contains(name);
    }

    static QStringList values(sql::Connection &c, const QString &tableName)
    {
        QStringList out;
        const sql::Result<sql::RowSet> rows
            = c.query(u"select 字段1 from "_s + tableName + u" order by 序号"_s);
        for (const QVariantList &row : rows->rows)
            out << row.value(0).toString();
        return out;
    }

    static void insert(sql::Connection &c, const QString &tableName, const QString &value)
    {
        ASSERT_TRUE(
            c.execute(u"insert into "_s + tableName + u" (字段1) values (?)"_s, { value }).ok());
    }
};

// A table created and filled inside a transaction is gone after a rollback
// and there after a commit, on every backend.
TEST_P(TransactionTest, TableDefinitionsTakePart)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    {
        sql::Result<sql::Transaction> work = sql::Transaction::begin(c);
        ASSERT_TRUE(work.ok()) << work.error().message.toStdString();
        ASSERT_TRUE(c.execute(c.dialect().createTable(table(u"table7"_s))).ok());
        insert(c, u"table7"_s, u"a"_s);
        ASSERT_TRUE(work->rollback().ok());
        EXPECT_FALSE(work->isActive());
    }
    EXPECT_FALSE(exists(c, u"table7"_s));
    EXPECT_EQ(c.transactionDepth(), 0);

    {
        sql::Result<sql::Transaction> work = sql::Transaction::begin(c);
        ASSERT_TRUE(work.ok());
        ASSERT_TRUE(c.execute(c.dialect().createTable(table(u"table7"_s))).ok());
        insert(c, u"table7"_s, u"a"_s);
        ASSERT_TRUE(work->commit().ok());
    }
    EXPECT_TRUE(exists(c, u"table7"_s));
    EXPECT_EQ(values(c, u"table7"_s), QStringList { u"a"_s });

    // A column change and a delete undone together: rows and type as before.
    {
        sql::Result<sql::Transaction> work = sql::Transaction::begin(c);
        ASSERT_TRUE(work.ok());
        ASSERT_TRUE(c.execute(c.dialect().deleteRows(u"table7"_s)).ok());
        ASSERT_TRUE(c.changeColumnToFloat(u"table7"_s, u"字段2"_s).ok());
        EXPECT_EQ(c.columns(u"table7"_s)->at(2).kind, sql::ColumnInfo::Kind::Real);
        // the destructor rolls back
    }
    EXPECT_EQ(values(c, u"table7"_s), QStringList { u"a"_s });
    EXPECT_EQ(c.columns(u"table7"_s)->at(2).kind, sql::ColumnInfo::Kind::Text);
}

// A transaction inside another is a savepoint: its rollback undoes only its
// own work; the outer rollback undoes what the inner one committed.
TEST_P(TransactionTest, NestedTransactionsAreSavepoints)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    ASSERT_TRUE(c.execute(c.dialect().createTable(table(u"t"_s))).ok());

    {
        sql::Result<sql::Transaction> outer = sql::Transaction::begin(c);
        ASSERT_TRUE(outer.ok());
        insert(c, u"t"_s, u"outer"_s);
        {
            sql::Result<sql::Transaction> inner = sql::Transaction::begin(c);
            ASSERT_TRUE(inner.ok()) << inner.error().message.toStdString();
            EXPECT_EQ(c.transactionDepth(), 2);
            insert(c, u"t"_s, u"inner-undone"_s);
            // The outer one cannot end while the inner one is open.
            EXPECT_FALSE(outer->commit().ok());
            EXPECT_TRUE(outer->isActive());
            ASSERT_TRUE(inner->rollback().ok());
        }
        {
            sql::Result<sql::Transaction> inner = sql::Transaction::begin(c);
            ASSERT_TRUE(inner.ok());
            insert(c, u"t"_s, u"inner-kept"_s);
            ASSERT_TRUE(inner->commit().ok());
        }
        ASSERT_TRUE(outer->commit().ok());
    }
    EXPECT_EQ(values(c, u"t"_s), (QStringList { u"outer"_s, u"inner-kept"_s }));

    {
        sql::Result<sql::Transaction> outer = sql::Transaction::begin(c);
        ASSERT_TRUE(outer.ok());
        insert(c, u"t"_s, u"gone"_s);
        sql::Result<sql::Transaction> inner = sql::Transaction::begin(c);
        ASSERT_TRUE(inner.ok());
        insert(c, u"t"_s, u"gone too"_s);
        ASSERT_TRUE(inner->commit().ok());
        ASSERT_TRUE(outer->rollback().ok());
    }
    EXPECT_EQ(values(c, u"t"_s), (QStringList { u"outer"_s, u"inner-kept"_s }));
    EXPECT_EQ(c.transactionDepth(), 0);
}

// A statement that fails inside a savepoint does not spoil the outer
// transaction once the savepoint is rolled back (PostgreSQL refuses every
// later statement of a transaction with an unhandled failure).
TEST_P(TransactionTest, FailureInsideASavepointIsContained)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    ASSERT_TRUE(c.execute(c.dialect().createTable(table(u"t"_s))).ok());
    sql::Result<sql::Transaction> outer = sql::Transaction::begin(c);
    ASSERT_TRUE(outer.ok());
    insert(c, u"t"_s, u"kept"_s);
    {
        sql::Result<sql::Transaction> inner = sql::Transaction::begin(c);
        ASSERT_TRUE(inner.ok());
        EXPECT_FALSE(c.execute(u"insert into 没有这个表 (a) values (1)"_s).ok());
    }
    insert(c, u"t"_s, u"after"_s);
    ASSERT_TRUE(outer->commit().ok());
    EXPECT_EQ(values(c, u"t"_s), (QStringList { u"kept"_s, u"after"_s }));

    // The connection's own steps refuse to end what was never begun.
    EXPECT_FALSE(c.commitTransaction().ok());
    EXPECT_FALSE(c.rollbackTransaction().ok());
    EXPECT_FALSE(outer->commit().ok());
}

INSTANTIATE_TEST_SUITE_P(Backends, TransactionTest,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

TEST(TransactionStatements, SqlServerUsesExplicitTransactionsAndSaveTransaction)
{
    const sql::Dialect &mssql = sql::Dialect::forBackend(sql::Backend::Mssql);
    EXPECT_EQ(mssql.beginTransaction(), u"BEGIN TRANSACTION"_s);
    EXPECT_EQ(mssql.savepoint(u"tb_savepoint_2"_s), u"SAVE TRANSACTION tb_savepoint_2"_s);
    EXPECT_EQ(
        mssql.rollbackToSavepoint(u"tb_savepoint_2"_s), u"ROLLBACK TRANSACTION tb_savepoint_2"_s);
    EXPECT_TRUE(mssql.releaseSavepoint(u"tb_savepoint_2"_s).isEmpty());
    const sql::Dialect &postgres = sql::Dialect::forBackend(sql::Backend::Postgresql);
    EXPECT_EQ(postgres.rollbackToSavepoint(u"tb_savepoint_2"_s),
        u"ROLLBACK TO SAVEPOINT tb_savepoint_2"_s);
}

} // namespace
