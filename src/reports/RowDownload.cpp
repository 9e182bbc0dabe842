#include "reports/RowDownload.h"

#include "core/Prompter.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "reports/ColumnWidths.h"
#include "reports/ReportMessages.h"
#include "reports/SheetFill.h"
#include "workbook/Workbook.h"

namespace reports {

using namespace Qt::StringLiterals;

namespace {
// Widest a downloaded column gets, in characters: one long remark does not
// push the other columns out of sight.
constexpr double kMaximumColumnWidth = 50;
} // namespace

RowDownload::RowDownload(core::Store &store, core::Prompter &prompter, Presenter &presenter)
    : m_store(store)
    , m_prompter(prompter)
    , m_presenter(presenter)
{ }

bool RowDownload::permitted(const core::Store &store)
{
    return store.user.backupRange.covers(store.current.currentTableNumber.trimmed());
}

RowDownload::Outcome RowDownload::run(const DownloadRequest &request)
{
    const QString title = core::standardTitle();
    if (!permitted(m_store)) {
        m_prompter.information(title, m_store.settings.noPermissionText);
        return Outcome::NoPermission;
    }

    workbook::Workbook book = workbook::Workbook::create();
    try {
        if (!m_store.sharedConnection)
            throw StatementFailed { { u"没有打开数据库连接"_s, {} } };
        workbook::Worksheet sheet = book.sheet(1);
        copyQueryResult(*m_store.sharedConnection, request.statement, request.values, sheet, 2, 1);
        QVariantList names;
        for (const QString &name : request.columnList.split(u','))
            names << name;
        sheet.writeBlock(1, 1, { names });
        fitColumnWidths(sheet, kMaximumColumnWidth);
        sheet.rename(request.nodeCaption);
    } catch (const StatementFailed &) {
        m_prompter.information(title, settingsErrorText());
        return Outcome::Failed;
    } catch (const workbook::Error &) {
        m_prompter.information(title, settingsErrorText());
        return Outcome::Failed;
    }

    // The file is named apart from a report of the same caption.
    const Presentation presentation
        = m_presenter.present(book, request.nodeCaption + u"-数据下载"_s, {});
    if (!presentation.ok) {
        m_prompter.error(
            title, core::text(core::TextKey::ReportSaveFailed) + u"\n"_s + presentation.message);
        return Outcome::Failed;
    }
    if (!presentation.opened && !presentation.message.isEmpty())
        m_prompter.information(title, presentation.message);
    return Outcome::Presented;
}

} // namespace reports
