#include "data/QueryBar.h"
#include "data/DataBrowser.h"
#include "platform/sql/RecordsetModel.h"
#include "testsupport/DemoStore.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using data::QueryBar;
using data::QueryBarInput;
using data::SelectionKind;
using State = data::SelectionResult::State;

namespace {

TEST(QueryBar, BoundsCountOnlyWhenNumeric)
{
    const struct
    {
        QString text;
        QString value;
    } cases[] = { { u"5"_s, u"5"_s }, { u" 20 "_s, u"20"_s }, { u"5.0"_s, u"5"_s },
        { u"2.5"_s, u"2.5"_s }, { u""_s, u""_s }, { u"x"_s, u""_s }, { u"5x"_s, u""_s },
        { u"1e400"_s, u""_s } };
    for (const auto &c : cases)
        EXPECT_EQ(QueryBar::boundValue(c.text), c.value) << c.text.toStdString();
}

// The pieces, in order, on SQLite (where identifiers and operators are plain).
TEST(QueryBar, PiecesFollowTheQueryBar)
{
    TB_OPEN_DEMO_STORE(demo, sql::Backend::Sqlite);
    sql::Connection &connection = *demo->store.sharedConnection;
    const struct
    {
        const char *name;
        QueryBarInput input;
        SelectionKind kind;
        QString audit;
        State state;
        QStringList pieces;
    } cases[] = {
        { "nothing", { u"姓名"_s, u"包含"_s, {}, {}, {} }, SelectionKind::Query, {}, State::Built,
            {} },
        { "contains and bounds", { u" 姓名 "_s, u"包含"_s, u" 王 "_s, u"5"_s, u"9"_s },
            SelectionKind::Query, u"是"_s, State::Built,
            { u"审核状态='已审核'"_s, u"姓名 like '%王%'"_s, u"序号>=5"_s, u"序号<=9"_s } },
        { "equals, non-numeric high bound", { u"工资"_s, u"等于"_s, u"5000"_s, u"x"_s, {} },
            SelectionKind::Query, u"不要"_s, State::Built, { u"工资 = '5000'"_s } },
        { "change never adds the audit piece", { u"姓名"_s, u"包含"_s, {}, u"20"_s, {} },
            SelectionKind::Change, u"是"_s, State::Built, { u"序号>=20"_s } },
        { "no common fields ignores the value",
            { QueryBar::noCommonFields(), u"包含"_s, u"王"_s, u"5"_s, {} }, SelectionKind::Query,
            {}, State::Built, { u"序号>=5"_s } },
        { "quote is doubled", { u"姓名"_s, u"等于"_s, u"x' or '1'='1"_s, {}, {} },
            SelectionKind::Query, {}, State::Built, { u"姓名 = 'x'' or ''1''=''1'"_s } },
        { "bad operator in a query", { u"姓名"_s, u"大于"_s, u"王"_s, {}, {} },
            SelectionKind::Query, {}, State::Failed, {} },
        { "bad operator in a change", { u"姓名"_s, u"大于"_s, u"王"_s, {}, {} },
            SelectionKind::Change, {}, State::NoStatement, {} },
        { "bad operator without a value", { u"姓名"_s, u"大于"_s, {}, u"3"_s, {} },
            SelectionKind::Change, {}, State::Built, { u"序号>=3"_s } },
        { "unknown field", { u"姓名2"_s, u"包含"_s, u"王"_s, {}, {} }, SelectionKind::Query, {},
            State::Failed, {} },
        { "field that is SQL", { u"1=1 or 姓名"_s, u"包含"_s, u"王"_s, {}, {} },
            SelectionKind::Change, {}, State::Failed, {} },
    };
    for (const auto &c : cases) {
        const data::SelectionResult r
            = QueryBar::build(connection, u"table1"_s, c.input, c.kind, c.audit);
        EXPECT_EQ(r.state, c.state) << c.name;
        EXPECT_EQ(r.selection.pieces, c.pieces) << c.name;
        if (c.state == State::Failed) {
            EXPECT_FALSE(r.error.message.isEmpty()) << c.name;
        }
    }
}

} // namespace

namespace {

class Browsing : public ::testing::TestWithParam<sql::Backend>
{
protected:
    // Opens table1 as the data view of report 1 does.
    void open(testsupport::DemoStore &demo, int rowLimit = 100)
    {
        demo.store.current.currentTable = u"table1"_s;
        demo.store.current.currentFieldList = u"序号,姓名,部门"_s;
        demo.store.current.currentRowLimit = rowLimit;
        demo.store.current.currentAuditRequired = u"不要"_s;
    }

    // 序号 of the rows the statement lists, in order.
    static QList<int> keys(testsupport::DemoStore &demo, const QString &statement)
    {
        sql::RecordsetModel model(*demo.store.sharedConnection);
        const sql::Status loaded = model.load(statement);
        EXPECT_TRUE(loaded.ok()) << loaded.error().message.toStdString();
        QList<int> out;
        const int key = model.columnIndex(u"序号"_s);
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.value(row, key).toInt();
        return out;
    }
};

TEST_P(Browsing, QueryListsTheNewestMatchingRows)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    open(*demo, 10);
    auto run = [&](const QueryBarInput &input) {
        sql::Result<QString> statement = data::DataBrowser::queryStatement(demo->store, input);
        EXPECT_TRUE(statement.ok()) << statement.error().message.toStdString();
        return statement.ok() ? keys(*demo, statement.value()) : QList<int> {};
    };
    // Low bound 5, non-numeric high bound: the newest ten rows, all >= 5.
    EXPECT_EQ(run({ u"姓名"_s, u"包含"_s, {}, u"5"_s, u"abc"_s }),
        (QList<int> { 30, 29, 28, 27, 26, 25, 24, 23, 22, 21 }));
    EXPECT_EQ(run({ u"姓名"_s, u"包含"_s, {}, u"28"_s, {} }), (QList<int> { 30, 29, 28 }));
    // Low above high: empty, no error.
    EXPECT_TRUE(run({ u"姓名"_s, u"包含"_s, {}, u"9"_s, u"5"_s }).isEmpty());
    // A hostile value is data: it matches nothing and lists nothing.
    EXPECT_TRUE(run({ u"姓名"_s, u"等于"_s, u"x' or '1'='1"_s, {}, {} }).isEmpty());
    // Contains matches rows past the limit only through the newest ten.
    const QList<int> wang = run({ u"部门"_s, u"包含"_s, u"财务"_s, {}, {} });
    EXPECT_EQ(wang, (QList<int> { 27, 22, 17, 12, 7, 2 }));

    // A table that needs audit lists audited rows only.
    demo->exec(u"update table1 set 审核状态='已审核' where 序号 in (3, 4)"_s);
    demo->store.current.currentAuditRequired = u"是"_s;
    EXPECT_EQ(run({}), (QList<int> { 4, 3 }));
    // ... while the refresh after a change shows every row.
    sql::Result<QString> refresh = data::DataBrowser::refreshStatement(
        demo->store, { u"姓名"_s, u"包含"_s, {}, u"28"_s, {} });
    ASSERT_TRUE(refresh.ok());
    EXPECT_EQ(keys(*demo, refresh.value()), (QList<int> { 30, 29, 28 }));

    // The download takes every selected row, past the grid's limit.
    sql::Result<QString> download = data::DataBrowser::downloadStatement(
        demo->store, { u"姓名"_s, u"包含"_s, {}, u"3"_s, {} });
    ASSERT_TRUE(download.ok());
    EXPECT_EQ(keys(*demo, download.value()).size(), 28);

    // Columns the administrator hid with 查看部分字段 are not downloaded.
    demo->store.current.currentShownFieldList = u"序号,姓名,上传人,审核状态,审核人,审核时间"_s;
    EXPECT_EQ(
        data::DataBrowser::downloadColumns(demo->store), demo->store.current.currentShownFieldList);
    download = data::DataBrowser::downloadStatement(
        demo->store, { u"姓名"_s, u"包含"_s, {}, u"3"_s, {} });
    ASSERT_TRUE(download.ok());
    const sql::Result<sql::RowSet> shown = demo->check().query(download.value());
    ASSERT_TRUE(shown.ok());
    EXPECT_EQ(shown->columns.size(), 6);
}

TEST_P(Browsing, QueryWithUnknownFieldFails)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    open(*demo);
    sql::Result<QString> statement = data::DataBrowser::queryStatement(
        demo->store, { u"姓名 like '%' or 1=1 --"_s, u"包含"_s, u"王"_s, {}, {} });
    EXPECT_FALSE(statement.ok());
}

TEST_P(Browsing, TableChoice)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    open(*demo);
    demo->store.current.currentRowLimit = 5;

    // A source table: its 查询字段 and its newest rows.
    sql::Result<data::DataBrowser::TableChoice> chosen
        = data::DataBrowser::chooseTable(demo->store, u"量本利分析可视化看板/table2"_s);
    ASSERT_TRUE(chosen.ok()) << chosen.error().message.toStdString();
    EXPECT_EQ(demo->store.current.currentTable, u"table2"_s);
    EXPECT_EQ(chosen->fieldItems,
        (QStringList {
            u"序号"_s, u"月份"_s, u"销量"_s, u"单价"_s, u"固定成本"_s, u"单位变动成本"_s }));
    EXPECT_EQ(keys(*demo, chosen->statement), (QList<int> { 12, 11, 10, 9, 8 }));

    // "所有表" without common fields: the placeholder alone, the grid stays.
    chosen = data::DataBrowser::chooseTable(demo->store, data::DataBrowser::allTables());
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(chosen->fieldItems, QStringList { QueryBar::noCommonFields() });
    EXPECT_TRUE(chosen->statement.isEmpty());
    EXPECT_EQ(demo->store.current.currentTable, u"table2"_s);
    // ... and a query then uses the bounds only.
    sql::Result<QString> statement = data::DataBrowser::queryStatement(
        demo->store, { QueryBar::noCommonFields(), u"包含"_s, u"王"_s, u"11"_s, {} });
    ASSERT_TRUE(statement.ok());
    EXPECT_EQ(keys(*demo, statement.value()), (QList<int> { 12, 11 }));

    // With common fields: their pieces, and the same table reloaded.
    demo->store.current.commonFields = u"月份,序号"_s;
    chosen = data::DataBrowser::chooseTable(demo->store, data::DataBrowser::allTables());
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(chosen->fieldItems, (QStringList { u"月份"_s, u"序号"_s }));
    EXPECT_FALSE(chosen->statement.isEmpty());

    // A directory row without 查询字段 is an error.
    demo->exec(u"update datatable set 查询字段=NULL where 数据表文件名='table3'"_s);
    chosen = data::DataBrowser::chooseTable(demo->store, u"杜邦/table3"_s);
    EXPECT_FALSE(chosen.ok());
}

INSTANTIATE_TEST_SUITE_P(Backends, Browsing,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

} // namespace
