#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "platform/script/Object.h"

namespace script {

class Engine;

// Thrown by WScript.Quit: ends the run with an exit code. Not a script error, so On Error
// Resume Next does not catch it.
struct QuitRequest
{
    int exitCode = 0;
};

// The WScript object of the command-line runner: WScript.Echo writes its arguments, separated
// by blanks, through the sink; WScript.Quit [code] ends the run (QuitRequest).
class WScriptObject : public Object
{
public:
    explicit WScriptObject(std::function<void(const QString &)> sink);

    QString typeName() const override;
    Variant get(const QString &name, Args args) override;

private:
    std::function<void(const QString &)> m_sink;
};

// Prepares an engine for a command-line run: the WScript object and MsgBox writing to sink,
// InputBox returning its default text.
void setUpConsoleHost(Engine &engine, const std::function<void(const QString &)> &sink);

} // namespace script
