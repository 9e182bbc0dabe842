#include "app/windows/AppCommands.h"

#include "app/windows/SoftwareInfoDialog.h"
#include "ui/CommandContext.h"
#include "ui/CommandRegistry.h"

namespace app {

using namespace Qt::StringLiterals;

void registerCommands(ui::CommandRegistry &registry)
{
    registry.add({ u"logininfo"_s, core::Right::SoftwareInfo, [](ui::CommandContext &context) {
                      SoftwareInfoDialog dialog(
                          context.store(), context.prompter(), context.ownerWidget());
                      if (dialog.load())
                          dialog.exec();
                  } });
}

} // namespace app
