#pragma once

#include <functional>
#include <memory>
#include <span>

#include <QString>

#include "platform/script/Dialogs.h"
#include "platform/script/Error.h"
#include "platform/script/Format.h"
#include "platform/script/Object.h"
#include "platform/script/Variant.h"

class QSqlDatabase;

namespace script {

class DatabaseProvider;
class Interpreter;

// The script engine as the program uses it: one engine per run.
//
//   script::Engine engine;
//   engine.addObject(u"Combo1"_s, combo);          // named objects first
//   engine.addCode(u"Sub Mycode168\r\n…\r\n End Sub"_s);
//   engine.run(u"Mycode168"_s);
//
// addCode() compiles the text and runs its module-level statements; run() calls a procedure.
// Both throw script::Error: phase Compile when the text does not parse (nothing of it runs),
// phase Run when the code raises an error it does not handle itself. interrupt() may be called
// from another thread (a cancel button); the run then stops with error 18.
//
// Values returned by run() and evaluate() may hold objects of the script (class instances);
// they must be released before the engine is destroyed.
//
// CreateObject knows "Scripting.Dictionary", "VBScript.RegExp", "ADODB.Connection",
// "ADODB.Recordset" and "ADODB.Command"; other names raise error 429. The ADODB objects reach the
// database through the provider given to setDatabaseProvider() (none: Open fails with a clear
// error).
class Engine
{
public:
    Engine();
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // Adds a module-level name bound to obj. The engine shares ownership of obj.
    void addObject(const QString &name, std::shared_ptr<Object> object);
    void addCode(const QString &code);
    // Calls a module-level Sub or Function; throws error 35 when there is none of that name.
    Variant run(const QString &procedure, std::span<const Variant> args = {});
    bool hasProcedure(const QString &name) const;
    // Evaluates an expression at module level.
    Variant evaluate(const QString &expression);
    void interrupt();
    // Called on the running thread every thousand or so loop turns and
    // procedure calls: a window processes its events there, so its cancel
    // button stays live. Returning true stops the run as interrupt() does.
    void setPoll(std::function<bool()> poll);

    Dialogs &dialogs();
    void setDatabaseProvider(std::shared_ptr<DatabaseProvider> provider);
    // Adds a CreateObject name.
    void registerObject(const QString &progId, ObjectFactory factory);

    // Regional conventions of date and currency texts for every engine of the process
    // (Chinese by default).
    using Region = detail::Region;
    static void setRegion(Region region) { detail::setRegion(region); }

    // The text wrapped as the body of the one procedure the program runs:
    // "Sub Mycode168 " CR LF text CR LF " End Sub", after turning every "///" back into "'".
    static QString wrapAsProcedure(
        const QString &storedText, const QString &name = QStringLiteral("Mycode168"));

private:
    std::unique_ptr<Interpreter> m_interpreter;
    std::shared_ptr<DatabaseProvider> m_database;
};

} // namespace script
