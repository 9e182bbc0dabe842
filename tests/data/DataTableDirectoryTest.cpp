#include "data/DataTableDirectory.h"
#include "core/SystemText.h"
#include "data/CleanupCodeEditing.h"
#include "data/DataMessages.h"
#include "testsupport/DemoStore.h"
#include "testsupport/RecordingPrompter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using data::CleanupCodeEditing;
using data::DataTableDirectory;
using Kind = testsupport::RecordingPrompter::Kind;

namespace {

class DataTableDirectoryTest : public ::testing::TestWithParam<sql::Backend>
{
protected:
    // The declared type of a column as the backend's catalogue gives it.
    static QString columnType(
        testsupport::DemoStore &demo, const QString &table, const QString &column)
    {
        if (GetParam() == sql::Backend::Postgresql)
            return demo
                .scalar(u"select data_type from information_schema.columns where "
                        u"table_schema = current_schema() and table_name = ? and column_name = ?"_s,
                    { table, column })
                .toString();
        return demo
            .scalar(u"select type from pragma_table_info(?) where name = ?"_s, { table, column })
            .toString();
    }

    static QString realType()
    {
        return GetParam() == sql::Backend::Postgresql ? u"double precision"_s : u"REAL"_s;
    }

    testsupport::RecordingPrompter prompter;
};

TEST_P(DataTableDirectoryTest, AddingCreatesTheRowAndTheTable)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    DataTableDirectory directory(demo->store, prompter);
    const qint64 highest = demo->scalar(u"select max(序号) from datatable"_s).toLongLong();
    const QString table = u"table%1"_s.arg(highest + 1);
    demo->exec(u"drop table "_s + table);

    const auto n = directory.addDataTable();
    ASSERT_TRUE(n) << prompter.last().text.toStdString();
    EXPECT_EQ(*n, highest + 1);
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::DataTableAdded));
    EXPECT_EQ(
        demo->scalar(u"select 数据表在目录中名称 from datatable where 数据表文件名=?"_s, { table })
            .toString(),
        u"新数据表%1"_s.arg(highest + 1));
    EXPECT_EQ(demo->scalar(u"select 查询字段 from datatable where 数据表文件名=?"_s, { table })
                  .toString(),
        u"序号"_s);
    EXPECT_EQ(demo->scalar(u"select 上传excel名 from datatable where 数据表文件名=?"_s, { table })
                  .toString(),
        u"数据录入.xls"_s);
    const QStringList columns = demo->check().columnNames(table).value();
    ASSERT_EQ(columns.size(), 55);
    EXPECT_EQ(columns.first(), u"序号"_s);
    EXPECT_EQ(columns.at(50), u"字段50"_s);
    EXPECT_EQ(columns.last(), u"审核时间"_s);
    EXPECT_TRUE(demo->store.tableList.contains(u","_s + table + u","_s));

    // The next n is named by another row already: it is skipped.
    demo->exec(u"update datatable set 数据表文件名=? where 序号=1"_s, { u"table%1"_s.arg(*n + 1) });
    EXPECT_EQ(directory.addDataTable().value_or(-1), *n + 2);

    // An empty directory starts with table0, created in the user layout.
    demo->exec(u"delete from datatable"_s);
    EXPECT_EQ(directory.addDataTable().value_or(-1), 0);
    EXPECT_EQ(demo->check().columnNames(u"table0"_s)->size(), 55);
    EXPECT_EQ(
        demo->scalar(u"select 数据表在目录中名称 from datatable"_s).toString(), u"新数据表0"_s);
}

// "c, e" names the second and fourth data columns: they become floating
// point, the rows go, everything else stays.
TEST_P(DataTableDirectoryTest, NumberColumnsBecomeFloatingPoint)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    DataTableDirectory directory(demo->store, prompter);
    const QString name
        = demo->scalar(u"select 数据表在目录中名称 from datatable where 序号=1"_s).toString();
    const QString table
        = demo->scalar(u"select 数据表文件名 from datatable where 序号=1"_s).toString();
    demo->exec(
        u"update datatable set 设置数值格式的列=' c, e', 设置日期格式的列=NULL where 序号=1"_s);
    ASSERT_GT(demo->scalar(u"select count(*) from "_s + table).toInt(), 0);
    const QStringList columns = demo->check().columnNames(table).value();
    const QString before3 = columnType(*demo, table, columns.at(3));

    prompter.queueAnswers({ true, true });
    ASSERT_TRUE(directory.changeFieldTypes(name));
    ASSERT_GE(prompter.messages().size(), 3);
    EXPECT_EQ(prompter.messages().at(0).text, data::fieldTypeFirstQuestion());
    EXPECT_EQ(prompter.messages().at(0).title, u"信息提示"_s);
    EXPECT_EQ(prompter.messages().at(1).text, data::fieldTypeSecondQuestion());
    EXPECT_EQ(prompter.last().kind, Kind::Plain);
    EXPECT_EQ(prompter.last().text, u"字段类型修改完成！"_s);

    EXPECT_EQ(demo->scalar(u"select count(*) from "_s + table).toInt(), 0);
    EXPECT_EQ(columnType(*demo, table, columns.at(2)), realType());
    EXPECT_EQ(columnType(*demo, table, columns.at(4)), realType());
    EXPECT_EQ(columnType(*demo, table, columns.at(3)), before3);
    EXPECT_EQ(demo->check().columnNames(table).value(), columns);
}

TEST_P(DataTableDirectoryTest, FailingChangeLeavesTheTableAsItWas)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    DataTableDirectory directory(demo->store, prompter);
    const QString table
        = demo->scalar(u"select 数据表文件名 from datatable where 序号=1"_s).toString();
    const QStringList columns = demo->check().columnNames(table).value();
    const int rows = demo->scalar(u"select count(*) from "_s + table).toInt();
    ASSERT_GT(rows, 0);
    demo->exec(u"update datatable set 设置数值格式的列='C' where 序号=1"_s);
    // A view on the column: neither backend can change the column under it.
    demo->exec(u"create view 依赖视图 as select "_s + columns.at(2) + u" from "_s + table);
    const QString typeBefore = columnType(*demo, table, columns.at(2));

    prompter.queueAnswers({ true, true });
    EXPECT_FALSE(directory.changeFieldTypes(DataTableDirectory::allTables()));
    EXPECT_EQ(prompter.last().kind, Kind::Error);
    EXPECT_TRUE(prompter.last().text.startsWith(data::fieldTypeFailedText(table, columns.at(2))))
        << prompter.last().text.toStdString();
    EXPECT_EQ(demo->scalar(u"select count(*) from "_s + table).toInt(), rows);
    EXPECT_EQ(columnType(*demo, table, columns.at(2)), typeBefore);
}

// Only user tables are emptied: a row pointing at a system table stops the
// run before anything happens to it.
TEST_P(DataTableDirectoryTest, OnlyUserTablesAreChanged)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    DataTableDirectory directory(demo->store, prompter);
    const int users = demo->scalar(u"select count(*) from mm"_s).toInt();
    demo->exec(u"update datatable set 数据表文件名='mm', 设置数值格式的列='B' where 序号=1"_s);
    prompter.queueAnswers({ true, true });
    EXPECT_FALSE(directory.changeFieldTypes(DataTableDirectory::allTables()));
    EXPECT_EQ(prompter.last().text, data::notAUserTableText(u"mm"_s));
    EXPECT_EQ(demo->scalar(u"select count(*) from mm"_s).toInt(), users);

    // No to either question, or an empty Combo1: nothing changes.
    demo->exec(u"update datatable set 数据表文件名='table1' where 序号=1"_s);
    const int rows = demo->scalar(u"select count(*) from table1"_s).toInt();
    prompter.clear();
    prompter.queueAnswers({ true, false });
    EXPECT_FALSE(directory.changeFieldTypes(DataTableDirectory::allTables()));
    EXPECT_EQ(prompter.messages().size(), 2);
    prompter.queueAnswers({ true, true });
    EXPECT_TRUE(directory.changeFieldTypes(QString()));
    EXPECT_EQ(prompter.last().text, u"字段类型修改完成！"_s);
    EXPECT_EQ(demo->scalar(u"select count(*) from table1"_s).toInt(), rows);
}

TEST_P(DataTableDirectoryTest, ComboListsEveryDirectoryName)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    demo->exec(u"update datatable set 显示='' where 序号=2"_s);
    const auto entries = DataTableDirectory(demo->store, prompter).comboEntries();
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->first(), u"所有表"_s);
    EXPECT_EQ(entries->size(), demo->scalar(u"select count(*) from datatable"_s).toInt() + 1);
}

// Both scripts round-trip with apostrophes by 序号; two rows of one name
// keep their own.
TEST_P(DataTableDirectoryTest, CleanupScriptsRoundTripByNumber)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    demo->exec(u"update datatable set 数据表在目录中名称='同名' where 序号 in (1, 2)"_s);
    CleanupCodeEditing editing(demo->store, prompter);
    const auto tables = editing.tables();
    ASSERT_TRUE(tables);
    ASSERT_GE(tables->size(), 2);
    EXPECT_EQ(tables->at(0).name, u"同名"_s);
    EXPECT_EQ(tables->at(1).name, u"同名"_s);

    ASSERT_EQ(editing.save(1, { u"  a = 'x'  "_s, u"' only a comment"_s }),
        CleanupCodeEditing::SaveOutcome::Saved);
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::CleanupCodeSaved));
    ASSERT_EQ(editing.save(2, { u"b = 2"_s, u""_s }), CleanupCodeEditing::SaveOutcome::Saved);
    EXPECT_EQ(demo->scalar(u"select 上传时整理数据代码 from datatable where 序号=1"_s).toString(),
        u"a = ///x///"_s);
    const auto first = editing.load(1);
    const auto second = editing.load(2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->upload, u"a = 'x'"_s);
    EXPECT_EQ(first->manual, u"' only a comment"_s);
    EXPECT_EQ(second->upload, u"b = 2"_s);

    EXPECT_EQ(
        editing.save(1, { QString(4000, u'a'), {} }), CleanupCodeEditing::SaveOutcome::TooLong);
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::TextTooLong));
    EXPECT_EQ(editing.save(1, { QString(3999, u'a'), {} }), CleanupCodeEditing::SaveOutcome::Saved);
    EXPECT_EQ(
        editing.save(1, { QString(2000, u'\''), {} }), CleanupCodeEditing::SaveOutcome::TooLong);
    EXPECT_EQ(prompter.last().text, data::storedCodeTooLongText());

    EXPECT_EQ(CleanupCodeEditing::counterText(u"table1"_s, false, u"abc"_s),
        u"table1日常手工整理数据代码字符数：3/最大字符数4000"_s);
}

INSTANTIATE_TEST_SUITE_P(Backends, DataTableDirectoryTest,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

TEST(DataTableDirectoryLetters, GridColumnLetters)
{
    EXPECT_EQ(DataTableDirectory::columnLetter(1), u"A"_s);
    EXPECT_EQ(DataTableDirectory::columnLetter(26), u"Z"_s);
    EXPECT_EQ(DataTableDirectory::columnLetter(27), u"AA"_s);
    EXPECT_EQ(DataTableDirectory::columnLetter(51), u"AY"_s);
}

} // namespace
