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
#include <QComboBox>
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

// A control of the main window's data panel by its object name.
template <typename T> T *panelControl(ui::CommandContext &context, const QString &name)
{
    QWidget *owner = context.ownerWidget();
    return owner ? owner->findChild<T *>(name) : nullptr;
}

// 上传 of the data panel: into the table open in the grid, with Combo4's
// mode; afterwards the grid follows the new column names.
void uploadOpenTable(ui::CommandContext &context)
{
    core::Store &store = context.store();
    const core::CurrentTableContext &current = store.current;
    const QComboBox *modeBox = panelControl<QComboBox>(context, u"Combo4"_s);
    UploadProgress progress(context.ownerWidget());
    UploadOptions options;
    options.mode = modeBox ? modeBox->currentText().trimmed() : QString();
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
    if (QWidget *scope = panelControl<QWidget>(context, u"Combo5"_s))
        scope->show();
    const bool audited = current.currentAuditRequired == u"是";
    for (const QString &name : { u"审核"_s, u"取消审核"_s })
        if (QWidget *button = panelControl<QWidget>(context, name))
            button->setVisible(audited);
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
