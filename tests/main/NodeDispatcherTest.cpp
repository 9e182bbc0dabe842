#include "main/NodeDispatcher.h"
#include "core/SystemText.h"
#include "testsupport/DemoStore.h"
#include "testsupport/RecordingPrompter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using mainwindow::NodeDispatcher;
using mainwindow::PanelPlan;
using Kind = testsupport::RecordingPrompter::Kind;

namespace {

class Dispatch : public ::testing::TestWithParam<sql::Backend>
{
protected:
    PanelPlan click(testsupport::DemoStore &demo, const QString &mode, const QString &tag,
        const QString &caption = u"节点"_s)
    {
        demo.store.viewMode = mode;
        NodeDispatcher dispatcher(demo.store, prompter, u"/home/u/填表"_s);
        return dispatcher.click(tag, caption);
    }

    testsupport::RecordingPrompter prompter;
};

TEST_P(Dispatch, RootAndCategoriesChangeNothing)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    for (const QString &mode : { QString(), u"lookdata2"_s, u"managedata"_s }) {
        for (const QString &tag : { QString(), u" a1"_s }) {
            const PanelPlan plan = click(*demo, mode, tag);
            EXPECT_TRUE(plan.untouched);
        }
    }
    EXPECT_TRUE(prompter.empty());
}

TEST_P(Dispatch, ReportModeFillsTheContextAndHandsOver)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    demo->exec(u"update twomenu set 打开excel密码=NULL, 接收数据最大行数=250, 代码内容1='a=1', "
               "代码内容2=NULL, 代码内容3='b=2', 代码内容4=NULL, 代码内容5='', sql2=NULL, "
               "sql1='select 1', "
               "生成word保存路径=' D:\\word报表 ' where 序号=2"_s);
    const PanelPlan plan = click(*demo, {}, u"b2"_s, u"量本利分析可视化看板"_s);
    EXPECT_TRUE(prompter.empty()) << prompter.last().text.toStdString();
    EXPECT_EQ(plan.next, PanelPlan::Next::BuildReport);
    EXPECT_EQ(plan.shown, QSet<QString> { u"Label4"_s });

    const core::ReportContext &r = demo->store.report;
    EXPECT_EQ(r.reportNumber, u"2"_s);
    EXPECT_EQ(r.reportName, u"量本利分析可视化看板"_s);
    EXPECT_EQ(r.templatePath, u"/home/u/填表/报表模板/量本利分析可视化看板.xlt"_s);
    EXPECT_EQ(r.wordFolder, u"D:\\word报表/"_s);
    EXPECT_EQ(r.receivingSheets, u"3"_s);
    EXPECT_EQ(r.rowLimit, 250);
    EXPECT_EQ(r.openPassword, QString());
    EXPECT_EQ(r.reportCode, u"a=1\r\nb=2\r\n"_s); // NULL pages are skipped, empty ones kept
    EXPECT_EQ(r.statements[0], u"select 1"_s);
    EXPECT_EQ(r.targets[0], u"1,2,1"_s);
    EXPECT_EQ(r.targets[1], QString()); // no statement, no target
    EXPECT_EQ(r.commonFields, u"月份"_s);
    ASSERT_EQ(r.sourceList.size(), 1);
    EXPECT_EQ(r.sourceList[0].tableFileName, u"table2"_s);
    EXPECT_EQ(r.sourceList[0].receivingSheet, u"3"_s);
    EXPECT_EQ(r.sourceList[0].auditRequired, QString()); // stored empty, not NULL
    EXPECT_EQ(demo->store.current.currentTable, u"table2"_s);

    // The default Word folder and a script report's query panel.
    demo->exec(u"update twomenu set 生成word保存路径=NULL where 序号=2"_s);
    click(*demo, u"lookreport2"_s, u"b2"_s);
    EXPECT_EQ(demo->store.report.wordFolder, u"/home/u/填表/报表模板/word报表/"_s);
    demo->exec(u"update twomenu set 启用代码生成报表界面='是' where 序号=2"_s);
    EXPECT_EQ(click(*demo, u"lookreport2"_s, u"b2"_s).next, PanelPlan::Next::ScriptPanel);
}

TEST_P(Dispatch, ReportModeRefusals)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    // Reports up to number 13, copies of report 1.
    for (int i = 0; i < 10; ++i)
        demo->exec(
            u"insert into twomenu (隶属一级菜单序号,报表名称,排序,显示,报表模板名称,数据源,"
            "多表数据源相同的字段,接收数据工作表序号,接收数据最大行数,打开工作表序号) "
            "select 隶属一级菜单序号,报表名称,排序,显示,报表模板名称,数据源,多表数据源相同的字段,"
            "接收数据工作表序号,接收数据最大行数,打开工作表序号 from twomenu where 序号=1"_s);
    const QString noPermission = demo->store.settings.noPermissionText;
    demo->store.user.viewReportRange = core::Range(u"/1/3/"_s);
    EXPECT_EQ(click(*demo, {}, u"b13"_s).next, PanelPlan::Next::None);
    EXPECT_EQ(prompter.last().text, noPermission);
    prompter.clear();
    EXPECT_EQ(click(*demo, {}, u"b3"_s).next, PanelPlan::Next::BuildReport);
    EXPECT_TRUE(prompter.empty());
    demo->store.user.viewReportRange = core::Range(u"/全部/"_s);
    EXPECT_EQ(click(*demo, {}, u"b13"_s).next, PanelPlan::Next::BuildReport);

    // Each case adds one fault to report 13; each is caught before the ones
    // added earlier.
    const struct
    {
        const char *name;
        QString change;
        Kind kind;
        QString text;
    } cases[] = {
        { "empty source table", u"delete from table1"_s, Kind::Information,
            core::text(core::TextKey::ReportTableNoData) },
        { "capital ending", u"update twomenu set 报表模板名称='报表模板/a.XLSX' where 序号=13"_s,
            Kind::Plain, u"报表模板名称不正确，请重新设置！"_s },
        { "source not in the directory", u"update twomenu set 数据源='table9' where 序号=13"_s,
            Kind::Information,
            core::text(core::TextKey::ReportSourceNotInDirectory).arg(u"table9"_s) },
        { "no template name", u"update twomenu set 报表模板名称=NULL where 序号=13"_s,
            Kind::Information, core::text(core::TextKey::ReportTemplateNameMissing) },
        { "missing report", u"delete from twomenu where 序号=13"_s, Kind::Error,
            core::text(core::TextKey::ReportNotFound) },
    };
    for (const auto &c : cases) {
        demo->exec(c.change);
        prompter.clear();
        const PanelPlan plan = click(*demo, {}, u"b13"_s);
        EXPECT_EQ(plan.next, PanelPlan::Next::None) << c.name;
        EXPECT_FALSE(plan.shown.contains(u"Label4"_s)) << c.name;
        ASSERT_EQ(prompter.messages().size(), 1) << c.name;
        EXPECT_EQ(prompter.last().kind, c.kind) << c.name;
        EXPECT_EQ(prompter.last().text, c.text) << c.name;
    }
}

TEST_P(Dispatch, DataViewOfSeveralSources)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    demo->exec(
        u"update twomenu set 数据源='table1,table2', 接收数据工作表序号='3,4' where 序号=1"_s);
    demo->exec(u"update datatable set 默认打开行数=7 where 序号=1"_s);
    PanelPlan plan = click(*demo, u"lookdata2"_s, u"b1"_s);
    EXPECT_TRUE(prompter.empty());
    EXPECT_EQ(plan.combos[u"Combo3"_s].items,
        (QStringList { u"所有表"_s, u"人力资源统计分析可视化大屏/table1"_s,
            u"量本利分析可视化看板/table2"_s }));
    EXPECT_EQ(plan.combos[u"Combo3"_s].current, 1);
    EXPECT_EQ(plan.combos[u"Combo2"_s].items, (QStringList { u"包含"_s, u"等于"_s }));
    EXPECT_EQ(plan.combos[u"Combo1"_s].items.first(), u"序号"_s);
    EXPECT_EQ(demo->store.current.currentTable, u"table1"_s);
    EXPECT_EQ(demo->store.current.commonFields, u"月份"_s);
    EXPECT_TRUE(plan.shown.contains(u"DataGrid1"_s));
    EXPECT_FALSE(plan.shown.contains(u"Command3"_s));
    EXPECT_FALSE(plan.shown.contains(u"上传"_s));
    // The newest rows of table1, read-only.
    ASSERT_TRUE(plan.grid);
    EXPECT_EQ(plan.grid->rowCount(), 7);
    EXPECT_EQ(plan.grid->value(0, plan.grid->columnIndex(u"序号"_s)).toInt(), 30);
    EXPECT_FALSE(plan.grid->flags(plan.grid->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(plan.grid->updateCell(0, 1, u"x"_s).ok());

    // A table that needs audit shows audited rows only.
    demo->exec(u"update datatable set 报表数据是否要审核='是' where 序号=1"_s);
    demo->exec(u"update table1 set 审核状态='已审核' where 序号=4"_s);
    plan = click(*demo, u"lookdata2"_s, u"b1"_s);
    ASSERT_TRUE(plan.grid);
    EXPECT_EQ(plan.grid->rowCount(), 1);

    demo->store.user.viewReportDataRange = core::Range(u"/2/"_s);
    plan = click(*demo, u"lookdata2"_s, u"b1"_s);
    EXPECT_TRUE(plan.shown.isEmpty());
    EXPECT_EQ(prompter.last().text, demo->store.settings.noPermissionText);
}

TEST_P(Dispatch, ManageModeButtonsFollowRangesAndState)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    PanelPlan plan = click(*demo, u"managedata"_s, u"b1"_s, u"员工"_s);
    EXPECT_TRUE(prompter.empty());
    const QSet<QString> open { u"Combo1"_s, u"Combo2"_s, u"Combo3"_s, u"Text1"_s, u"Text2"_s,
        u"Text3"_s, u"Label1"_s, u"Label2"_s, u"Command1"_s, u"Command2"_s, u"Command3"_s,
        u"Command4"_s, u"Combo4"_s, u"Combo5"_s, u"上传"_s, u"结账"_s, u"DataGrid1"_s };
    EXPECT_EQ(plan.shown, open);
    EXPECT_TRUE(plan.disabled.isEmpty());
    EXPECT_EQ(plan.combos[u"Combo3"_s].items, QStringList { u"员工/table1"_s });
    EXPECT_EQ(plan.combos[u"Combo4"_s].current, 0);
    EXPECT_EQ(plan.combos[u"Combo5"_s].items, (QStringList { u"当前查询"_s, u"全部"_s }));
    EXPECT_EQ(demo->store.current.currentFieldList,
        u"序号,入职日期,姓名,部门,性别,年龄,学历,工资,上传人,审核状态,审核人,审核时间"_s);
    ASSERT_TRUE(plan.grid);
    EXPECT_TRUE(plan.grid->allowUpdate());
    EXPECT_TRUE(plan.grid->allowDelete());
    EXPECT_FALSE(plan.grid->allowAdd());
    // The four audit columns are locked by name, the data columns are not.
    const int columns = plan.grid->columnCount();
    for (int k = 1; k <= 4; ++k)
        EXPECT_TRUE(plan.grid->isColumnLocked(columns - k)) << k;
    EXPECT_FALSE(plan.grid->isColumnLocked(columns - 5));

    // Closed table: 反结账, no editing whatever the ranges; audit buttons
    // with audit required; 上传方式 with blanks; no upload range.
    demo->exec(
        u"update datatable set 结账状态='已结账', 报表数据是否要审核=' 是', 上传方式=' 增加 ' "
        "where 序号=1"_s);
    demo->store.user.uploadRange = core::Range(u"/2/"_s);
    plan = click(*demo, u"managedata"_s, u"b1"_s, u"员工"_s);
    EXPECT_TRUE(prompter.empty());
    EXPECT_TRUE(plan.shown.contains(u"反结账"_s));
    EXPECT_FALSE(plan.shown.contains(u"结账"_s));
    EXPECT_TRUE(plan.shown.contains(u"审核"_s));
    EXPECT_TRUE(plan.shown.contains(u"取消审核"_s));
    EXPECT_EQ(plan.combos[u"Combo4"_s].current, 1);
    EXPECT_EQ(plan.disabled, QSet<QString> { u"上传"_s });
    ASSERT_TRUE(plan.grid);
    EXPECT_FALSE(plan.grid->allowUpdate());
    EXPECT_FALSE(plan.grid->allowDelete());
    EXPECT_FALSE(plan.grid->updateCell(0, 2, u"x"_s).ok());

    // Audit buttons need the audit range too.
    demo->store.user.auditRange = core::Range(u"/2/"_s);
    plan = click(*demo, u"managedata"_s, u"b1"_s);
    EXPECT_FALSE(plan.shown.contains(u"审核"_s));
}

TEST_P(Dispatch, ManageModeRefusalsAndEmptyTable)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    core::SignedInUser &user = demo->store.user;
    user.modifyDataRange = core::Range(u"/2/"_s);
    user.auditRange = core::Range(u"无"_s);
    user.closingRange = core::Range(u"/1/"_s);
    PanelPlan plan = click(*demo, u"managedata"_s, u"b1"_s);
    EXPECT_EQ(prompter.last().text, demo->store.settings.noPermissionText);
    EXPECT_FALSE(plan.grid);
    EXPECT_FALSE(plan.shown.contains(u"上传"_s));

    user.modifyDataRange = core::Range(u"/全部/"_s);
    const struct
    {
        const char *name;
        QString change;
        Kind kind;
        core::TextKey text;
    } cases[] = {
        { "upload mode", u"update datatable set 上传方式='覆盖' where 序号=1"_s, Kind::Information,
            core::TextKey::UploadModeInvalid },
        { "missing row", u"delete from datatable where 序号=1"_s, Kind::Error,
            core::TextKey::DataTableNotFound },
    };
    for (const auto &c : cases) {
        demo->exec(c.change);
        prompter.clear();
        plan = click(*demo, u"managedata"_s, u"b1"_s);
        ASSERT_EQ(prompter.messages().size(), 1) << c.name;
        EXPECT_EQ(prompter.last().kind, c.kind) << c.name;
        EXPECT_EQ(prompter.last().text, core::text(c.text)) << c.name;
        EXPECT_FALSE(plan.grid) << c.name;
    }

    // An empty table: the no-rows sentence; upload stays, the rest goes.
    demo->exec(u"delete from table2"_s);
    prompter.clear();
    plan = click(*demo, u"managedata"_s, u"b2"_s, u"量本利"_s);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().text,
        core::text(core::TextKey::ManageNoRowsLead) + u"量本利"_s
            + core::text(core::TextKey::ManageNoRowsAfterCaption)
            + core::text(core::TextKey::ManageNoRowsSentence));
    for (const QString &hidden :
        { u"Combo5"_s, u"Command3"_s, u"审核"_s, u"取消审核"_s, u"DataGrid1"_s })
        EXPECT_FALSE(plan.shown.contains(hidden)) << hidden.toStdString();
    EXPECT_TRUE(plan.shown.contains(u"上传"_s));
    EXPECT_TRUE(plan.shown.contains(u"Command1"_s));
}

INSTANTIATE_TEST_SUITE_P(Backends, Dispatch,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

} // namespace
