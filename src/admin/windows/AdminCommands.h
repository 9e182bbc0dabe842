#pragma once

namespace ui {
class CommandRegistry;
}

namespace admin {

// Adds the commands of the administration windows to the main window.
void registerCommands(ui::CommandRegistry &registry);

} // namespace admin
