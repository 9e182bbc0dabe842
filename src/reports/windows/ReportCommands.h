#pragma once

namespace ui {
class CommandRegistry;
}

namespace reports {

// Adds the report commands of the main window: building the clicked report
// (ui::commandnames::buildReport), 打开报表 of the script-report query panel
// and 下载excel (Command2) of the query bar.
void registerCommands(ui::CommandRegistry &registry);

} // namespace reports
