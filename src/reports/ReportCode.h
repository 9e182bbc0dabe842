#pragma once

// The report code: up to five pages of VBScript stored with the report
// (store.report.reportCode, every apostrophe stored as "///"). It runs as the
// body of the procedure Mycode168 with the query panel's drop-downs A to E as
// the objects Combo1 to Combo5, reaches the database through ADODB.Connection
// (an empty connection string opens the program's own connection) and leaves
// its values in the table reportcode as (表数, 行数, 列数, 数据) rows. The
// program then writes each value into that cell of the report workbook.
//
// Used in two places: TemplateReport runs it after the fill (as its
// ReportCodeRunner), ScriptReport when the query panel's 打开报表 is pressed.

#include "reports/TemplateReport.h"

#include <QString>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace workbook {
class Workbook;
}

namespace reports {

class Presenter;
class QueryPanel;

// "生成报表的代码错误，请在报表代码编辑器中修改！"
QString codeErrorText();
// "生成报表代码中的表数、行数、列数不正确！"
QString cellAddressErrorText();

class ReportCode : public ReportCodeRunner
{
public:
    ReportCode(
        core::Store &store, core::Prompter &prompter, Presenter &presenter, QueryPanel &panel);

    enum class RunOutcome {
        Ran,
        LoadFailed, // the code did not compile, or reportcode could not be emptied; nothing ran
        RunFailed, // the code raised an error it did not handle
    };
    struct RunResult
    {
        RunOutcome outcome = RunOutcome::Ran;
        QString detail; // the script error ("line N: description (number)") or database error
    };

    // Empties reportcode, then runs store.report.reportCode. No message is
    // shown here; MsgBox in the code goes to the Prompter.
    RunResult run();

    enum class CellOutcome {
        Written,
        BadRow, // a row whose 表数, 行数 or 列数 is NULL or not a number
        Failed, // reportcode could not be read, or a cell refused the value
    };
    struct CellResult
    {
        CellOutcome outcome = CellOutcome::Written;
        int written = 0; // cells written before the end
        QString detail;
    };

    // Writes the rows of reportcode (in the order they were added) into
    // `book`: worksheet 表数 becomes the active one and the cell at row
    // 行数, column 列数 gets 数据 — a number when 数据 is a numeric text
    // ("12.50" → 12.5), the text as it is otherwise, an empty cell for NULL.
    // Stops at the first row it cannot write; the earlier cells stay.
    // No message is shown here.
    CellResult writeCells(workbook::Workbook &book);

    // TemplateReport's step: run the code and write its cells. A code that
    // does not load gives SettingsError (TemplateReport shows the settings
    // message); a run-time error shows codeErrorText() with the error icon
    // and ends the build with the workbook as far as it was filled. A bad
    // row of a single-source report shows cellAddressErrorText(); with
    // several sources, and for any other failure while writing, the build
    // ends without a message. The workbook goes to the user in every case.
    Outcome runInReport(workbook::Workbook &book, bool severalSources) override;

private:
    core::Store &m_store;
    core::Prompter &m_prompter;
    Presenter &m_presenter;
    QueryPanel &m_panel;
};

} // namespace reports
