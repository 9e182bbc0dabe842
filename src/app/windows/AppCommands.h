#pragma once

namespace ui {
class CommandRegistry;
}

namespace app {

// Adds the commands of the sign-in subsystem's windows to the main window:
// 软件信息设置 (logininfo, right 软件信息设置).
void registerCommands(ui::CommandRegistry &registry);

} // namespace app
