#include "ReportFixture.h"

#include "core/DemoRows.h"
#include "core/OverrideSheets.h"
#include "core/SchemaCreator.h"
#include "reports/QueryPanel.h"
#include "reports/ReportCode.h"
#include "reports/ReportMessages.h"
#include "reports/ReportOpening.h"
#include "reports/ScriptReport.h"
#include "testsupport/TestDatabase.h"

#include <QProcess>

using namespace Qt::StringLiterals;
using reports::ReportOpening;
using reports::ScriptReport;
using testsupport::RecordingPrompter;
using workbook::CellValue;

namespace reportstest {
namespace {

class ScriptReportTest : public ReportFixture
{
protected:
    // Clicks report `name` (which must have a query panel) and shows its panel.
    void click(const QString &name)
    {
        const std::optional<QString> number = ReportOpening::findReportNumber(db(), name);
        ASSERT_TRUE(number.has_value());
        const ReportOpening::Result opened
            = ReportOpening(store, prompter, *presenter).open(*number, name);
        ASSERT_EQ(opened.kind, ReportOpening::Kind::QueryPanel) << opened.detail.toStdString();
        panel.show(store.report);
    }

    ScriptReport::Result generate()
    {
        return ScriptReport(store, prompter, *presenter, panel).generate();
    }

    int count(const QString &where)
    {
        return db().scalar(u"select count(*) from table1 where "_s + where).value().toInt();
    }

    reports::QueryPanel panel;
};

// The demo script report: the user picks a department and a year, the code
// counts, and the figures land in the template's cells.
TEST_F(ScriptReportTest, DemoReportCountsTheChosenDepartment)
{
    const QString name = core::DemoRows::scriptReportName();
    click(name);
    EXPECT_TRUE(panel.dropDown(0).visible);
    EXPECT_TRUE(panel.dropDown(1).visible);
    EXPECT_FALSE(panel.dropDown(2).visible);
    ASSERT_EQ(panel.open(0, &db()).fill, reports::QueryPanel::Fill::Values);
    EXPECT_EQ(panel.dropDown(0).items.size(), 5);
    ASSERT_EQ(panel.open(1, &db()).fill, reports::QueryPanel::Fill::Years);
    panel.choose(0, int(panel.dropDown(0).items.indexOf(u"销售部"_s)));
    panel.setText(1, u"2018"_s); // typed: the years listed are the last eleven

    const ScriptReport::Result result = generate();
    ASSERT_EQ(result.outcome, ScriptReport::Outcome::Presented) << result.detail.toStdString();
    EXPECT_TRUE(prompter.empty());
    ASSERT_EQ(presenter->presented().size(), 1);
    EXPECT_EQ(presenter->presented().first().name, name);

    const QString cut = u"入职日期 <= '2018-12-31'"_s;
    const QString chosen = cut + u" and 部门 = '销售部'"_s;
    workbook::Workbook book = presented();
    EXPECT_EQ(book.activeSheet(), 1);
    workbook::Worksheet sheet = book.sheet(1);
    EXPECT_EQ(sheet.cell(u"B3"_s), CellValue::text(u"销售部"_s));
    EXPECT_EQ(sheet.cell(u"B4"_s), CellValue::number(2018));
    const int total = count(chosen);
    ASSERT_GT(total, 0);
    EXPECT_LT(total, count(u"部门 = '销售部'"_s)) << "the year limits the count";
    EXPECT_EQ(sheet.cell(u"B5"_s), CellValue::number(total));
    const QStringList educations { u"高中"_s, u"大专"_s, u"本科"_s, u"硕士"_s, u"男"_s, u"女"_s };
    for (int i = 0; i < educations.size(); ++i) {
        const QString column = i < 4 ? u"学历"_s : u"性别"_s;
        EXPECT_EQ(sheet.cell(10 + i, 2),
            CellValue::number(
                count(chosen + u" and "_s + column + u" = '"_s + educations.at(i) + u"'"_s)))
            << educations.at(i).toStdString();
    }
    const sql::RowSet perDepartment = db().query(u"select 部门, count(*) from table1 where "_s + cut
                                              + u" group by 部门 order by 部门"_s)
                                          .value();
    ASSERT_EQ(perDepartment.rows.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(
            sheet.cell(19 + i, 1), CellValue::text(perDepartment.rows.at(i).at(0).toString()));
        EXPECT_EQ(sheet.cell(19 + i, 2), CellValue::number(perDepartment.rows.at(i).at(1).toInt()));
    }

    // An outside reader sees the same figures.
    QProcess reader;
    reader.start(u"/usr/bin/python3"_s,
        { u"-c"_s,
            u"import sys, openpyxl\n"
            "s = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
            "print(s['B3'].value, s['B4'].value, s['B5'].value, s['A19'].value, len(s._charts))"_s,
            presenter->presented().first().filePath });
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(),
        u"销售部 2018 %1 %2 1"_s.arg(total).arg(perDepartment.rows.at(0).at(0).toString()));
}

// Without captions no drop-down shows, and 打开报表 still generates: the code
// reads whatever the hidden drop-downs hold.
TEST_F(ScriptReportTest, GeneratesWithAnEmptyCaptionList)
{
    exec(u"update twomenu set 代码生成报表查询字段显示名称 = NULL where 报表名称 = ?"_s,
        { core::DemoRows::scriptReportName() });
    panel.setText(0, u"技术部"_s); // left from an earlier report
    click(core::DemoRows::scriptReportName());
    for (int k = 0; k < 5; ++k)
        EXPECT_FALSE(panel.dropDown(k).visible) << k;

    const ScriptReport::Result result = generate();
    ASSERT_EQ(result.outcome, ScriptReport::Outcome::Presented) << result.detail.toStdString();
    workbook::Workbook book = presented();
    EXPECT_EQ(book.sheet(1).cell(u"B3"_s), CellValue::text(u"技术部"_s));
    EXPECT_EQ(book.sheet(1).cell(u"B4"_s), CellValue::number(QDate::currentDate().year()));
    EXPECT_EQ(book.sheet(1).cell(u"B5"_s), CellValue::number(count(u"部门 = '技术部'"_s)));
}

// The report row is read again at 打开报表; its statements take the
// drop-downs' texts; zoom and the sheet to open with apply.
TEST_F(ScriptReportTest, StatementsZoomAndOpeningSheetAfterTheCode)
{
    const QString templateName = writeTemplate(u"查询.xlsx"_s, 2, {});
    const QString number = addReport(u"查询报表"_s,
        { { u"报表模板名称"_s, templateName }, { u"启用代码生成报表界面"_s, u"是"_s },
            { u"代码生成报表查询字段显示名称"_s, u"部门"_s },
            { u"代码生成报表查询字段"_s, u"部门"_s } });
    click(u"查询报表"_s);
    panel.setText(0, u"财务部"_s);
    // Changed after the click: the code, the statement and the sheet to open with.
    exec(u"update twomenu set 代码内容1 = ?, sql1 = ?, sql1表号行号列号 = '2,3,1', "
         u"代码生成打开工作表序号 = 2 "
         "where 序号 = ?"_s,
        { u"Set conn = CreateObject(\"ADODB.Connection\")\r\nconn.Open \"\"\r\n"
          "conn.Execute \"insert into reportcode (表数, 行数, 列数, 数据) values (2, 1, 1, ///\" & Combo1.Text & \"///)\""_s,
            u"select count(*) from table1 where 部门 = '下拉框A'"_s, number });
    store.user.excelZoom = 85;

    const ScriptReport::Result result = generate();
    ASSERT_EQ(result.outcome, ScriptReport::Outcome::Presented) << result.detail.toStdString();
    EXPECT_TRUE(prompter.empty());
    workbook::Workbook book = presented();
    EXPECT_EQ(book.sheet(2).cell(u"A1"_s), CellValue::text(u"财务部"_s));
    EXPECT_EQ(book.sheet(2).cell(u"A3"_s), CellValue::number(count(u"部门 = '财务部'"_s)));
    EXPECT_EQ(book.activeSheet(), 2);
    EXPECT_EQ(presenter->presented().first().activeSheet, 2);
    for (int n = 1; n <= 2; ++n)
        EXPECT_EQ(book.sheet(n).zoom(), 85) << n;
}

// Every way 打开报表 ends early, with its message and icon.
TEST_F(ScriptReportTest, EndsWithTheirMessages)
{
    const QString templateName = writeTemplate(u"查询.xlsx"_s, 1, {});
    const QString insert = u"Set conn = CreateObject(\"ADODB.Connection\")\r\nconn.Open \"\"\r\n"
                           "ins = \"insert into reportcode (表数, 行数, 列数, 数据) values \"\r\n"
                           "conn.Execute ins & \"(1, 2, 2, ///早写的///)\"\r\n"_s;
    const struct
    {
        const char *name;
        QString column; // twomenu column changed after the click
        QVariant value;
        ScriptReport::Outcome outcome;
        RecordingPrompter::Kind kind;
        QString message;
    } cases[] = {
        { "ending in capitals", u"报表模板名称"_s, u"报表模板/查询.XLSX"_s,
            ScriptReport::Outcome::Ended, RecordingPrompter::Kind::Plain,
            reports::templateNameInvalidText() },
        { "code does not load", u"代码内容1"_s, u"If x Then"_s, ScriptReport::Outcome::Ended,
            RecordingPrompter::Kind::Error, reports::codeErrorText() },
        { "code fails", u"代码内容1"_s, QString(insert + u"x = 1 / 0"_s),
            ScriptReport::Outcome::Ended, RecordingPrompter::Kind::Error,
            reports::codeErrorText() },
        { "template missing", u"报表模板名称"_s, u"报表模板/没有.xlsx"_s,
            ScriptReport::Outcome::Ended, RecordingPrompter::Kind::Information,
            reports::settingsErrorText() },
        { "NULL row", u"代码内容1"_s,
            QString(insert
                + u"conn.Execute ins & \"(1, NULL, 2, ///x///)\"\r\nconn.Execute ins & \"(1, 4, 2, ///y///)\""_s),
            ScriptReport::Outcome::EndedPresented, RecordingPrompter::Kind::Information,
            reports::cellAddressErrorText() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompter.clear();
        exec(u"delete from twomenu where 报表名称 = '查询报表'"_s);
        const QString number = addReport(u"查询报表"_s,
            { { u"报表模板名称"_s, templateName }, { u"启用代码生成报表界面"_s, u"是"_s },
                { u"代码内容1"_s, insert } });
        click(u"查询报表"_s);
        exec(u"update twomenu set "_s + c.column + u" = ? where 序号 = ?"_s, { c.value, number });
        const qsizetype presentedBefore = presenter->presented().size();

        const ScriptReport::Result result = generate();
        EXPECT_EQ(result.outcome, c.outcome) << result.detail.toStdString();
        ASSERT_EQ(prompter.messages().size(), 1);
        EXPECT_EQ(prompter.last().kind, c.kind);
        EXPECT_EQ(prompter.last().text, c.message);
        if (c.outcome == ScriptReport::Outcome::Ended) {
            EXPECT_EQ(presenter->presented().size(), presentedBefore);
            continue;
        }
        // The rows before the bad one are in the workbook the user gets.
        ASSERT_EQ(presenter->presented().size(), presentedBefore + 1);
        workbook::Workbook book = presented(int(presentedBefore));
        EXPECT_EQ(book.sheet(1).cell(u"B2"_s), CellValue::text(u"早写的"_s));
        EXPECT_TRUE(book.sheet(1).cell(u"B4"_s).isEmpty());
    }
}

// Two reports of one name: the run reads the code of the report that was
// clicked, by its 序号, not the first report of that name.
TEST_F(ScriptReportTest, RunReadsTheClickedReportByNumber)
{
    const QString templateName = writeTemplate(u"同名.xlsx"_s, 1, {});
    const QString code = u"Set conn = CreateObject(\"ADODB.Connection\")\r\nconn.Open \"\"\r\n"
                         "conn.Execute \"insert into reportcode (表数, 行数, 列数, 数据) values "
                         "(1, 2, 2, ///第二张///)\""_s;
    (void)addReport(u"同名报表"_s,
        { { u"报表模板名称"_s, templateName }, { u"启用代码生成报表界面"_s, u"是"_s },
            { u"代码内容1"_s, u"If x Then"_s } });
    const QString second = addReport(u"同名报表"_s,
        { { u"报表模板名称"_s, templateName }, { u"启用代码生成报表界面"_s, u"是"_s },
            { u"代码内容1"_s, code } });
    const ReportOpening::Result opened
        = ReportOpening(store, prompter, *presenter).open(second, u"同名报表"_s);
    ASSERT_EQ(opened.kind, ReportOpening::Kind::QueryPanel) << opened.detail.toStdString();
    panel.show(store.report);

    const ScriptReport::Result result = generate();
    ASSERT_EQ(result.outcome, ScriptReport::Outcome::Presented) << result.detail.toStdString();
    workbook::Workbook book = presented(int(presenter->presented().size()) - 1);
    EXPECT_EQ(book.sheet(1).cell(u"B2"_s), CellValue::text(u"第二张"_s));
}

// The demo script report on the PostgreSQL backend: the distinct query, the
// code's own SQL through ADODB on QPSQL and reportcode's integer columns.
TEST(ScriptReportPostgres, DemoReportOnPostgresql)
{
    TB_OPEN_TEST_DATABASE(database, sql::Backend::Postgresql);
    sql::Connection &check = database->connection();
    const core::SchemaCreationResult created
        = core::SchemaCreator::createMissing(check, u","_s, core::NoOverrideSheets());
    ASSERT_EQ(created.outcome, core::SchemaOutcome::Created) << created.error.message.toStdString();
    ASSERT_TRUE(core::DemoRows::insert(check).ok());
    ASSERT_TRUE(core::DemoRows::insertScriptReport(check).ok());

    testsupport::TemporaryHome home;
    QTemporaryDir output;
    core::Store store;
    store.sharedConnection = database->openAnother();
    store.connectedFlag = u"yess"_s;
    store.user.viewReportRange = core::Range(u"/全部/"_s);
    RecordingPrompter prompter;
    testsupport::RecordingPresenter presenter(output.path());
    reports::QueryPanel panel;

    const QString name = core::DemoRows::scriptReportName();
    const std::optional<QString> number = ReportOpening::findReportNumber(check, name);
    ASSERT_TRUE(number.has_value());
    ASSERT_EQ(ReportOpening(store, prompter, presenter).open(*number, name).kind,
        ReportOpening::Kind::QueryPanel);
    panel.show(store.report);
    ASSERT_EQ(panel.open(0, store.sharedConnection.get()).fill, reports::QueryPanel::Fill::Values);
    EXPECT_EQ(panel.dropDown(0).items.size(), 5);
    panel.setText(0, u"生产部"_s);
    panel.setText(1, u"2016"_s);

    const ScriptReport::Result result = ScriptReport(store, prompter, presenter, panel).generate();
    ASSERT_EQ(result.outcome, ScriptReport::Outcome::Presented) << result.detail.toStdString();
    EXPECT_TRUE(prompter.empty());
    workbook::Workbook book = workbook::Workbook::open(result.presentation.filePath);
    const int total
        = check
              .scalar(u"select count(*) from table1 where 部门 = '生产部' and 入职日期 <= "
                      "'2016-12-31'"_s)
              .value()
              .toInt();
    ASSERT_GT(total, 0);
    EXPECT_EQ(book.sheet(1).cell(u"B3"_s), CellValue::text(u"生产部"_s));
    EXPECT_EQ(book.sheet(1).cell(u"B5"_s), CellValue::number(total));
    EXPECT_EQ(book.sheet(1).cell(u"B6"_s).type(), workbook::CellType::Number);
    EXPECT_EQ(book.sheet(1).cell(u"A23"_s).type(), workbook::CellType::Text);
}

} // namespace
} // namespace reportstest
