#include "platform/sql/Dialect.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const sql::Dialect &mssql()
{
    return sql::Dialect::forBackend(sql::Backend::Mssql);
}

struct Golden
{
    const char *name;
    QString produced;
    QString expected;
};

// The SQL Server texts are the program's historical statements, character
// for character (including their double blanks).
TEST(MssqlDialect, ProducesTheHistoricalStatementTexts)
{
    sql::TableDefinition reportcode { u"reportcode"_s,
        { sql::ColumnDefinition::identityKey(), sql::ColumnDefinition::integer(u"表数"_s),
            sql::ColumnDefinition::text(u"数据"_s, 500) } };
    sql::ColumnDefinition userName = sql::ColumnDefinition::text(u"用户名"_s, 50, true);
    userName.unique = true;
    sql::ColumnDefinition zoom = sql::ColumnDefinition::integer(u"excel显示比例"_s, true);
    zoom.type = sql::ColumnType::Integer;

    const Golden cases[] = {
        { "newest rows", mssql().selectNewest(u"*"_s, u"loginlist"_s, 100),
            u"select top 100 * from loginlist order by 序号 desc"_s },
        { "newest rows with condition",
            mssql().selectNewest(u"序号,字段1"_s, u"table3"_s, 20, u"审核状态='已审核'"_s),
            u"select top 20 序号,字段1 from table3 where 审核状态='已审核' order by 序号 desc"_s },
        { "delete without FROM",
            mssql().deleteRows(u"table1"_s, u"审核状态 is null or 审核状态='' "_s),
            u"delete  table1 where  审核状态 is null or 审核状态='' "_s },
        { "delete every row", mssql().deleteRows(u"table2"_s), u"delete From  table2"_s },
        { "rename column", mssql().renameColumn(u"table1"_s, u"字段1"_s, u"姓名"_s),
            u"sp_rename  'table1.字段1','姓名','COLUMN'"_s },
        { "column names", mssql().columnNamesQuery(u"table7"_s),
            u"Select name From SysColumns Where id = Object_Id('table7')  order by colorder asc"_s },
        { "column to float", mssql().columnToFloat(u"table4"_s, u"金额"_s),
            u"ALTER TABLE table4 ALTER COLUMN 金额 float"_s },
        { "drop table", mssql().dropTable(u"loginlist"_s), u"Drop Table loginlist"_s },
        { "create table", mssql().createTable(reportcode),
            u"CREATE TABLE reportcode(序号 int identity not null primary key,表数 int,数据 nvarchar(500))"_s },
        { "unique not null column", mssql().columnDefinition(userName),
            u"用户名 nvarchar(50) unique not null"_s },
        { "Integer column", mssql().columnDefinition(zoom), u"excel显示比例 Integer not null"_s },
        { "contains", mssql().containsCondition(u"用户名"_s, u"te"_s), u"用户名 like '%te%'"_s },
        { "equals", mssql().equalsCondition(u"字段1"_s, u"x"_s), u"字段1 = 'x'"_s },
    };
    for (const Golden &c : cases)
        EXPECT_EQ(c.produced, c.expected) << c.name;
    EXPECT_EQ(mssql().maintenanceDatabase().value_or(QString()), u"master"_s);
}

// Names that are not plain identifiers are quoted by each backend's rules
// instead of breaking the statement; quotes inside literals are doubled.
TEST(Dialect, QuotesAwkwardNamesAndDoublesQuotesInLiterals)
{
    const auto &sqlite = sql::Dialect::forBackend(sql::Backend::Sqlite);
    const auto &postgres = sql::Dialect::forBackend(sql::Backend::Postgresql);
    EXPECT_EQ(mssql().columnToFloat(u"table4"_s, u"单 价"_s),
        u"ALTER TABLE table4 ALTER COLUMN [单 价] float"_s);
    EXPECT_EQ(mssql().identifier(u"a]b"_s), u"[a]]b]"_s);
    EXPECT_EQ(sqlite.identifier(u"x\"y"_s), u"\"x\"\"y\""_s);
    EXPECT_EQ(postgres.identifier(u"1列"_s), u"\"1列\""_s);
    EXPECT_EQ(postgres.identifier(u"字段12"_s), u"字段12"_s);
    EXPECT_EQ(mssql().renameColumn(u"table1"_s, u"字段1"_s, u"O'Brien"_s),
        u"sp_rename  'table1.字段1','O''Brien','COLUMN'"_s);
    EXPECT_EQ(mssql().columnNamesQuery(u"t'x"_s),
        u"Select name From SysColumns Where id = Object_Id('t''x')  order by colorder asc"_s);
}

} // namespace
