#include "data/ScriptRunner.h"

#include "core/Prompter.h"
#include "core/ScriptDatabaseProvider.h"
#include "platform/script/Engine.h"
#include "platform/sql/Connection.h"

namespace data {

using namespace Qt::StringLiterals;

namespace {

// MsgBox of a script through the program's message boxes.
int showMessage(core::Prompter &prompter, const QString &prompt, int buttons, const QString &title)
{
    constexpr int vbOK = 1, vbCancel = 2, vbYes = 6, vbNo = 7;
    constexpr int vbOKCancel = 1, vbYesNoCancel = 3, vbYesNo = 4;
    constexpr int vbCritical = 16;
    const int choice = buttons & 0x0F;
    if (choice == vbYesNo || choice == vbYesNoCancel)
        return prompter.askYesNo(title, prompt) ? vbYes : vbNo;
    if (choice == vbOKCancel)
        return prompter.askYesNo(title, prompt) ? vbOK : vbCancel;
    if ((buttons & 0x70) == vbCritical)
        prompter.error(title, prompt);
    else if (buttons & 0x70)
        prompter.information(title, prompt);
    else
        prompter.plain(prompt);
    return vbOK;
}

} // namespace

std::optional<QString> ScriptRunner::run(const QString &storedText)
{
    script::Engine engine;
    // Cancelling the connection (a deadline, a cancel button) interrupts the script too.
    const sql::Cancellation::Registration stop = sql::Cancellation::onCancel(
        m_connection.cancellation(), [&engine] { engine.interrupt(); });
    engine.setPoll([cancellation = m_connection.cancellation()] { return cancellation->poll(); });
    engine.setDatabaseProvider(std::make_shared<core::ScriptDatabaseProvider>(m_connection));
    core::Prompter &prompter = m_prompter;
    engine.dialogs().messageBox
        = [&prompter](const QString &prompt, int buttons, const QString &title) {
              return showMessage(prompter, prompt, buttons, title);
          };
    try {
        engine.addCode(script::Engine::wrapAsProcedure(storedText.trimmed()));
        engine.run(u"Mycode168"_s);
    } catch (const script::Error &error) {
        // Lines as the administrator wrote them: the wrapping adds "Sub Mycode168" above.
        script::Error own = error;
        if (own.line() > 1)
            own.setLine(own.line() - 1);
        return own.message();
    }
    return std::nullopt;
}

} // namespace data
