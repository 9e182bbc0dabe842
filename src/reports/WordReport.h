#pragma once

// Builds Word reports: a report whose template is a Word document yields
// documents with the placeholders "第" + k + "处待替换" filled, saved in the
// report's Word folder. Two ways in:
//
//  - buildFromTable() — a report-mode click (after ReportOpening said Word)
//    and `tianbiao-cli report`: one document k.doc per row of the report's
//    source table, newest first, placeholder i taking column i (字段i);
//  - buildFromQueryPanel() — the query panel's 打开报表 after the report code
//    has run (ScriptReport runs it first): with report code longer than 40
//    characters one document 1.doc / 1.docx from the reportcode rows
//    (placeholder k takes row k's 数据, every other placeholder 1 to 50 is
//    emptied); otherwise one document k.doc per row of the first non-empty
//    report statement, its drop-down placeholders filled safely
//    (ReportStatements::substitute).
//
// The template is read once per run (a legacy .doc converted once) and never
// written; a template saved as a document; an encrypted template is opened
// with 打开excel密码 and its documents are encrypted with it too. At most
// kMaxDocuments documents are written in one run. Values are texts as the
// script engine's CStr gives them (NULL: empty), trimmed on the per-row
// paths; a statement with fewer columns leaves the missing placeholders empty.
//
// Output folder: store.report.wordFolder (or the override given to a build):
// "\" and "/" both separate, a relative folder lies below the program folder,
// a Windows drive or network path is refused with a message. The program's
// own folder (报表模板/word报表 of the program folder, used when none is set)
// is created when missing, private to the user (0700); a folder the user
// named that does not exist is refused (wordFolderMissingText), as every
// other output path a user gives. Older files there are never deleted; k.doc of an earlier
// run is replaced (never through a link: see ooxml::writeFileSafely).
//
// Messages: progress in the presenter's status (the main window's Label4).
// The table path ends with the done text in the status; the query-panel path
// asks "请点确定开始生成word报表！" before it writes and ends with the done
// text in an information box. No rows gives "还没有数据，没有生成word报表！"
// on both paths. Refusals (several source tables, a source that is no table
// of the database, a Windows folder, no code and no statement) use the
// information icon; a failure (template missing or unreadable, folder that
// cannot be created, a document that cannot be saved, a query that fails)
// uses the error icon, names the file and says how many documents were
// written. The status is hidden whenever a run ends without the done text.

#include <QString>
#include <QStringList>

#include <optional>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace sql {
struct RowSet;
}

namespace reports {

class Presenter;
class QueryPanel;

class WordReport
{
public:
    static constexpr int kMaxDocuments = 1000;

    enum class Outcome {
        Written, // documents written (see Result::written)
        NoData, // no row: "还没有数据，没有生成word报表！" shown, nothing written
        Refused, // a setting is wrong; the message says which, nothing written
        Failed, // ended early; the message names the file and the count written
    };

    struct Result
    {
        Outcome outcome = Outcome::Refused;
        QString detail; // the message shown, for logs and tianbiao-cli
        int written = 0; // documents written
        QString folder; // the output folder, absolute, ending in "/"
        QStringList files; // the documents written, in order
    };

    // Relative folders and the default Word folder lie below the current
    // directory (the program folder) unless setProgramFolder() says otherwise.
    WordReport(core::Store &store, core::Prompter &prompter, Presenter &presenter);

    void setProgramFolder(const QString &folder) { m_programFolder = folder; }

    // The table path for store.report (filled by ReportOpening). A non-empty
    // `outputFolder` replaces the report's Word folder (tianbiao-cli --out).
    // Needs the shared connection open.
    Result buildFromTable(const QString &outputFolder = {});

    // The query-panel path for store.report; `dropDownTexts` are the texts of
    // drop-downs A to E (QueryPanel::texts()). The report code must have run.
    Result buildFromQueryPanel(const QStringList &dropDownTexts, const QString &outputFolder = {});
    Result buildFromQueryPanel(const QueryPanel &panel, const QString &outputFolder = {});

    // Whether a report template name names a Word document (ends in "doc" or
    // "docx", as the report click tells the kinds apart).
    static bool isWordTemplate(const QString &templateName);

    // `folder` as a local folder (see above), ending in "/"; empty with
    // `refusal` set for a Windows drive or network path.
    static QString resolveFolder(
        const QString &folder, const QString &programFolder, QString *refusal);

private:
    struct Run;

    // Nothing when the run can go on; the ended run's result otherwise.
    std::optional<Result> prepare(Run &run, const QString &outputFolder);
    Result writePerRow(Run &run, const sql::RowSet &rows, bool trackStatus);
    Result writeFromCode(Run &run, const sql::RowSet &rows);
    Result refuse(const QString &text);
    // Creates `folder` (and missing folders above it) with mode 0700.
    static bool createPrivateFolder(const QString &folder);
    Result fail(const Run &run, const QString &reason, const QStringList &files);

    core::Store &m_store;
    core::Prompter &m_prompter;
    Presenter &m_presenter;
    QString m_programFolder;
};

} // namespace reports
