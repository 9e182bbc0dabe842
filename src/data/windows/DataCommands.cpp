#include "data/windows/DataCommands.h"

#include "data/windows/DataTableDirectoryEditor.h"
#include "ui/CommandContext.h"
#include "ui/CommandRegistry.h"

#include <QWidget>

namespace data {

using namespace Qt::StringLiterals;

namespace {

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
    registry.add({ u"tablezidinyi"_s, core::Right::DirectorySettings, openDataTableDirectory });
}

} // namespace data
