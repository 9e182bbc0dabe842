#include "data/windows/DataCommands.h"

#include "ui/CommandContext.h"
#include "ui/CommandRegistry.h"

namespace data {

using namespace Qt::StringLiterals;

void registerCommands(ui::CommandRegistry &registry)
{
    (void)registry;
}

} // namespace data
