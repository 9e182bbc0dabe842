#pragma once

namespace ui {
class CommandRegistry;
}

namespace data {

// Adds the commands of the data-table windows to the main window.
void registerCommands(ui::CommandRegistry &registry);

} // namespace data
