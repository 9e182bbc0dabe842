#include "admin/windows/AdminCommands.h"

#include "admin/PasswordChange.h"
#include "admin/windows/PasswordDialog.h"
#include "ui/CommandContext.h"
#include "ui/CommandRegistry.h"

namespace admin {

using namespace Qt::StringLiterals;

namespace {

// "修改密码(&P)".
void changePassword(ui::CommandContext &context)
{
    PasswordChange change(context.store(), context.prompter());
    PasswordDialog dialog(change, context.ownerWidget());
    dialog.exec();
}

} // namespace

void registerCommands(ui::CommandRegistry &registry)
{
    registry.add({ u"password"_s, core::Right::ChangePassword, changePassword });
}

} // namespace admin
