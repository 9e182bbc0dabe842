#include "data/windows/DataCommands.h"

#include "data/Backup.h"
#include "reports/DesktopPresenter.h"
#include "ui/CommandContext.h"
#include "ui/CommandRegistry.h"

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

} // namespace

void registerCommands(ui::CommandRegistry &registry)
{
    registry.add({ u"beifen"_s, core::Right::None, backup });
}

} // namespace data
