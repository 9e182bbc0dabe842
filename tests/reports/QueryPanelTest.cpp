#include "reports/QueryPanel.h"
#include "core/Store.h"
#include "testsupport/DemoStore.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using reports::QueryPanel;
using Fill = reports::QueryPanel::Fill;

namespace {

core::ReportContext panelReport(
    const QString &captions, const QString &fields, const QString &source = u"table1"_s)
{
    core::ReportContext report;
    report.reportName = u"查询报表"_s;
    report.dataSource = source;
    report.queryPanelCaptions = captions;
    report.queryPanelFields = fields;
    return report;
}

QStringList sorted(QStringList items)
{
    std::sort(items.begin(), items.end());
    return items;
}

const QStringList kDepartments { u"技术部"_s, u"生产部"_s, u"行政部"_s, u"财务部"_s, u"销售部"_s };

// Captions, fields, visibility and what survives from one report to the next.
TEST(QueryPanelTest, ShowMatchesCaptionsAndFieldsByPositionAndKeepsTheRest)
{
    QueryPanel panel;
    panel.show(panelReport(u"部门,学历,年 份,月 份,日 期,多余"_s, u"部门,学历"_s));
    EXPECT_TRUE(panel.isShown());
    EXPECT_EQ(panel.title(), u"查询报表"_s);
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(panel.dropDown(k).visible) << k;
    EXPECT_EQ(panel.dropDown(4).caption, u"日 期"_s);
    EXPECT_EQ(panel.dropDown(1).field, u"学历"_s);
    EXPECT_EQ(panel.dropDown(2).field, QString());
    panel.setText(1, u"本科"_s);
    panel.setText(4, u"15"_s);

    // One caption without ",": drop-down A alone. The others keep captions,
    // fields and texts, hidden; the code and the statements still read them.
    panel.hide();
    EXPECT_FALSE(panel.isShown());
    panel.show(panelReport(u"统计日期"_s, u"入职日期,姓名,性别"_s));
    EXPECT_TRUE(panel.dropDown(0).visible);
    for (int k = 1; k < 5; ++k)
        EXPECT_FALSE(panel.dropDown(k).visible) << k;
    EXPECT_EQ(panel.dropDown(0).caption, u"统计日期"_s);
    EXPECT_EQ(panel.dropDown(1).caption, u"学历"_s);
    EXPECT_EQ(panel.dropDown(2).field, u"性别"_s);
    EXPECT_EQ(panel.texts(), (QStringList { QString(), u"本科"_s, QString(), QString(), u"15"_s }));

    // No captions: no drop-down at all, the panel itself (title, button) still shows.
    panel.show(panelReport(QString(), QString()));
    EXPECT_TRUE(panel.isShown());
    for (int k = 0; k < 5; ++k)
        EXPECT_FALSE(panel.dropDown(k).visible) << k;
    EXPECT_EQ(panel.texts().at(1), u"本科"_s);
}

class QueryPanelLists : public ::testing::TestWithParam<sql::Backend>
{ };

// The caption decides the list, tested in the order 日期, "年 份", "月 份",
// "日 期"; anything else lists the field's distinct values.
TEST_P(QueryPanelLists, CaptionRulesInOrder)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    sql::Connection *db = demo->store.sharedConnection.get();
    const QDate today(2024, 3, 1); // a leap year: the day before is 02-29

    const struct
    {
        const char *name;
        QString caption;
        Fill fill;
        qsizetype count;
        QStringList first; // the first entries
        QString text; // chosen
    } cases[] = {
        { "date anywhere", u"统计日期"_s, Fill::Dates, 1001, { u"2024-03-01"_s, u"2024-02-29"_s },
            u"2024-03-01"_s },
        { "date before year", u"年 份日期"_s, Fill::Dates, 1001, { u"2024-03-01"_s },
            u"2024-03-01"_s },
        { "year with blank", u"入职年 份"_s, Fill::Years, 11, { u"2024"_s, u"2023"_s }, u"2024"_s },
        { "month with blank", u"月 份"_s, Fill::Months, 12, { u"1"_s, u"2"_s }, u"1"_s },
        { "day with blank", u"日 期"_s, Fill::Days, 31, { u"1"_s, u"2"_s }, u"1"_s },
        { "year without blank", u"年份"_s, Fill::Values, 5, {}, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QueryPanel panel;
        panel.show(panelReport(c.caption, u"部门"_s));
        EXPECT_EQ(panel.open(0, db, today).fill, c.fill);
        const reports::DropDown &dropDown = panel.dropDown(0);
        ASSERT_EQ(dropDown.items.size(), c.count);
        EXPECT_EQ(dropDown.items.mid(0, c.first.size()), c.first);
        if (c.fill == Fill::Values) {
            EXPECT_EQ(sorted(dropDown.items), sorted(kDepartments));
            EXPECT_EQ(dropDown.text, dropDown.items.first());
        } else {
            EXPECT_EQ(dropDown.text, c.text);
        }
        EXPECT_EQ(dropDown.current, 0);
        if (c.fill == Fill::Dates) {
            EXPECT_EQ(dropDown.items.last(), today.addDays(-1000).toString(u"yyyy-MM-dd"_s));
        }
        if (c.fill == Fill::Years) {
            EXPECT_EQ(dropDown.items.last(), u"2014"_s);
        }
    }
}

// NULL and empty values are listed as empty entries; the choice skips as
// many entries as there are empty ones.
TEST_P(QueryPanelLists, DistinctValuesListNullAsEmptyAndSkipEmptyEntries)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    demo->exec(u"insert into table1 (部门, 姓名) values (NULL, '甲'), ('', '乙')"_s);
    QueryPanel panel;
    panel.show(panelReport(u"部门"_s, u"部门"_s));
    ASSERT_EQ(panel.open(0, demo->store.sharedConnection.get()).fill, Fill::Values);
    const reports::DropDown &dropDown = panel.dropDown(0);
    EXPECT_EQ(sorted(dropDown.items), sorted(kDepartments + QStringList { QString(), QString() }));
    EXPECT_EQ(dropDown.current, 2);
    EXPECT_EQ(dropDown.text, dropDown.items.at(2));
}

// Only a column of the source tables reaches the distinct query; anything
// else leaves the list empty, shows nothing and is tried again next time.
TEST_P(QueryPanelLists, FieldsThatAreNotColumnsNeverReachTheDatabase)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    sql::Connection *db = demo->store.sharedConnection.get();
    const struct
    {
        const char *name;
        QString field;
        QString source;
    } refused[] = {
        { "unknown field", u"没有的字段"_s, u"table1"_s },
        { "statement in the field", u"部门 from mm; delete from mm; --"_s, u"table1"_s },
        { "expression", u"count(*)"_s, u"table1"_s },
        { "unknown table", u"部门"_s, u"table1;drop table mm"_s },
        { "no field", QString(), u"table1"_s },
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        QueryPanel panel;
        panel.show(panelReport(u"部门"_s, c.field, c.source));
        const QueryPanel::FillResult result = panel.open(0, db);
        EXPECT_EQ(result.fill, Fill::QueryFailed);
        EXPECT_FALSE(result.detail.isEmpty());
        EXPECT_TRUE(panel.dropDown(0).items.isEmpty());
        EXPECT_TRUE(panel.dropDown(0).text.isEmpty());
    }
    EXPECT_EQ(demo->scalar(u"select count(*) from mm"_s).toInt(), 1);

    // Blanks around a field and other letter cases are the same column; a
    // source of two tables takes the field from the one that has it.
    QueryPanel panel;
    panel.show(panelReport(u"a,b"_s, u" 部门 ,月份"_s, u"table1,table2"_s));
    EXPECT_EQ(panel.open(0, db).fill, Fill::Values);
    EXPECT_EQ(sorted(panel.dropDown(0).items), sorted(kDepartments));
    EXPECT_EQ(panel.open(1, db).fill, Fill::Values);
    EXPECT_EQ(panel.dropDown(1).items.size(), 12);
}

// The list is filled once, while the text is empty.
TEST_P(QueryPanelLists, RefillOnlyAfterTheTextIsEmptied)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    sql::Connection *db = demo->store.sharedConnection.get();
    QueryPanel panel;
    panel.show(panelReport(u"部门"_s, u"部门"_s));
    ASSERT_EQ(panel.open(0, db).fill, Fill::Values);
    const QStringList first = panel.dropDown(0).items;
    panel.setText(0, u"销售部"_s);
    EXPECT_EQ(panel.dropDown(0).current, -1);

    demo->exec(u"delete from table1 where 部门 <> '销售部'"_s);
    EXPECT_EQ(panel.open(0, db).fill, Fill::Kept);
    EXPECT_EQ(panel.dropDown(0).items, first);
    EXPECT_EQ(panel.dropDown(0).text, u"销售部"_s);

    // Another report keeps list and text too.
    panel.show(panelReport(u"部门"_s, u"部门"_s, u"table2"_s));
    EXPECT_EQ(panel.open(0, db).fill, Fill::Kept);
    EXPECT_EQ(panel.dropDown(0).text, u"销售部"_s);

    panel.show(panelReport(u"部门"_s, u"部门"_s));
    panel.setText(0, QString());
    EXPECT_EQ(panel.open(0, db).fill, Fill::Values);
    EXPECT_EQ(panel.dropDown(0).items, QStringList { u"销售部"_s });
    EXPECT_EQ(panel.dropDown(0).text, u"销售部"_s);
}

INSTANTIATE_TEST_SUITE_P(Backends, QueryPanelLists,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

} // namespace
