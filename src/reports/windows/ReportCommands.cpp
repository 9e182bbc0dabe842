#include "reports/windows/ReportCommands.h"

#include "core/Prompter.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "data/DataBrowser.h"
#include "platform/sql/Connection.h"
#include "reports/DesktopPresenter.h"
#include "reports/ReportBuild.h"
#include "reports/RowDownload.h"
#include "reports/ScriptReport.h"
#include "reports/WordReport.h"
#include "reports/windows/CategoryDirectoryEditor.h"
#include "reports/windows/ProgressDialog.h"
#include "reports/windows/ReportDirectoryEditor.h"
#include "ui/CommandContext.h"
#include "ui/CommandNames.h"
#include "ui/CommandRegistry.h"

#include <QDesktopServices>
#include <QUrl>

namespace reports {

using namespace Qt::StringLiterals;

namespace {

// A presenter that opens the viewer, with the window's status label and a
// progress dialog.
class WindowPresenter
{
public:
    explicit WindowPresenter(ui::CommandContext &context)
        : m_presenter({ context.programFolder(), {}, true })
    {
        m_presenter.setStatusHandler(
            [&context](const QString &text) { context.setStatusText(text); });
        m_presenter.setProgressWindow(&m_progress);
    }

    DesktopPresenter &presenter() { return m_presenter; }
    ProgressDialog &progress() { return m_progress; }

private:
    ProgressDialog m_progress;
    DesktopPresenter m_presenter;
};

// The folder of finished Word documents, shown with the desktop's handler.
void openFolder(const QString &folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// The shared connection's cancellation, for the progress window's cancel.
std::shared_ptr<sql::Cancellation> cancellationOf(core::Store &store)
{
    return store.sharedConnection ? store.sharedConnection->cancellation() : nullptr;
}

void buildReport(ui::CommandContext &context)
{
    core::Store &store = context.store();
    WindowPresenter window(context);
    const ProgressDialog::WorkScope work(
        window.progress(), cancellationOf(store), store.report.reportName);
    if (WordReport::isWordTemplate(store.report.templateName)) {
        WordReport word(store, context.prompter(), window.presenter());
        word.setProgramFolder(context.programFolder());
        const WordReport::Result written = word.buildFromTable();
        if (written.outcome == WordReport::Outcome::Written)
            openFolder(written.folder);
        return;
    }
    (void)buildTemplateReport(store, context.prompter(), window.presenter(), context.queryPanel());
}

void generateScriptReport(ui::CommandContext &context)
{
    WindowPresenter window(context);
    const ProgressDialog::WorkScope work(
        window.progress(), cancellationOf(context.store()), context.store().report.reportName);
    const ScriptReport::Result result = ScriptReport(
        context.store(), context.prompter(), window.presenter(), context.queryPanel())
                                            .generate();
    if (result.outcome == ScriptReport::Outcome::WordWritten)
        openFolder(result.detail);
}

// "下载excel": every row the query bar selects into a new workbook.
void download(ui::CommandContext &context)
{
    core::Store &store = context.store();
    if (!RowDownload::permitted(store)) {
        context.prompter().information(core::standardTitle(), store.settings.noPermissionText);
        return;
    }
    const sql::Result<QString> statement
        = data::DataBrowser::downloadStatement(store, context.queryBarInput());
    if (!statement) {
        core::showQueryFailed(context.prompter(), statement.error().message);
        return;
    }
    if (statement->isEmpty())
        return;
    WindowPresenter window(context);
    const ProgressDialog::WorkScope work(
        window.progress(), cancellationOf(store), context.currentNodeCaption());
    RowDownload rows(store, context.prompter(), window.presenter());
    (void)rows.run({ statement.value(), {}, data::DataBrowser::downloadColumns(store),
        context.currentNodeCaption() });
}

// "分类目录设置": the grid stays empty when its rows cannot be read.
void openCategoryDirectory(ui::CommandContext &context)
{
    CategoryDirectoryEditor editor(context.store(), context.prompter(), context.ownerWidget());
    (void)editor.loadRows();
    editor.exec();
}

// "报表目录设置".
void openReportDirectory(ui::CommandContext &context)
{
    ReportDirectoryEditor editor(context.store(), context.prompter(), context.ownerWidget());
    (void)editor.loadRows();
    editor.exec();
}

} // namespace

void registerCommands(ui::CommandRegistry &registry)
{
    registry.add({ ui::commandnames::buildReport, core::Right::None, buildReport });
    registry.add(
        { ui::commandnames::generateScriptReport, core::Right::None, generateScriptReport });
    registry.add({ u"Command2"_s, core::Right::None, download });
    registry.add({ u"onemenu"_s, core::Right::DirectorySettings, openCategoryDirectory });
    registry.add({ u"twomenu"_s, core::Right::DirectorySettings, openReportDirectory });
}

} // namespace reports
