#include "app/BackOfficeEntry.h"

#include "core/Helpers.h"
#include "core/Prompter.h"
#include "core/SettingsWorkbooks.h"
#include "core/SharedConnection.h"
#include "core/Store.h"
#include "core/SystemText.h"

namespace app {

bool backOfficeEntryAllowed(core::Store &store, core::Prompter &prompter,
    core::SettingsWorkbooks &settings, const QString &typedUserName, const QString &typedPassword,
    const QString &serverEntry)
{
    if (const auto preset = core::SharedConnection::demoPresetFor(store, serverEntry))
        store.connection = *preset;
    if (store.startup.machineCode == u"无机器码") {
        prompter.information(core::standardTitle(), core::text(core::TextKey::SignInNoMachineCode));
        return false;
    }
    if (!settings.ReadBackOfficeCredentials())
        return false;
    const QString name = core::stripPunctuation(typedUserName.trimmed());
    const QString password = core::stripPunctuation(typedPassword.trimmed());
    return name == store.settings.backOfficeAccount
        && password == store.settings.backOfficePassword;
}

} // namespace app
