#include "reports/TemplateReport.h"

#include "core/Prompter.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "platform/sql/Connection.h"
#include "reports/ReportMessages.h"
#include "reports/ReportStatements.h"
#include "reports/SheetFill.h"
#include "workbook/Workbook.h"

#include <QFileInfo>

#include <optional>

namespace reports {

using namespace Qt::StringLiterals;

TemplateReport::TemplateReport(core::Store &store, core::Prompter &prompter, Presenter &presenter)
    : m_store(store)
    , m_prompter(prompter)
    , m_presenter(presenter)
{ }

void TemplateReport::fillSource(workbook::Workbook &book, const QString &table,
    const QString &fields, const QString &auditRequired, const QString &dateColumns,
    int sheetNumber)
{
    m_presenter.step(u"正在读取数据表 %1 的数据…"_s.arg(table));
    book.setActiveSheet(sheetNumber);
    workbook::Worksheet sheet = book.sheet(sheetNumber);
    sql::Connection &db = *m_store.sharedConnection;
    const QString where = auditRequired == u"是" ? u"审核状态='已审核'"_s : QString();
    const QString statement
        = db.dialect().selectNewest(fields, table, m_store.report.rowLimit, where);
    copyQueryResult(db, statement, {}, sheet, 2, 1);
    m_presenter.step(u"正在整理数据表 %1 的数据格式…"_s.arg(table));
    applyFillFixups(sheet, u"BA1"_s, dateColumns);
    sheet.setActiveCell({ 2, 1 });
}

bool TemplateReport::cancelled() const
{
    return m_store.sharedConnection && m_store.sharedConnection->cancellation()->isCancelled();
}

TemplateReport::Result TemplateReport::endCancelled()
{
    m_presenter.finishWatching();
    m_presenter.setStatus({});
    m_prompter.information(core::standardTitle(), reportCancelledText());
    return { Outcome::Cancelled, reportCancelledText(), {} };
}

TemplateReport::Result TemplateReport::finish(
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

TemplateReport::Result TemplateReport::build()
{
    core::ReportContext &report = m_store.report;
    const bool watching = report.showOpening == u"是";

    // Until the template is open, failures end the build silently.
    m_presenter.setStatus(openingStatusText());
    std::optional<workbook::Workbook> book;
    try {
        book.emplace(workbook::Workbook::open(report.templatePath, report.openPassword));
        book->prepareForChanges(); // a legacy template is converted here
    } catch (const workbook::Unsupported &error) {
        // A legacy template with no converter installed: say what to do
        // instead of ending without a word.
        m_presenter.setStatus({});
        m_prompter.information(core::standardTitle(), error.message());
        return { Outcome::EndedSilently, error.message(), {} };
    } catch (const workbook::Error &error) {
        m_presenter.setStatus({});
        // A missing file is said, naming it; other failures end silently.
        if (!QFileInfo::exists(report.templatePath))
            m_prompter.information(core::standardTitle(), templateMissingText(report.templatePath));
        return { Outcome::EndedSilently, error.message() + u" "_s + error.detail(), {} };
    }

    // Filling the receiving worksheets.
    const bool several = report.dataSource.contains(u',');
    const auto applyWpsLimit = [&] {
        const double cap = leadingNumber(m_store.user.wpsDownloadMaxRows);
        if (isWpsViewer(m_presenter) && report.rowLimit > cap)
            report.rowLimit = int(cap);
    };
    try {
        if (!m_store.sharedConnection)
            throw StatementFailed { { u"没有打开数据库连接"_s, {} } };
        if (!several) {
            const int sheetNumber = int(leadingNumber(report.receivingSheets));
            book->setActiveSheet(sheetNumber);
            if (watching)
                m_presenter.beginWatching(report.reportName);
            applyWpsLimit();
            const core::ReportSource entry = report.sourceList.value(0);
            fillSource(*book, report.dataSource, m_store.current.currentFieldList,
                entry.auditRequired, entry.dateColumns, sheetNumber);
        } else {
            if (watching)
                m_presenter.beginWatching(report.reportName);
            applyWpsLimit();
            const qsizetype positions = report.receivingSheets.split(u',').size();
            for (qsizetype i = 0; i < positions; ++i) {
                // A position without a source table has nothing to fetch.
                const core::ReportSource entry = report.sourceList.value(i);
                if (entry.tableFileName.isEmpty())
                    continue;
                fillSource(*book, entry.tableFileName, entry.queryFields, entry.auditRequired,
                    entry.dateColumns, int(leadingNumber(entry.receivingSheet)));
            }
        }
    } catch (const StatementFailed &failure) {
        if (cancelled())
            return endCancelled();
        m_presenter.finishWatching();
        m_prompter.information(core::standardTitle(), settingsErrorText());
        m_presenter.setStatus({});
        return { Outcome::SettingsError, failure.error.message, {} };
    } catch (const workbook::Error &error) {
        m_presenter.finishWatching();
        m_prompter.information(core::standardTitle(), settingsErrorText());
        m_presenter.setStatus({});
        return { Outcome::SettingsError, error.message() + u" "_s + error.detail(), {} };
    }

    // The report code, then the report statements.
    if (!report.reportCode.isEmpty() && m_codeRunner) {
        m_presenter.step(u"正在运行报表代码…"_s);
        switch (m_codeRunner->runInReport(*book, several)) {
        case ReportCodeRunner::Outcome::Done:
            break;
        case ReportCodeRunner::Outcome::EndedOpen:
            return finish(*book, Outcome::EndedPresented, u"报表代码出错"_s);
        case ReportCodeRunner::Outcome::SettingsError:
            if (cancelled())
                return endCancelled();
            m_presenter.finishWatching();
            m_prompter.information(core::standardTitle(), settingsErrorText());
            m_presenter.setStatus({});
            return { Outcome::SettingsError, u"报表代码不能载入"_s, {} };
        }
    }
    ReportStatements statements(m_store, m_prompter, m_presenter);
    if (!statements.run(*book, m_dropDowns))
        return finish(*book, Outcome::EndedPresented, u"报表的sql语句出错"_s);

    // Zoom and the sheet to open with. A failure here ends the build without
    // a message; the workbook is handed over as it is.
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
        book->setActiveSheet(int(leadingNumber(report.openSheet)));
    } catch (const workbook::Error &error) {
        detail = error.message();
    }
    return finish(*book, Outcome::Presented, detail);
}

} // namespace reports
