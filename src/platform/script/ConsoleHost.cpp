#include "platform/script/ConsoleHost.h"

#include <QStringList>

#include "platform/script/Engine.h"
#include "platform/script/Error.h"

namespace script {

using namespace Qt::StringLiterals;

WScriptObject::WScriptObject(std::function<void(const QString &)> sink)
    : m_sink(std::move(sink))
{ }

QString WScriptObject::typeName() const
{
    return u"Object"_s;
}

Variant WScriptObject::get(const QString &name, Args args)
{
    if (name == u"echo"_s) {
        QStringList parts;
        for (const Variant &a : args)
            parts << (a.isNull() ? u"Null"_s : a.isMissing() ? QString() : a.toString());
        m_sink(parts.join(u' '));
        return Variant();
    }
    if (name == u"scriptname"_s || name == u"name"_s)
        return Variant(u"tianbiao-cli"_s);
    if (name == u"sleep"_s)
        return Variant();
    if (name == u"quit"_s)
        throw QuitRequest { args.empty() || args[0].isMissing() ? 0 : args[0].toLong() };
    raise(err::NoSuchMember);
}

void setUpConsoleHost(Engine &engine, const std::function<void(const QString &)> &sink)
{
    engine.addObject(u"WScript"_s, std::make_shared<WScriptObject>(sink));
    engine.dialogs().messageBox = [sink](const QString &prompt, int, const QString &) {
        sink(prompt);
        return 1;
    };
    engine.dialogs().inputBox
        = [](const QString &, const QString &, const QString &fallback) { return fallback; };
}

} // namespace script
