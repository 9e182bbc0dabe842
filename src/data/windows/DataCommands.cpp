#include "data/windows/DataCommands.h"

#include "core/Prompter.h"
#include "core/Store.h"
#include "data/Backup.h"
#include "data/CleanupScript.h"
#include "data/DataMessages.h"
#include "data/Upload.h"
#include "data/windows/DataTableDirectoryEditor.h"
#include "data/windows/UploadDialog.h"
#include "data/windows/UploadProgress.h"
#include "reports/DesktopPresenter.h"
#include "ui/CommandContext.h"
#include "ui/CommandRegistry.h"

#include <QApplication>
#include <QWidget>

namespace data {

using namespace Qt::StringLiterals;

namespace {

// "数据备份(&b)": the tables the user's 备份数据范围 covers; the range is
// checked by the backup itself.
void backup(ui::CommandContext &context)
{
    reports::DesktopPresenter presenter({ context.programFolder(), {}, true });
    presenter.setStatusHandler([&context](const QString &text) { context.setStatusText(text); });
    Backup(context.store(), context.prompter(), presenter, context.programFolder())
        .run(Backup::Scope::UserRange);
}

const QString kAuditColumns = u",上传人,审核状态,审核人,审核时间"_s;

// 上传 of the data panel: into the table open in the grid, with Combo4's
// mode; afterwards the grid follows the new column names.
void uploadOpenTable(ui::CommandContext &context)
{
    core::Store &store = context.store();
    const core::CurrentTableContext &current = store.current;
    UploadProgress progress(context.ownerWidget());
    UploadOptions options;
    options.mode = context.uploadMode();
    options.progress = [&progress](int done, int total) { return progress.progress(done, total); };
    const UploadResult result = Upload(store, context.prompter(), context.programFolder())
                                    .run({ current.currentTable, current.currentTableNumber,
                                             current.currentClosingStatus },
                                        options);
    if (result.outcome != UploadOutcome::Committed)
        return;

    const QString before = store.current.currentFieldList;
    store.current.currentFieldList = result.newFieldList + kAuditColumns;
    if (store.current.currentShownFieldList.isEmpty() || store.current.currentFieldList == before)
        context.refreshGrid();
    else
        context.prompter().plain(messages::shownFieldsChanged());

    if (!store.user.auditRange.covers(current.currentTableNumber))
        return;
    context.showAuditControls(current.currentAuditRequired == u"是");
}

// 数据整理 (Command4): the manual cleanup script of the open table.
void runCleanup(ui::CommandContext &context)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CleanupScript cleanup(context.store(), context.prompter());
    cleanup.runManual();
    QApplication::restoreOverrideCursor();
}

// "数据表目录设置": the grid stays empty when its rows cannot be read.
void openDataTableDirectory(ui::CommandContext &context)
{
    DataTableDirectoryEditor editor(context.store(), context.prompter(), context.ownerWidget());
    (void)editor.loadRows();
    editor.exec();
}

} // namespace

void registerCommands(ui::CommandRegistry &registry)
{
    registry.add({ u"beifen"_s, core::Right::None, backup });
    registry.add({ u"上传"_s, core::Right::None, uploadOpenTable });
    registry.add({ u"updata"_s, core::Right::None, [](ui::CommandContext &context) {
                      UploadDialog dialog(context, context.ownerWidget());
                      dialog.exec();
                  } });
    registry.add({ u"Command4"_s, core::Right::None, runCleanup });
    registry.add({ u"tablezidinyi"_s, core::Right::DirectorySettings, openDataTableDirectory });
}

} // namespace data
