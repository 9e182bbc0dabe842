#pragma once

#include <QStringList>

#include <functional>

namespace cli {

// One subcommand of tianbiao-cli. `run` receives the arguments after the
// subcommand name and returns the process exit code.
struct Command
{
    const char *name;
    const char *summary;
    std::function<int(const QStringList &arguments)> run;
};

// Every subcommand, in the order --help lists them. Each command file adds
// its entry here.
QList<Command> allCommands();

} // namespace cli
