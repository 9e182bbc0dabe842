#pragma once

// Generates a script report: what the query panel's 打开报表 does.
//
// The report row is read again by its name, reportcode is emptied, the
// report code runs with the drop-downs as Combo1 to Combo5, the template is
// opened, the code's cells are written, the report statements add their
// values (with the drop-downs' texts), every worksheet gets the user's zoom
// and the workbook goes to the Presenter, opened at 代码生成打开工作表序号.
// The template itself is never written.
//
// Messages: a template name without an accepted ending ("报表模板名称不正确，
// 请重新设置！", plain box); a code that does not load or fails
// (codeErrorText(), error icon; nothing is generated); a template that does
// not open ("excel报表设置出错，请检查修改！", information icon); a bad
// reportcode row (cellAddressErrorText(), information icon; the workbook
// goes to the user with the cells written before it). A Word template is not
// generated from the query panel yet: an information box says so.

#include "reports/Presenter.h"

#include <QString>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace reports {

class QueryPanel;

class ScriptReport
{
public:
    enum class Outcome {
        Presented, // the workbook was saved and handed to the viewer
        EndedPresented, // the cells or statements ended the build; what was filled was presented
        Ended, // nothing generated; any message has been shown (see detail)
        SaveFailed, // the finished workbook could not be written (message shown)
        WordWritten, // a Word template: documents written into `detail`, the folder
        Cancelled, // cancelled (sql::Cancellation): nothing written, reportCancelledText() shown
    };

    struct Result
    {
        Outcome outcome = Outcome::Ended;
        QString detail; // what failed, for logs and tianbiao-cli
        Presentation presentation;
    };

    ScriptReport(
        core::Store &store, core::Prompter &prompter, Presenter &presenter, QueryPanel &panel);

    // Generates the report in store.report (filled by the click that showed
    // the panel). Needs the shared connection open.
    Result generate();

private:
    Result finish(workbook::Workbook &book, Outcome outcome, const QString &detail);
    bool cancelled() const;
    Result endCancelled();

    core::Store &m_store;
    core::Prompter &m_prompter;
    Presenter &m_presenter;
    QueryPanel &m_panel;
};

} // namespace reports
