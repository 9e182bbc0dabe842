#include "core/SchemaCreator.h"
#include "core/OverrideSheets.h"
#include "core/PasswordHash.h"
#include "core/SchemaTables.h"
#include "core/SystemText.h"
#include "testsupport/RecordingPrompter.h"
#include "testsupport/TestDatabase.h"

#include <QMap>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using core::SchemaCreator;
using core::SchemaOutcome;

namespace {

// Override cells given by the test; `unreadable` stands for a missing or
// damaged workbook.
class SheetCells : public core::OverrideSheets
{
public:
    QMap<QPair<int, int>, QString> cells;
    bool unreadable = false;

    QString cellC(int sheet, int row) const override
    {
        if (unreadable)
            throw std::runtime_error("workbook cannot be read");
        return cells.value({ sheet, row });
    }
};

using Row = QMap<QString, QVariant>;

// Every row of a table ordered by 序号, as column → text (NULL → "<null>").
QList<QMap<QString, QString>> rowsOf(sql::Connection &c, const QString &table)
{
    QList<QMap<QString, QString>> out;
    auto rows = c.query(u"select * from "_s + table + u" order by 序号"_s);
    EXPECT_TRUE(rows.ok()) << rows.error().message.toStdString();
    if (!rows.ok())
        return out;
    for (const QVariantList &row : rows->rows) {
        QMap<QString, QString> values;
        for (int i = 0; i < rows->columns.size(); ++i)
            values.insert(
                rows->columns.at(i), row.at(i).isNull() ? u"<null>"_s : row.at(i).toString());
        out << values;
    }
    return out;
}

int countOf(sql::Connection &c, const QString &table)
{
    return c.scalar(u"select count(*) from "_s + table).value().toInt();
}

QString tableList(sql::Connection &c)
{
    return SchemaCreator::tableListFrom(c.baseTables().value());
}

class SchemaCreatorTest : public ::testing::TestWithParam<sql::Backend>
{ };

TEST_P(SchemaCreatorTest, EmptyDatabaseGetsEveryTableAndExactlyTheSeedRows)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    const auto result = SchemaCreator::createMissing(c, u","_s, core::NoOverrideSheets());
    ASSERT_EQ(result.outcome, SchemaOutcome::Created) << result.error.message.toStdString();
    EXPECT_EQ(result.createdTables.size(), 58);

    QStringList expected = core::SchemaTables::reservedNames();
    expected.sort();
    QStringList tables = c.baseTables().value();
    tables.sort();
    EXPECT_EQ(tables, expected);

    const auto logininfo = rowsOf(c, u"logininfo"_s);
    ASSERT_EQ(logininfo.size(), 1);
    EXPECT_EQ(logininfo[0],
        (QMap<QString, QString> { { u"序号"_s, u"1"_s }, { u"软件名称"_s, u""_s },
            { u"登录页标题"_s, u""_s }, { u"无权限提示"_s, u""_s }, { u"备注"_s, u""_s },
            { u"版本"_s, u"a1904013520"_s } }));

    const auto jiqima = rowsOf(c, u"jiqima"_s);
    ASSERT_EQ(jiqima.size(), 1);
    EXPECT_EQ(jiqima[0],
        (QMap<QString, QString> { { u"序号"_s, u"1"_s }, { u"电脑名称"_s, u"全部"_s },
            { u"机器码"_s, u"全部"_s }, { u"备注"_s, u""_s } }));

    auto mm = rowsOf(c, u"mm"_s);
    ASSERT_EQ(mm.size(), 1);
    EXPECT_TRUE(core::PasswordHash::verify(mm[0].take(u"密码"_s), u"3917"_s));
    QMap<QString, QString> user { { u"序号"_s, u"1"_s }, { u"部门"_s, u"管理部"_s },
        { u"姓名"_s, u"演示员"_s }, { u"用户名"_s, u"test"_s }, { u"excel显示比例"_s, u"100"_s },
        { u"wps下载数据最大行数"_s, u"50"_s }, { u"备注"_s, u" "_s } };
    for (const QString &right : { u"修改密码"_s, u"用户管理"_s, u"数据库设置"_s, u"目录设置"_s,
             u"机器码管理"_s, u"软件信息设置"_s })
        user.insert(right, u"是"_s);
    for (const QString &range :
        { u"查看报表范围"_s, u"查看报表数据范围"_s, u"上传数据范围"_s, u"修改数据范围"_s,
            u"审核数据范围"_s, u"结账数据范围"_s, u"备份数据范围"_s, u"允许登录机器码"_s })
        user.insert(range, u"全部"_s);
    EXPECT_EQ(mm[0], user);

    const auto onemenu = rowsOf(c, u"onemenu"_s);
    ASSERT_EQ(onemenu.size(), 2);
    const QStringList categories { u"人事报表示例"_s, u"财务报表示例"_s };
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(onemenu[i],
            (QMap<QString, QString> { { u"序号"_s, QString::number(i + 1) },
                { u"所属系统"_s, u""_s }, { u"分类名称"_s, categories[i] },
                { u"上级分类序号"_s, u"0"_s }, { u"排序"_s, u"1"_s }, { u"显示"_s, u"显示"_s },
                { u"是否展开菜单"_s, u"是"_s } }));
    }

    const QStringList reports { u"人力资源统计分析可视化大屏"_s, u"量本利分析可视化看板"_s,
        u"杜邦财务分析大屏电子看板"_s };
    const QStringList categoryOf { u"1"_s, u"2"_s, u"2"_s };
    const QStringList dateColumns { u"B"_s, u""_s, u"B"_s };
    const auto twomenu = rowsOf(c, u"twomenu"_s);
    ASSERT_EQ(twomenu.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QMap<QString, QString> report { { u"序号"_s, QString::number(i + 1) },
            { u"隶属一级菜单序号"_s, categoryOf[i] }, { u"报表名称"_s, reports[i] },
            { u"排序"_s, QString::number(i + 1) }, { u"显示"_s, u"显示"_s },
            { u"报表模板名称"_s, u"报表模板/"_s + reports[i] + u".xlt"_s },
            { u"打开excel密码"_s, u""_s }, { u"生成word保存路径"_s, u""_s },
            { u"数据源"_s, u"table%1"_s.arg(i + 1) }, { u"多表数据源相同的字段"_s, u"月份"_s },
            { u"接收数据工作表序号"_s, u"3"_s }, { u"接收数据最大行数"_s, u"100"_s },
            { u"打开工作表序号"_s, u"1"_s }, { u"是否显示excel打开过程"_s, u"是"_s },
            { u"启用代码生成报表界面"_s, u""_s }, { u"代码生成报表查询字段"_s, u""_s },
            { u"代码生成报表查询字段显示名称"_s, u""_s }, { u"代码生成打开工作表序号"_s, u"2"_s } };
        for (int page = 1; page <= 5; ++page)
            report.insert(u"代码内容%1"_s.arg(page), u""_s);
        for (int n = 1; n <= 4; ++n) {
            report.insert(u"sql%1"_s.arg(n), u""_s);
            report.insert(u"sql%1表号行号列号"_s.arg(n), u"1,2,1"_s);
            report.insert(u"sql%1设置日期格式的列"_s.arg(n), u""_s);
        }
        EXPECT_EQ(twomenu[i], report) << i;
    }

    const auto datatable = rowsOf(c, u"datatable"_s);
    ASSERT_EQ(datatable.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(datatable[i],
            (QMap<QString, QString> { { u"序号"_s, QString::number(i + 1) },
                { u"隶属一级菜单序号"_s, categoryOf[i] }, { u"数据表在目录中名称"_s, reports[i] },
                { u"数据表文件名"_s, u"table%1"_s.arg(i + 1) }, { u"查看部分字段"_s, u""_s },
                { u"排序"_s, QString::number(i + 1) }, { u"显示"_s, u"显示"_s },
                { u"默认打开行数"_s, u"100"_s }, { u"上传excel名"_s, u"数据录入.xls"_s },
                { u"上传工作表序号"_s, QString::number(i + 1) }, { u"上传方式"_s, u"替换"_s },
                { u"一次上传最大行数"_s, u"100"_s }, { u"报表数据是否要审核"_s, u""_s },
                { u"设置日期格式的列"_s, dateColumns[i] }, { u"设置数值格式的列"_s, u""_s },
                { u"禁止上传时修改字段名"_s, u""_s }, { u"查询字段"_s, u"序号"_s },
                { u"上传时整理数据代码"_s, u""_s }, { u"日常手工整理数据代码"_s, u""_s },
                { u"结账状态"_s, u""_s } }))
            << i;
    }

    EXPECT_EQ(countOf(c, u"loginlist"_s), 0);
    EXPECT_EQ(countOf(c, u"reportcode"_s), 0);
    for (int n = 1; n <= 50; ++n)
        EXPECT_EQ(countOf(c, u"table%1"_s.arg(n)), 0);

    // A user table has 序号, 字段1…字段50 and the four audit columns in order.
    const QStringList columns = c.columnNames(u"table50"_s).value();
    ASSERT_EQ(columns.size(), 55);
    EXPECT_EQ(columns.first(), u"序号"_s);
    EXPECT_EQ(columns.at(50), u"字段50"_s);
    EXPECT_EQ(columns.mid(51), core::SchemaTables::auditColumns());
}

TEST_P(SchemaCreatorTest, OnlyTheMissingTableIsCreatedAndItsDirectoryRowReset)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    ASSERT_EQ(SchemaCreator::createMissing(c, u","_s, core::NoOverrideSheets()).outcome,
        SchemaOutcome::Created);
    ASSERT_TRUE(
        c.execute(u"insert into datatable "
                  u"(隶属一级菜单序号,数据表在目录中名称,数据表文件名,显示,上传excel名,"
                  u"上传工作表序号,上传方式,查询字段) "
                  u"values (1,'考勤','table17','显示','数据录入.xls',1,'增加','序号,姓名,天数')"_s)
            .ok());
    ASSERT_TRUE(c.execute(u"Drop Table table17"_s).ok());
    const auto before = rowsOf(c, u"datatable"_s);

    const auto result = SchemaCreator::createMissing(c, tableList(c), core::NoOverrideSheets());
    ASSERT_EQ(result.outcome, SchemaOutcome::Created) << result.error.message.toStdString();
    EXPECT_EQ(result.createdTables, QStringList { u"table17"_s });
    EXPECT_EQ(c.baseTables()->size(), 58);

    auto after = rowsOf(c, u"datatable"_s);
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(after[3].value(u"查询字段"_s), u"序号"_s);
    after[3][u"查询字段"_s] = before[3].value(u"查询字段"_s);
    EXPECT_EQ(after, before); // nothing else changed, no seed rows added
    EXPECT_EQ(countOf(c, u"mm"_s), 1);
    EXPECT_EQ(countOf(c, u"onemenu"_s), 2);
    EXPECT_EQ(countOf(c, u"twomenu"_s), 3);
    EXPECT_EQ(countOf(c, u"logininfo"_s), 1);
    EXPECT_EQ(countOf(c, u"jiqima"_s), 1);
}

TEST_P(SchemaCreatorTest, CompleteDatabaseIsRefusedAndLeftUntouched)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    ASSERT_EQ(SchemaCreator::createMissing(c, u","_s, core::NoOverrideSheets()).outcome,
        SchemaOutcome::Created);
    ASSERT_TRUE(c.execute(u"update mm set 部门 = '改过' where 序号 = 1"_s).ok());
    const auto mmBefore = rowsOf(c, u"mm"_s);

    SheetCells overrides; // would fail if it were read
    overrides.unreadable = true;
    const auto result = SchemaCreator::createMissing(c, tableList(c), overrides);
    EXPECT_EQ(result.outcome, SchemaOutcome::NothingMissing);
    EXPECT_TRUE(result.createdTables.isEmpty());
    EXPECT_EQ(rowsOf(c, u"mm"_s), mmBefore);

    testsupport::RecordingPrompter prompter;
    SchemaCreator::report(result, prompter);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, testsupport::RecordingPrompter::Kind::Information);
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::SchemaNothingMissing));
}

// Sheet 3 with one statement: exactly that statement runs and the built-in
// reports are not inserted; C2 of sheet 2 replaces the CREATE of onemenu.
TEST_P(SchemaCreatorTest, OverrideSheetsReplaceCreateAndSeedRows)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    SheetCells overrides;
    overrides.cells[{ 2, 2 }]
        = u"  CREATE TABLE onemenu(序号 int primary key, 所属系统 varchar(100), 分类名称 "
          u"varchar(100), "
          u"上级分类序号 int not null, 排序 int, 显示 varchar(50), 是否展开菜单 varchar(50), 图标 varchar(20))  "_s;
    overrides.cells[{ 2, 3 }]
        = u"insert into onemenu (序号,分类名称,上级分类序号,显示) values (7,'自定义',0,'显示')"_s;
    overrides.cells[{ 3, 9 }] = u"insert into twomenu "
                                u"(隶属一级菜单序号,报表名称,显示,数据源,多表数据源相同的字段,"
                                u"接收数据工作表序号,接收数据最大行数,打开工作表序号) "
                                u"values (7,'覆盖报表','显示','table1','月份','3',100,1)"_s;
    overrides.cells[{ 3, 10 }] = u"   "_s; // blank cells are skipped
    const auto result = SchemaCreator::createMissing(c, u","_s, overrides);
    ASSERT_EQ(result.outcome, SchemaOutcome::Created) << result.error.message.toStdString();

    EXPECT_TRUE(c.columnNames(u"onemenu"_s)->contains(u"图标"_s));
    const auto onemenu = rowsOf(c, u"onemenu"_s);
    ASSERT_EQ(onemenu.size(), 1);
    EXPECT_EQ(onemenu[0].value(u"分类名称"_s), u"自定义"_s);
    const auto twomenu = rowsOf(c, u"twomenu"_s);
    ASSERT_EQ(twomenu.size(), 1);
    EXPECT_EQ(twomenu[0].value(u"报表名称"_s), u"覆盖报表"_s);
    EXPECT_EQ(countOf(c, u"datatable"_s), 3); // sheet 4 empty: built-in rows
}

// Steps 1 to 4 fail with an error box; from the override workbook on the run
// ends silently. What ran before stays, and the next run creates the rest.
TEST_P(SchemaCreatorTest, FailuresStopTheRunInTheirZone)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();

    // A view named jiqima is no base table, so jiqima counts as missing and
    // its creation fails in step 3.
    ASSERT_TRUE(c.execute(u"create view jiqima as select 1 as x"_s).ok());
    auto result = SchemaCreator::createMissing(c, tableList(c), core::NoOverrideSheets());
    EXPECT_EQ(result.outcome, SchemaOutcome::Failed);
    EXPECT_EQ(result.zone, core::SchemaFailureZone::SystemTables);
    EXPECT_EQ(result.createdTables, (QStringList { u"logininfo"_s, u"loginlist"_s }));
    EXPECT_FALSE(result.error.message.isEmpty());
    testsupport::RecordingPrompter prompter;
    SchemaCreator::report(result, prompter);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, testsupport::RecordingPrompter::Kind::Error);
    EXPECT_TRUE(prompter.last().text.contains(result.error.message));
    ASSERT_TRUE(c.execute(u"drop view jiqima"_s).ok());

    // An invalid CREATE override for twomenu: onemenu and reportcode exist,
    // nothing after them; no message.
    SheetCells overrides;
    overrides.cells[{ 3, 2 }] = u"CREATE TABLE twomenu(这不是 SQL"_s;
    result = SchemaCreator::createMissing(c, tableList(c), overrides);
    EXPECT_EQ(result.outcome, SchemaOutcome::Failed);
    EXPECT_EQ(result.zone, core::SchemaFailureZone::FromOverrides);
    EXPECT_EQ(result.createdTables,
        (QStringList { u"jiqima"_s, u"mm"_s, u"onemenu"_s, u"reportcode"_s }));
    prompter.clear();
    SchemaCreator::report(result, prompter);
    EXPECT_TRUE(prompter.empty());

    // An unreadable workbook fails before anything from step 5 on.
    overrides.unreadable = true;
    result = SchemaCreator::createMissing(c, tableList(c), overrides);
    EXPECT_EQ(result.outcome, SchemaOutcome::Failed);
    EXPECT_EQ(result.zone, core::SchemaFailureZone::FromOverrides);
    EXPECT_TRUE(result.createdTables.isEmpty());

    // Repaired: only the rest is created; the earlier seed rows stay single.
    result = SchemaCreator::createMissing(c, tableList(c), core::NoOverrideSheets());
    ASSERT_EQ(result.outcome, SchemaOutcome::Created) << result.error.message.toStdString();
    EXPECT_EQ(result.createdTables.size(), 52);
    EXPECT_EQ(countOf(c, u"logininfo"_s), 1);
    EXPECT_EQ(countOf(c, u"mm"_s), 1);
    EXPECT_EQ(countOf(c, u"twomenu"_s), 3);
    EXPECT_EQ(c.baseTables()->size(), 58);
}

INSTANTIATE_TEST_SUITE_P(Backends, SchemaCreatorTest,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

// On SQL Server the CREATE statements are the historical texts.
TEST(SchemaTables, SqlServerCreateStatements)
{
    const auto &mssql = sql::Dialect::forBackend(sql::Backend::Mssql);
    EXPECT_EQ(mssql.createTable(core::SchemaTables::table(u"logininfo"_s)),
        u"CREATE TABLE logininfo(序号 int identity not null primary key,软件名称 "
        u"nvarchar(50),登录页标题 nvarchar(200),"
        u"无权限提示 nvarchar(200),备注 nvarchar(200),版本 nvarchar(200))"_s);
    EXPECT_EQ(mssql.createTable(core::SchemaTables::table(u"mm"_s)),
        u"CREATE TABLE mm(序号 int identity not null primary key,部门 nvarchar(50),姓名 "
        u"nvarchar(50),"
        u"用户名 nvarchar(50) unique not null,密码 nvarchar(20) not null,excel显示比例 Integer not "
        u"null,"
        u"修改密码 nvarchar(50),用户管理 nvarchar(50),数据库设置 nvarchar(50),目录设置 "
        u"nvarchar(50),"
        u"查看报表范围 nvarchar(500),查看报表数据范围 nvarchar(500),上传数据范围 nvarchar(500),"
        u"修改数据范围 nvarchar(500),审核数据范围 nvarchar(500),结账数据范围 "
        u"nvarchar(500),备份数据范围 nvarchar(500),"
        u"机器码管理 nvarchar(50),软件信息设置 nvarchar(50),允许登录机器码 "
        u"nvarchar(500),wps下载数据最大行数 int,"
        u"备注 nvarchar(100))"_s);
    EXPECT_TRUE(
        mssql.createTable(core::SchemaTables::table(u"table1"_s))
            .endsWith(
                u"字段50 nvarchar(50),上传人 nvarchar(20),审核状态 nvarchar(20),审核人 nvarchar(50),审核时间 nvarchar(50))"_s));
}

} // namespace
