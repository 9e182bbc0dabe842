#include "admin/windows/AdminCommands.h"

#include "ui/CommandContext.h"
#include "ui/CommandRegistry.h"

namespace admin {

using namespace Qt::StringLiterals;

void registerCommands(ui::CommandRegistry &registry)
{
    (void)registry;
}

} // namespace admin
