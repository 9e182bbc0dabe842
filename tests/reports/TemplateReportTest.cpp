#include "ReportFixture.h"

#include "reports/ReportMessages.h"
#include "reports/ReportOpening.h"
#include "reports/TemplateReport.h"

#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;
using reports::ReportOpening;
using reports::TemplateReport;
using testsupport::RecordingPrompter;
using workbook::CellType;
using workbook::CellValue;

namespace reportstest {
namespace {

class TemplateReportTest : public ReportFixture
{
protected:
    // Opens report `number` as a click would and builds it.
    TemplateReport::Result build(
        const QString &number, const QStringList &dropDowns = {}, const QString &name = u"报表"_s)
    {
        ReportOpening opening(store, prompter, *presenter);
        const ReportOpening::Result opened = opening.open(number, name);
        EXPECT_EQ(opened.kind, ReportOpening::Kind::Workbook) << opened.detail.toStdString();
        TemplateReport report(store, prompter, *presenter);
        report.setDropDownTexts(dropDowns);
        return report.build();
    }

    // Values of column `column` of `sheet` from row 2 down to the first empty cell.
    static QList<double> columnNumbers(workbook::Workbook &book, int sheet, int column)
    {
        QList<double> values;
        for (int row = 2; !book.sheet(sheet).cell(row, column).isEmpty(); ++row)
            values << book.sheet(sheet).cell(row, column).toDouble();
        return values;
    }
};

TEST_F(TemplateReportTest, SeedReportFillsWorksheetThreeNewestFirst)
{
    const TemplateReport::Result result = build(u"1"_s, {}, u"人力资源统计分析可视化大屏"_s);
    ASSERT_EQ(result.outcome, TemplateReport::Outcome::Presented) << result.detail.toStdString();
    EXPECT_TRUE(prompter.empty());
    ASSERT_EQ(presenter->presented().size(), 1);
    EXPECT_EQ(presenter->presented().first().name, u"人力资源统计分析可视化大屏"_s);

    workbook::Workbook book = presented();
    EXPECT_EQ(book.activeSheet(), 1);
    EXPECT_FALSE(book.isTemplate());
    workbook::Worksheet data = book.sheet(3);
    EXPECT_EQ(data.cell(1, 1), CellValue::text(u"序号"_s)) << "the headings stay";
    QList<double> expected;
    for (int n = 30; n >= 1; --n)
        expected << n;
    EXPECT_EQ(columnNumbers(book, 3, 1), expected);
    EXPECT_EQ(data.cell(2, 2).type(), CellType::DateTime);
    EXPECT_EQ(data.numberFormat(2, 2), u"yyyy/m/d;@"_s);
    EXPECT_EQ(data.cell(2, 6).type(), CellType::Number) << "年龄";
    EXPECT_EQ(data.cell(2, 8).type(), CellType::Number) << "工资";
    EXPECT_EQ(data.cell(2, 3).type(), CellType::Text) << "姓名";
    // The seed report is watched while it is built.
    EXPECT_EQ(presenter->watched(), QStringList { u"人力资源统计分析可视化大屏"_s });
    EXPECT_EQ(presenter->statuses().first(), reports::openingStatusText());
    EXPECT_EQ(presenter->statuses().last(), QString());
    // The template in the program folder is untouched.
    EXPECT_TRUE(
        workbook::Workbook::open(home->filePath(u"报表模板/人力资源统计分析可视化大屏.xlt"_s))
            .sheet(3)
            .cell(2, 1)
            .isEmpty());
}

TEST_F(TemplateReportTest, RowLimitAndWpsCap)
{
    struct Case
    {
        const char *name;
        QString viewer;
        QString wpsMaxRows;
        int expectedRows;
    };
    const Case cases[] = {
        { "excel-like viewer fetches the row limit", u"LibreOffice Calc"_s, u"10"_s, 20 },
        { "WPS fetches at most its own limit", u"WPS 表格"_s, u"10"_s, 10 },
        { "WPS limit above the row limit", u"WPS 表格"_s, u"50"_s, 20 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString number = addReport(u"限行"_s, { { u"接收数据最大行数"_s, 20 } });
        presenter->setViewerName(c.viewer);
        store.user.wpsDownloadMaxRows = c.wpsMaxRows;
        const int before = presenter->presented().size();
        ASSERT_EQ(build(number).outcome, TemplateReport::Outcome::Presented);
        workbook::Workbook book = presented(before);
        const QList<double> numbers = columnNumbers(book, 3, 1);
        ASSERT_EQ(numbers.size(), c.expectedRows);
        EXPECT_EQ(numbers.first(), 30);
    }
}

TEST_F(TemplateReportTest, AuditedRowsOnlyWhenTheTableAsksForAudit)
{
    exec(u"update datatable set 报表数据是否要审核='是' where 数据表文件名='table1'"_s);
    exec(u"update table1 set 审核状态='已审核' where 序号 in (3, 7, 12)"_s);
    exec(u"update table1 set 审核状态='未审核' where 序号=20"_s);
    const QString number = addReport(u"审核"_s, {});
    const TemplateReport::Result result = build(number);
    ASSERT_EQ(result.outcome, TemplateReport::Outcome::Presented);
    workbook::Workbook book = presented();
    EXPECT_EQ(columnNumbers(book, 3, 1), (QList<double> { 12, 7, 3 }));
}

TEST_F(TemplateReportTest, SeveralSourcesFillTheirOwnWorksheets)
{
    const QString file = writeTemplate(u"两表.xlsx"_s, 4,
        { { 3,
              { u"序号"_s, u"入职日期"_s, u"姓名"_s, u"部门"_s, u"性别"_s, u"年龄"_s, u"学历"_s,
                  u"工资"_s } },
            { 4,
                { u"序号"_s, u"月份"_s, u"销量"_s, u"单价"_s, u"固定成本"_s,
                    u"单位变动成本"_s } } });
    // A third position without a source table is skipped.
    const QString number = addReport(u"两表"_s,
        { { u"报表模板名称"_s, file }, { u"数据源"_s, u"table1,table2"_s },
            { u"接收数据工作表序号"_s, u"3,4,2"_s }, { u"打开工作表序号"_s, 4 } });
    const TemplateReport::Result result = build(number);
    ASSERT_EQ(result.outcome, TemplateReport::Outcome::Presented) << result.detail.toStdString();
    workbook::Workbook book = presented();
    EXPECT_EQ(columnNumbers(book, 3, 1).size(), 30);
    EXPECT_EQ(book.sheet(3).cell(2, 2).type(), CellType::DateTime) << "table1's date column";
    EXPECT_EQ(book.sheet(3).cell(2, 9).type(), CellType::Empty) << "table1's own field list";
    EXPECT_EQ(columnNumbers(book, 4, 1).size(), 12);
    EXPECT_EQ(book.sheet(4).cell(2, 2), CellValue::text(u"2025-12"_s))
        << "table2 has no date columns";
    EXPECT_EQ(book.sheet(4).cell(2, 3).type(), CellType::Number);
    EXPECT_EQ(book.sheet(4).cell(2, 7).type(), CellType::Empty);
    EXPECT_TRUE(book.sheet(2).cell(2, 1).isEmpty());
    EXPECT_EQ(book.activeSheet(), 4);
}

TEST_F(TemplateReportTest, UserZoomOnEveryWorksheet)
{
    const QString file = writeTemplate(u"缩放.xlsx"_s, 3, { { 3, { u"序号"_s, u"入职日期"_s } } });
    {
        workbook::Workbook book = workbook::Workbook::open(home->filePath(file));
        book.sheet(2).setZoom(120);
        book.sheet(2).setActiveCell({ 7, 3 });
        book.save(home->filePath(file));
    }
    const QString number = addReport(u"缩放"_s, { { u"报表模板名称"_s, file } });
    for (const int zoom : { 100, 85 }) {
        SCOPED_TRACE(zoom);
        store.user.excelZoom = qint16(zoom);
        const int before = presenter->presented().size();
        ASSERT_EQ(build(number).outcome, TemplateReport::Outcome::Presented);
        workbook::Workbook book = presented(before);
        for (int n = 1; n <= 3; ++n) {
            if (zoom == 100) {
                EXPECT_EQ(book.sheet(n).zoom(), n == 2 ? 120 : 100);
            } else {
                EXPECT_EQ(book.sheet(n).zoom(), 85);
                EXPECT_EQ(book.sheet(n).activeCell(), (workbook::CellAddress { 1, 1 }));
            }
        }
        EXPECT_EQ(book.activeSheet(), 1);
    }
}

TEST_F(TemplateReportTest, FailureZones)
{
    // A field list naming a missing column fails while filling.
    exec(u"update datatable set 查询字段='序号,没有这列' where 数据表文件名='table1'"_s);
    TemplateReport::Result result = build(u"1"_s);
    EXPECT_EQ(result.outcome, TemplateReport::Outcome::SettingsError);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, RecordingPrompter::Kind::Information);
    EXPECT_EQ(prompter.last().text, u"excel报表设置出错，请检查修改！"_s);
    EXPECT_TRUE(presenter->presented().isEmpty());
    EXPECT_EQ(presenter->statuses().last(), QString());

    // A missing template ends the build with a message naming the file.
    prompter.clear();
    const QString number
        = addReport(u"缺模板"_s, { { u"报表模板名称"_s, u"报表模板/没有这个文件.xlsx"_s } });
    result = build(number);
    EXPECT_EQ(result.outcome, TemplateReport::Outcome::EndedSilently);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_TRUE(prompter.last().text.contains(u"没有这个文件.xlsx"_s))
        << prompter.last().text.toStdString();
    EXPECT_TRUE(presenter->presented().isEmpty());
    EXPECT_EQ(presenter->statuses().last(), QString());
}

TEST_F(TemplateReportTest, TemplateWithAnOpenPassword)
{
    const QString file = writeTemplate(u"加密.xlsx"_s, 3, { { 3, { u"序号"_s, u"入职日期"_s } } });
    {
        workbook::Workbook book = workbook::Workbook::open(home->filePath(file));
        book.save(home->filePath(file), u"开启'密码1"_s);
    }
    for (const auto &[password, outcome] :
        { std::pair { u"开启'密码1"_s, TemplateReport::Outcome::Presented },
            std::pair { u"错误"_s, TemplateReport::Outcome::EndedSilently } }) {
        SCOPED_TRACE(password.toStdString());
        const QString number = addReport(
            u"加密"_s, { { u"报表模板名称"_s, file }, { u"打开excel密码"_s, password } });
        EXPECT_EQ(build(number).outcome, outcome);
        EXPECT_TRUE(prompter.empty());
    }
    ASSERT_EQ(presenter->presented().size(), 1);
    workbook::Workbook book = presented();
    EXPECT_TRUE(book.wasEncrypted()) << "the report keeps the template's open password";
    EXPECT_THROW(
        workbook::Workbook::open(presenter->presented().first().filePath), workbook::WrongPassword);
    EXPECT_EQ(book.sheet(3).cell(2, 1), CellValue::number(30));
}

TEST_F(TemplateReportTest, LegacyTemplateConvertedOrExplained)
{
    ASSERT_TRUE(
        QFile::copy(testsupport::sourceDir() + u"/tests/platform/workbook/fixtures/legacy.xls"_s,
            home->filePath(u"报表模板/旧格式.xlt"_s)));
    const QString number = addReport(u"旧格式"_s,
        { { u"报表模板名称"_s, u"报表模板/旧格式.xlt"_s }, { u"接收数据工作表序号"_s, u"2"_s } });
    {
        // No LibreOffice on the path: the user learns why nothing opens.
        QTemporaryDir empty;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", empty.path().toUtf8());
        const TemplateReport::Result result = build(number);
        qputenv("PATH", path);
        EXPECT_EQ(result.outcome, TemplateReport::Outcome::EndedSilently);
        ASSERT_EQ(prompter.messages().size(), 1);
        EXPECT_TRUE(prompter.last().text.contains(u"LibreOffice"_s));
    }
    if (QStandardPaths::findExecutable(u"soffice"_s).isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    prompter.clear();
    ASSERT_EQ(build(number).outcome, TemplateReport::Outcome::Presented);
    workbook::Workbook book = presented();
    EXPECT_EQ(book.sheet(1).cell(2, 1), CellValue::text(u"张三"_s))
        << "the template's own cells stay";
    EXPECT_EQ(book.sheet(2).cell(2, 1), CellValue::number(30));
    EXPECT_TRUE(prompter.empty());
}

TEST_F(TemplateReportTest, StatementsIntoTheirTargets)
{
    const QString file = writeTemplate(
        u"语句.xlsx"_s, 3, { { 2, { u"序号"_s, u"a"_s, u"b"_s, u"c"_s } }, { 3, { u"序号"_s } } });
    const QString number = addReport(u"语句"_s,
        { { u"报表模板名称"_s, file },
            { u"sql1"_s,
                u"select 姓名, '0012.50', 入职日期 from table1 where 部门='下拉框A' order by 序号"_s },
            { u"sql1表号行号列号"_s, u"2,5,3"_s }, { u"sql1设置日期格式的列"_s, u"E"_s },
            // A target without a column, and a statement without a target: skipped or refused.
            { u"sql2"_s, u"select 1"_s }, { u"sql2表号行号列号"_s, u""_s },
            { u"sql3"_s, u"select 序号 from table1 where 姓名='下拉框B'"_s },
            { u"sql3表号行号列号"_s, u"1,2,1"_s } });
    const TemplateReport::Result result = build(number, { u"技术部"_s, u"x' or '1'='1"_s });
    ASSERT_EQ(result.outcome, TemplateReport::Outcome::Presented) << result.detail.toStdString();
    EXPECT_TRUE(prompter.empty());
    workbook::Workbook book = presented();
    workbook::Worksheet sheet = book.sheet(2);
    EXPECT_TRUE(sheet.cell(4, 3).isEmpty());
    EXPECT_EQ(sheet.cell(5, 3).type(), CellType::Text) << "C5: the first name";
    EXPECT_EQ(sheet.cell(5, 4), CellValue::number(12.5)) << "within the measured columns B:D";
    EXPECT_EQ(sheet.cell(5, 5).type(), CellType::Text) << "E lies beyond the headings: no pass";
    EXPECT_EQ(sheet.numberFormat(5, 5), u"yyyy/m/d;@"_s);
    EXPECT_EQ(sheet.numberFormat(2, 5), u"yyyy/m/d;@"_s) << "formatted from row 2";
    EXPECT_EQ(sheet.cell(10, 3).type(), CellType::Text) << "six in 技术部";
    EXPECT_TRUE(sheet.cell(11, 3).isEmpty());
    EXPECT_TRUE(book.sheet(1).cell(2, 1).isEmpty()) << "the quoted text matched no name";
}

TEST_F(TemplateReportTest, StatementFailuresEndTheBuild)
{
    const QString file = writeTemplate(u"失败.xlsx"_s, 3, { { 3, { u"序号"_s } } });
    struct Case
    {
        const char *name;
        QString target2;
        QString statement2;
        RecordingPrompter::Kind kind;
        QString text;
        QString cause; // in the second line; empty: no second line
    };
    const Case cases[] = {
        { "two-element target refused", u"2,5"_s, u"select 2"_s, RecordingPrompter::Kind::Plain,
            u"第2个sql语句的表数行数列数设置不正确！"_s, {} },
        { "server error after statement 1", u"1,3,1"_s, u"select * from 没有这个表"_s,
            RecordingPrompter::Kind::Error, u"生成报表的sql语句错误，请在报表目录设置中修改！"_s,
            u"没有这个表"_s },
        { "worksheet beyond the workbook", u"9,1,1"_s, u"select 2"_s,
            RecordingPrompter::Kind::Error, u"生成报表的sql语句错误，请在报表目录设置中修改！"_s,
            u"9"_s },
        { "placeholder outside quotes takes only numbers", u"1,3,1"_s,
            u"select 序号 from table1 where 序号=下拉框A"_s, RecordingPrompter::Kind::Error,
            u"生成报表的sql语句错误，请在报表目录设置中修改！"_s, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompter.clear();
        const QString number = addReport(u"失败"_s,
            { { u"报表模板名称"_s, file }, { u"sql1"_s, u"select 'first'"_s },
                { u"sql1表号行号列号"_s, u"1,2,1"_s }, { u"sql2"_s, c.statement2 },
                { u"sql2表号行号列号"_s, c.target2 }, { u"sql3"_s, u"select 'third'"_s },
                { u"sql3表号行号列号"_s, u"1,9,1"_s } });
        const int before = presenter->presented().size();
        const TemplateReport::Result result = build(number, { u"1 or 1=1"_s });
        EXPECT_EQ(result.outcome, TemplateReport::Outcome::EndedPresented);
        ASSERT_EQ(prompter.messages().size(), 1);
        EXPECT_EQ(prompter.last().kind, c.kind);
        // The stored text, and the cause (the backend's message) below it.
        EXPECT_EQ(prompter.last().text.section(u'\n', 0, 0), c.text);
        const QString cause = prompter.last().text.section(u'\n', 1);
        if (c.cause.isEmpty())
            EXPECT_TRUE(cause.isEmpty()) << cause.toStdString();
        else
            EXPECT_TRUE(cause.contains(c.cause)) << cause.toStdString();
        // The workbook is handed over as far as it was filled.
        ASSERT_EQ(presenter->presented().size(), before + 1);
        workbook::Workbook book = presented(before);
        const bool substitutionFailed = c.statement2.contains(u"下拉框"_s);
        EXPECT_EQ(book.sheet(1).cell(2, 1).isEmpty(), substitutionFailed);
        if (!substitutionFailed) {
            EXPECT_EQ(book.sheet(1).cell(2, 1), CellValue::text(u"first"_s));
        }
        EXPECT_TRUE(book.sheet(1).cell(9, 1).isEmpty()) << "statement 3 never runs";
    }
}

} // namespace
} // namespace reportstest
