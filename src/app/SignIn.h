#pragma once

#include <QString>

namespace core {
class Prompter;
class SettingsWorkbooks;
class Store;
} // namespace core

namespace app {

// The sign-in sequence behind the sign-in button: typed-text rules, the
// shared connection, the database checks, the signed-in values, the login
// log and the software information. Every refusal is shown through the
// Prompter; the window only reads the result.
class SignIn
{
public:
    SignIn(core::Store &store, core::Prompter &prompter, core::SettingsWorkbooks &settings);

    struct Result
    {
        bool signedIn = false;
        bool focusUserName = false; // no user with this name and password
    };

    // Runs the whole sequence for the typed texts and the chosen server entry.
    Result run(
        const QString &typedUserName, const QString &typedPassword, const QString &serverEntry);

    // The database part of the sequence; does nothing and returns false when
    // the shared connection is not open.
    bool CheckCredentials(const QString &typedUserName, const QString &typedPassword,
        const QString &serverEntry, bool *focusUserName = nullptr);

private:
    bool isDemoConnection() const;
    void applyDemoServer(const QString &serverEntry);

    core::Store &m_store;
    core::Prompter &m_prompter;
    core::SettingsWorkbooks &m_settings;
};

} // namespace app
