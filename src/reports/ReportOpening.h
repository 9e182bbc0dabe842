#pragma once

// What a report-mode click on a report reads before anything is built: the
// report's twomenu row into store.report (ReportContext), the rights, the
// directory rows of its source tables and the test that the first source
// holds data. The main window calls it at a report click and tianbiao-cli
// report for the report it is asked for; both then build what kind() says.

#include <QString>

#include <functional>
#include <optional>

namespace core {
struct ReportRow;
struct ReportContext;
class Prompter;
class Store;
} // namespace core

namespace sql {
class Connection;
}

namespace reports {

class Presenter;

class ReportOpening
{
public:
    enum class Kind {
        Workbook, // build a template report (TemplateReport)
        Word, // build Word documents
        QueryPanel, // show the query panel of a script report
        Ended, // refused or failed; any message has been shown
    };

    struct Result
    {
        Kind kind = Kind::Ended;
        // Why the opening ended (for logs and tianbiao-cli): the message
        // shown, or the failure that ended it silently.
        QString detail;
    };

    // Progress texts go to the presenter's status; paths start at the current
    // directory (the program folder).
    ReportOpening(core::Store &store, core::Prompter &prompter, Presenter &presenter);
    // Progress texts go to `setStatus` (empty text: hide the status label);
    // template paths and the Word folder start at `programFolder`.
    using StatusHandler = std::function<void(const QString &text)>;
    ReportOpening(core::Store &store, core::Prompter &prompter, StatusHandler setStatus,
        QString programFolder);

    // Reads report `reportNumber` (its twomenu 序号) whose caption is
    // `reportName`. Needs the shared connection open. Refusals are shown
    // through the Prompter; unexpected failures (a failed query) end silently
    // with the status label hidden. store.report is reset first, then filled;
    // for a report with sources, store.current.currentTable and (one source)
    // currentFieldList are set as well.
    Result open(const QString &reportNumber, const QString &reportName);

    // The 序号 of the first twomenu row named `reportName`, if any.
    static std::optional<QString> findReportNumber(
        sql::Connection &connection, const QString &reportName);

    // Whether a trimmed template name has one of the six accepted endings
    // (case-sensitive).
    static bool hasTemplateEnding(const QString &templateName);

    // Takes the report code (pages joined with CR LF), the four statements
    // with their cells and date columns, and the sheet the script report
    // opens from `row` into `report`.
    static void takeCodeAndStatements(const core::ReportRow &row, core::ReportContext &report);
    // The Word output folder of `row` with a trailing separator: the
    // template folder's word报表/ below `programFolder` when not set.
    static QString wordFolderOf(const core::ReportRow &row, const QString &programFolder);

private:
    // `relative` (either separator) below the program folder.
    QString programPath(const QString &relative) const;

    core::Store &m_store;
    core::Prompter &m_prompter;
    StatusHandler m_setStatus;
    QString m_programFolder;
};

} // namespace reports
