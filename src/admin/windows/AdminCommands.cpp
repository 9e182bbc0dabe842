#include "admin/windows/AdminCommands.h"

#include "admin/PasswordChange.h"
#include "admin/windows/JiqimaWindow.h"
#include "admin/windows/PasswordDialog.h"
#include "admin/windows/UserManagerWindow.h"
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

// "用户管理(&U)".
void manageUsers(ui::CommandContext &context)
{
    UserManagerWindow window(context.store(), context.prompter(), context.ownerWidget());
    if (window.openGrid())
        window.exec();
}

// "登录电脑管理(&m)".
void manageComputers(ui::CommandContext &context)
{
    JiqimaWindow window(context.store(), context.prompter(), context.ownerWidget());
    if (window.openGrid())
        window.exec();
}

} // namespace

void registerCommands(ui::CommandRegistry &registry)
{
    registry.add({ u"mnuUserMgmt"_s, core::Right::UserManagement, manageUsers });
    registry.add({ u"password"_s, core::Right::ChangePassword, changePassword });
    registry.add({ u"jiqimaguanli"_s, core::Right::ComputerList, manageComputers });
}

} // namespace admin
