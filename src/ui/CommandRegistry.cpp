#include "ui/CommandRegistry.h"

namespace ui {

void CommandRegistry::add(Command command)
{
    const QString name = command.name;
    m_commands.insert(name, std::move(command));
}

const Command *CommandRegistry::find(const QString &name) const
{
    auto it = m_commands.constFind(name);
    return it == m_commands.constEnd() ? nullptr : &it.value();
}

} // namespace ui
