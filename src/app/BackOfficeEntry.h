#pragma once

#include <QString>

namespace core {
class Prompter;
class SettingsWorkbooks;
class Store;
} // namespace core

namespace app {

// The back-office entry check behind a double-click on the system name:
// true when the typed texts, trimmed and without punctuation, are the
// back-office account and password. Wrong credentials and an unreadable
// settings workbook are silent. A demo server entry sets the connection
// parameters to that preset, so the back-office windows reach it.
bool backOfficeEntryAllowed(core::Store &store, core::Prompter &prompter,
    core::SettingsWorkbooks &settings, const QString &typedUserName, const QString &typedPassword,
    const QString &serverEntry);

} // namespace app
