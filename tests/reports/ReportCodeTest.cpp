#include "ReportFixture.h"

#include "reports/QueryPanel.h"
#include "reports/ReportCode.h"
#include "reports/ReportMessages.h"
#include "reports/ReportOpening.h"
#include "reports/TemplateReport.h"

using namespace Qt::StringLiterals;
using reports::ReportCode;
using reports::TemplateReport;
using testsupport::RecordingPrompter;
using workbook::CellValue;

namespace reportstest {
namespace {

class ReportCodeTest : public ReportFixture
{
protected:
    ReportCode::RunResult run(const QString &storedCode)
    {
        store.report.reportCode = storedCode;
        return ReportCode(store, prompter, *presenter, panel).run();
    }

    void addCodeRows(const QString &values)
    {
        exec(u"insert into reportcode (表数, 行数, 列数, 数据) values "_s + values);
    }

    reports::QueryPanel panel;
};

// Stored code holds "///" wherever the code means an apostrophe.
TEST_F(ReportCodeTest, StoredApostrophesRunAsApostrophes)
{
    panel.setText(0, u"行政部"_s);
    ReportCode::RunResult ran = run(u"MsgBox \"读到\" & Combo1.Text ///ok///\r\n"
                                    "///MsgBox \"不显示\"\r\n"
                                    "Combo2.Text = \"部门=///\" & Combo1 & \"///\""_s);
    ASSERT_EQ(ran.outcome, ReportCode::RunOutcome::Ran) << ran.detail.toStdString();
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, RecordingPrompter::Kind::Plain);
    EXPECT_EQ(prompter.last().text, u"读到行政部"_s);
    EXPECT_EQ(panel.dropDown(1).text, u"部门='行政部'"_s);

    // "Msgbox ///ok///" is a MsgBox without a prompt followed by a comment,
    // never the text ok.
    prompter.clear();
    ran = run(u"Msgbox ///ok///"_s);
    EXPECT_EQ(ran.outcome, ReportCode::RunOutcome::RunFailed);
    EXPECT_TRUE(prompter.empty());

    EXPECT_EQ(run(u"If x Then"_s).outcome, ReportCode::RunOutcome::LoadFailed);
}

// Combo1 to Combo5 are drop-downs A to E with the members of a combo box.
TEST_F(ReportCodeTest, DropDownsAsComboBoxes)
{
    panel.setText(2, u"旧"_s);
    const ReportCode::RunResult ran = run(u"Combo3.Clear\r\n"
                                          "MsgBox \"[\" & Combo3.Text & \"]\"\r\n"
                                          "Combo3.AddItem \"甲\"\r\n"
                                          "Combo3.AddItem \"乙\"\r\n"
                                          "Combo3.AddItem \"丙\", 0\r\n"
                                          "Combo3.ListIndex = 2\r\n"
                                          "MsgBox Combo3.ListCount & Combo3.List(0) & Combo3 & "
                                          "Combo3.ListIndex & TypeName(Combo5)\r\n"
                                          "Combo3.RemoveItem 0\r\n"
                                          "MsgBox Combo3.ListIndex & Combo3.Visible\r\n"
                                          "On Error Resume Next\r\n"
                                          "Combo3.ListIndex = 9\r\n"
                                          "MsgBox Err.Number\r\n"_s);
    ASSERT_EQ(ran.outcome, ReportCode::RunOutcome::Ran) << ran.detail.toStdString();
    QStringList shown;
    for (const RecordingPrompter::Message &message : prompter.messages())
        shown << message.text;
    EXPECT_EQ(shown, (QStringList { u"[]"_s, u"3丙乙2ComboBox"_s, u"1False"_s, u"381"_s }));
    EXPECT_EQ(panel.dropDown(2).items, (QStringList { u"甲"_s, u"乙"_s }));
    EXPECT_EQ(panel.dropDown(2).text, u"乙"_s);
}

// The code reaches reportcode through ADODB on the program's own
// connection; the rows become cells: numeric texts as numbers, other texts
// as they are, NULL as an empty cell.
TEST_F(ReportCodeTest, ReportCodeRowsBecomeCells)
{
    addCodeRows(u"(1, 9, 9, 'from an earlier run')"_s);
    const ReportCode::RunResult ran
        = run(u"Set conn = CreateObject(\"ADODB.Connection\")\r\n"
              "conn.Open \"\"\r\n"
              "ins = \"insert into reportcode (表数, 行数, 列数, 数据) values \"\r\n"
              "conn.Execute ins & \"(2, 5, 3, ///12.50///)\"\r\n"
              "conn.Execute ins & \"(2, 6, 3, ///A-12///)\"\r\n"
              "conn.Execute ins & \"(1, 2, 2, NULL)\"\r\n"
              "conn.Execute ins & \"(1, 3, 1, /// -7 ///)\"\r\n"
              "conn.Execute ins & \"(1, 4, 1, ///1e3///)\"\r\n"
              "conn.Execute ins & \"(1, 5, 1, ///2024-01-05///)\"\r\n"
              "conn.Execute ins & \"(1, 6, 1, //////)\"\r\n"
              "conn.Execute ins & \"(2, 5, 4, ///0012///)\"\r\n"
              "conn.Close"_s);
    ASSERT_EQ(ran.outcome, ReportCode::RunOutcome::Ran) << ran.detail.toStdString();

    workbook::Workbook book = workbook::Workbook::create();
    book.addSheet();
    book.sheet(1).setCell(2, 2, CellValue::text(u"模板里的字"_s));
    book.sheet(1).setCell(6, 1, CellValue::number(5));
    const ReportCode::CellResult written
        = ReportCode(store, prompter, *presenter, panel).writeCells(book);
    ASSERT_EQ(written.outcome, ReportCode::CellOutcome::Written) << written.detail.toStdString();
    EXPECT_EQ(written.written, 8);

    EXPECT_EQ(book.sheet(2).cell(u"C5"_s), CellValue::number(12.5));
    EXPECT_EQ(book.sheet(2).cell(u"C6"_s), CellValue::text(u"A-12"_s));
    EXPECT_EQ(book.sheet(2).cell(u"D5"_s), CellValue::number(12));
    EXPECT_TRUE(book.sheet(1).cell(u"B2"_s).isEmpty());
    EXPECT_EQ(book.sheet(1).cell(u"A3"_s), CellValue::number(-7));
    EXPECT_EQ(book.sheet(1).cell(u"A4"_s), CellValue::number(1000));
    EXPECT_EQ(book.sheet(1).cell(u"A5"_s), CellValue::text(u"2024-01-05"_s));
    EXPECT_TRUE(book.sheet(1).cell(u"A6"_s).isEmpty());
    EXPECT_TRUE(book.sheet(1).cell(u"I9"_s).isEmpty()) << "the earlier run's rows are gone";
    EXPECT_EQ(book.activeSheet(), 2);
    EXPECT_TRUE(prompter.empty());
}

// A row that names no cell ends the writing; the rows before it stay.
TEST_F(ReportCodeTest, BadRowsStopAfterTheEarlierRows)
{
    const struct
    {
        const char *name;
        QString badRow;
        ReportCode::CellOutcome outcome;
    } cases[] = {
        { "NULL row", u"(1, NULL, 1, 'b')"_s, ReportCode::CellOutcome::BadRow },
        { "NULL sheet", u"(NULL, 3, 1, 'b')"_s, ReportCode::CellOutcome::BadRow },
        { "NULL column", u"(1, 3, NULL, 'b')"_s, ReportCode::CellOutcome::BadRow },
        { "text column", u"(1, 3, 'B', 'b')"_s, ReportCode::CellOutcome::BadRow },
        { "no such sheet", u"(9, 3, 1, 'b')"_s, ReportCode::CellOutcome::Failed },
        { "row 0", u"(1, 0, 1, 'b')"_s, ReportCode::CellOutcome::Failed },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        exec(u"delete from reportcode"_s);
        addCodeRows(u"(1, 2, 1, 'a')"_s);
        addCodeRows(c.badRow);
        addCodeRows(u"(1, 4, 1, 'c')"_s);
        workbook::Workbook book = workbook::Workbook::create();
        const ReportCode::CellResult written
            = ReportCode(store, prompter, *presenter, panel).writeCells(book);
        EXPECT_EQ(written.outcome, c.outcome);
        EXPECT_EQ(written.written, 1);
        EXPECT_EQ(book.sheet(1).cell(u"A2"_s), CellValue::text(u"a"_s));
        EXPECT_TRUE(book.sheet(1).cell(u"A4"_s).isEmpty());
        EXPECT_TRUE(book.sheet(1).cell(u"A3"_s).isEmpty());
    }
    EXPECT_TRUE(prompter.empty()) << "writeCells itself shows nothing";
}

// The code inside a template report, after the receiving worksheets are
// filled: its messages and what the user gets.
TEST_F(ReportCodeTest, InReportRunMessagesAndTheWorkbookKept)
{
    const QString templateName = writeTemplate(u"代码.xlsx"_s, 4,
        { { 3, { u"序号"_s, u"入职日期"_s, u"姓名"_s } },
            { 4, { u"序号"_s, u"月份"_s, u"销量"_s } } });
    const QString writeB2
        = u"Set conn = CreateObject(\"ADODB.Connection\")\r\n"
          "conn.Open \"\"\r\n"
          "conn.Execute \"insert into reportcode (表数, 行数, 列数, 数据) values (1, 2, 2, ///代码写的///)\"\r\n"_s;
    const QString badRow
        = u"conn.Execute \"insert into reportcode (表数, 行数, 列数, 数据) values (1, NULL, 2, ///x///)\"\r\n"_s;
    const struct
    {
        const char *name;
        QString code;
        bool severalSources;
        TemplateReport::Outcome outcome;
        RecordingPrompter::Kind kind; // of the one message, when there is one
        QString message;
        QString b2; // sheet 1 B2 of the presented workbook
    } cases[] = {
        { "code ran", writeB2, false, TemplateReport::Outcome::Presented, {}, {}, u"代码写的"_s },
        { "run-time error", writeB2 + u"x = 1 / 0"_s, false,
            TemplateReport::Outcome::EndedPresented, RecordingPrompter::Kind::Error,
            reports::codeErrorText(), {} },
        { "does not load", u"If x Then"_s, false, TemplateReport::Outcome::SettingsError,
            RecordingPrompter::Kind::Information, reports::settingsErrorText(), {} },
        { "bad row, one source", writeB2 + badRow, false, TemplateReport::Outcome::EndedPresented,
            RecordingPrompter::Kind::Information, reports::cellAddressErrorText(), u"代码写的"_s },
        { "bad row, two sources", writeB2 + badRow, true, TemplateReport::Outcome::EndedPresented,
            {}, {}, u"代码写的"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompter.clear();
        const qsizetype presentedBefore = presenter->presented().size();
        QMap<QString, QVariant> row { { u"报表模板名称"_s, templateName },
            { u"代码内容1"_s, c.code } };
        if (c.severalSources) {
            row.insert(u"数据源"_s, u"table1,table2"_s);
            row.insert(u"接收数据工作表序号"_s, u"3,4"_s);
        }
        const QString number = addReport(u"代码报表"_s, row);
        ASSERT_EQ(
            reports::ReportOpening(store, prompter, *presenter).open(number, u"代码报表"_s).kind,
            reports::ReportOpening::Kind::Workbook);
        ReportCode code(store, prompter, *presenter, panel);
        TemplateReport report(store, prompter, *presenter);
        report.setReportCodeRunner(&code);
        const TemplateReport::Result result = report.build();
        EXPECT_EQ(result.outcome, c.outcome) << result.detail.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(prompter.empty());
        } else {
            ASSERT_EQ(prompter.messages().size(), 1);
            EXPECT_EQ(prompter.last().kind, c.kind);
            EXPECT_EQ(prompter.last().text, c.message);
        }
        if (c.outcome == TemplateReport::Outcome::SettingsError) {
            EXPECT_EQ(presenter->presented().size(), presentedBefore);
            continue;
        }
        // What was filled before the code stays in the workbook the user gets.
        ASSERT_EQ(presenter->presented().size(), presentedBefore + 1);
        workbook::Workbook book = presented(int(presentedBefore));
        EXPECT_EQ(book.sheet(3).cell(u"A2"_s), CellValue::number(30));
        if (c.severalSources) {
            EXPECT_EQ(book.sheet(4).cell(u"A2"_s), CellValue::number(12));
        }
        EXPECT_EQ(book.sheet(1).cell(u"B2"_s).toString(), c.b2);
    }
}

} // namespace
} // namespace reportstest
