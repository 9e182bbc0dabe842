#pragma once

#include "core/Prompter.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace cli {

// Message boxes of the procedures become lines on standard error; questions
// are answered "No".
class ConsolePrompter : public core::Prompter
{
public:
    void information(const QString &title, const QString &text) override;
    void error(const QString &title, const QString &text) override;
    void plain(const QString &text) override;
    bool askYesNo(const QString &title, const QString &text, Icon icon) override;
};

struct ParsedOptions
{
    QMap<QString, QString> options; // "--name" → value
    QStringList positional; // arguments not starting with "--"
    int timeoutSeconds = 600; // "--timeout", when `known` has it (0: no limit)
};

// Reads "--name value" and "--name=value" options of `known`. A password is
// never taken from the command line: "--password" is refused with a pointer to
// `passwordVariable`. "--timeout" must be a whole number of seconds, 0 or
// more. On a mistake prints it with `usage` to standard error and returns
// nothing (exit code 2).
std::optional<ParsedOptions> parseOptions(const QStringList &arguments, const QStringList &known,
    const QString &usage, const QString &passwordVariable);

// The password from the environment variable, else one line of standard input.
QString readPassword(const QString &variable);

} // namespace cli
