#include "reports/ScriptReport.h"

#include "core/Directory.h"
#include "core/Prompter.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "platform/sql/Connection.h"
#include "reports/QueryPanel.h"
#include "reports/ReportCode.h"
#include "reports/ReportMessages.h"
#include "reports/ReportOpening.h"
#include "reports/ReportStatements.h"
#include "reports/WordReport.h"
#include "workbook/Workbook.h"

#include <QDir>

#include <optional>

namespace reports {

using namespace Qt::StringLiterals;

namespace {

// A stored path with either separator, below the program folder.
QString programPath(const QString &relative)
{
    QString path = relative.trimmed();
    path.replace(u'\\', u'/');
    return QDir::current().filePath(path);
}

} // namespace

ScriptReport::ScriptReport(
    core::Store &store, core::Prompter &prompter, Presenter &presenter, QueryPanel &panel)
    : m_store(store)
    , m_prompter(prompter)
    , m_presenter(presenter)
    , m_panel(panel)
{ }

bool ScriptReport::cancelled() const
{
    return m_store.sharedConnection && m_store.sharedConnection->cancellation()->isCancelled();
}

ScriptReport::Result ScriptReport::endCancelled()
{
    m_presenter.finishWatching();
    m_presenter.setStatus({});
    m_prompter.information(core::standardTitle(), reportCancelledText());
    return { Outcome::Cancelled, reportCancelledText(), {} };
}

ScriptReport::Result ScriptReport::finish(
    workbook::Workbook &book, Outcome outcome, const QString &detail)
{
    // Cancelled work is never handed over half done.
    if (cancelled())
        return endCancelled();
    Result result { outcome, detail,
        presentReport(m_presenter, m_prompter, book, m_store.report.reportName,
            m_store.report.openPassword) };
    if (!result.presentation.ok) {
        result.outcome = Outcome::SaveFailed;
        result.detail = result.presentation.message;
    }
    return result;
}

ScriptReport::Result ScriptReport::generate()
{
    const QString title = core::standardTitle();
    core::ReportContext &report = m_store.report;
    if (!m_store.sharedConnection)
        return { Outcome::Ended, u"没有打开数据库连接"_s, {} };
    sql::Connection &db = *m_store.sharedConnection;

    // The report row as it is now, found by its 序号 (another report of the
    // same name keeps its own code). Without a row the values of the click
    // stay.
    const sql::Result<std::optional<core::ReportRow>> row
        = core::Directory(db).report(report.reportNumber.toLongLong());
    if (!row)
        return { Outcome::Ended, row.error().message, {} };
    if (row.value()) {
        const QString templateName = row.value()->templateName.value_or(QString());
        if (!ReportOpening::hasTemplateEnding(templateName)) {
            m_prompter.plain(templateNameInvalidText());
            return { Outcome::Ended, templateNameInvalidText(), {} };
        }
        report.templateName = templateName;
        report.templatePath = programPath(templateName);
        report.wordFolder = ReportOpening::wordFolderOf(*row.value(), QDir::currentPath());
        ReportOpening::takeCodeAndStatements(*row.value(), report);
    }

    // reportcode is emptied and the code runs before anything is opened.
    ReportCode code(m_store, m_prompter, m_presenter, m_panel);
    const ReportCode::RunResult ran = code.run();
    if (ran.outcome != ReportCode::RunOutcome::Ran) {
        if (cancelled())
            return endCancelled();
        m_prompter.error(title, codeErrorText());
        return { Outcome::Ended, ran.detail, {} };
    }

    const QString templateName = report.templateName.trimmed();
    if (WordReport::isWordTemplate(templateName)) {
        // A Word template: documents from the code's rows or the statement.
        WordReport word(m_store, m_prompter, m_presenter);
        word.setProgramFolder(QDir::currentPath());
        const WordReport::Result written = word.buildFromQueryPanel(m_panel);
        if (written.outcome == WordReport::Outcome::Written)
            return { Outcome::WordWritten, written.folder, {} };
        return { Outcome::Ended, written.detail, {} };
    }

    m_presenter.setStatus(openingStatusText());
    std::optional<workbook::Workbook> book;
    try {
        book.emplace(workbook::Workbook::open(report.templatePath, report.openPassword));
    } catch (const workbook::Error &error) {
        m_presenter.setStatus({});
        m_prompter.information(title, settingsErrorText());
        return { Outcome::Ended, error.message() + u" "_s + error.detail(), {} };
    }
    if (report.showOpening == u"是")
        m_presenter.beginWatching(report.reportName);

    m_presenter.step(u"正在写入报表代码生成的数据…"_s);
    const ReportCode::CellResult written = code.writeCells(*book);
    if (written.outcome == ReportCode::CellOutcome::BadRow)
        m_prompter.information(title, cellAddressErrorText());
    if (written.outcome != ReportCode::CellOutcome::Written)
        return finish(*book, Outcome::EndedPresented, written.detail);

    ReportStatements statements(m_store, m_prompter, m_presenter);
    if (!statements.run(*book, m_panel.texts()))
        return finish(*book, Outcome::EndedPresented, u"报表的sql语句出错"_s);

    // Zoom and the sheet to open with; a failure here hands the workbook
    // over as it is.
    QString detail;
    try {
        const int zoom = m_store.user.excelZoom;
        if (zoom != 100) {
            for (int n = book->sheetCount(); n >= 1; --n) {
                book->setActiveSheet(n);
                workbook::Worksheet sheet = book->sheet(n);
                sheet.setZoom(zoom);
                sheet.setActiveCell({ 1, 1 });
            }
        }
        book->setActiveSheet(report.scriptOpenSheet);
    } catch (const workbook::Error &error) {
        detail = error.message();
    }
    return finish(*book, Outcome::Presented, detail);
}

} // namespace reports
