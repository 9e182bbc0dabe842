#pragma once

namespace ui {
class CommandRegistry;
}

namespace mainwindow {

// Adds the main window's own commands: 使用帮助 (mnuHelpCHM) opens the help
// text of the template folder with the desktop's handler.
void registerCommands(ui::CommandRegistry &registry);

} // namespace mainwindow
