#include "platform/script/Engine.h"

#include "platform/script/AdoCommand.h"
#include "platform/script/AdoConnection.h"
#include "platform/script/AdoRecordset.h"
#include "platform/script/DatabaseProvider.h"
#include "platform/script/Dictionary.h"
#include "platform/script/Interpreter.h"
#include "platform/script/RegExpObject.h"

namespace script {

using namespace Qt::StringLiterals;

Engine::Engine()
    : m_interpreter(std::make_unique<Interpreter>())
{
    m_interpreter->registerObject(
        u"Scripting.Dictionary"_s, [] { return std::make_shared<Dictionary>(); });
    m_interpreter->registerObject(
        u"VBScript.RegExp"_s, [] { return std::make_shared<RegExpObject>(); });
    m_interpreter->registerObject(
        u"ADODB.Connection"_s, [this] { return std::make_shared<AdoConnection>(m_database); });
    m_interpreter->registerObject(
        u"ADODB.Recordset"_s, [this] { return std::make_shared<AdoRecordset>(m_database); });
    m_interpreter->registerObject(
        u"ADODB.Command"_s, [this] { return std::make_shared<AdoCommand>(m_database); });
}

Engine::~Engine() = default;

void Engine::addObject(const QString &name, std::shared_ptr<Object> object)
{
    m_interpreter->addObject(name, std::move(object));
}

void Engine::addCode(const QString &code)
{
    m_interpreter->clearInterrupt();
    m_interpreter->addCode(code);
}

Variant Engine::run(const QString &procedure, std::span<const Variant> args)
{
    m_interpreter->clearInterrupt();
    return m_interpreter->callProcedure(procedure, args);
}

bool Engine::hasProcedure(const QString &name) const
{
    return m_interpreter->hasProcedure(name);
}

Variant Engine::evaluate(const QString &expression)
{
    return m_interpreter->evaluate(expression);
}

void Engine::interrupt()
{
    m_interpreter->interrupt();
}

void Engine::setPoll(std::function<bool()> poll)
{
    m_interpreter->setPoll(std::move(poll));
}

Dialogs &Engine::dialogs()
{
    return m_interpreter->dialogs();
}

void Engine::setDatabaseProvider(std::shared_ptr<DatabaseProvider> provider)
{
    m_database = std::move(provider);
}

void Engine::registerObject(const QString &progId, ObjectFactory factory)
{
    m_interpreter->registerObject(progId, std::move(factory));
}

QString Engine::wrapAsProcedure(const QString &storedText, const QString &name)
{
    QString body = storedText.trimmed();
    body.replace(u"///"_s, u"'"_s);
    return u"Sub "_s + name + u" \r\n"_s + body + u"\r\n End Sub"_s;
}

} // namespace script
