#pragma once

#include "core/Rights.h"

#include <QHash>
#include <QString>

#include <functional>

namespace ui {

class CommandContext;

// A function of the program behind a menu item or button.
struct Command
{
    // The object name of the menu item or button that runs it ("mnuUserMgmt",
    // "updata", "上传", …), or one of the names in CommandNames.h for commands
    // that no control names.
    QString name;
    // The right the signed-in user must hold; the main window checks it
    // before `run` and shows the no-permission text otherwise.
    core::Right right = core::Right::None;
    std::function<void(CommandContext &)> run;
};

// The commands the feature libraries provide, by name. Each library adds its
// own with a registerCommands(CommandRegistry &) function; the program puts
// the registry together once at start and the main window looks its menu
// items and buttons up in it.
class CommandRegistry
{
public:
    // Adds `command`; a later command of the same name replaces the earlier
    // one (tests use this to stand in for a window).
    void add(Command command);
    // The command named `name`, or null when nothing registered it.
    const Command *find(const QString &name) const;
    bool contains(const QString &name) const { return m_commands.contains(name); }

private:
    QHash<QString, Command> m_commands;
};

} // namespace ui
