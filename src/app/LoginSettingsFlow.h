#pragma once

#include "app/LoginSettingsRules.h"

namespace core {
class Prompter;
class SettingsWorkbooks;
class Store;
} // namespace core

namespace app {

// Loading and saving of the login-window settings dialog.
class LoginSettingsFlow
{
public:
    LoginSettingsFlow(
        core::Store &store, core::Prompter &prompter, core::SettingsWorkbooks &settings);

    // The fields the dialog shows: the back-office credentials read from the
    // settings workbook (left empty when it cannot be read), the rest from
    // memory.
    LoginSettingsFields load();

    // Validates, writes the settings workbook and the switch sheet, updates
    // memory and confirms. Returns false when a rule refused the fields or a
    // write failed; a failed write shows why (error icon) and the files keep
    // their old content.
    bool save(const LoginSettingsFields &fields);

private:
    core::Store &m_store;
    core::Prompter &m_prompter;
    core::SettingsWorkbooks &m_settings;
};

} // namespace app
