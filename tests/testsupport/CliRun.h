#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace testsupport {

// What a run of tianbiao-cli printed and returned.
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs tianbiao-cli as a separate process, as an administrator or a
// scheduler would: `environment` is added to the test's own environment
// (without TIANBIAO_HOME; an empty value removes a variable) and `input` is
// written to its standard input. Fails the test when it does not end within
// two minutes.
CliRun runCli(const QStringList &arguments, const QMap<QString, QString> &environment = {},
    const QByteArray &input = {});

} // namespace testsupport
