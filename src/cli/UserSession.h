#pragma once

#include "cli/CommandLine.h"
#include "core/SettingsWorkbooks.h"
#include "core/Store.h"

#include <QMap>
#include <QString>

#include <memory>

namespace cli {

// A user signed in for a scheduled command (report, backup, upload): the
// program folder of --home prepared, the settings read and --user signed in
// as the sign-in window does (password from TIANBIAO_PASSWORD or standard
// input; --server, else the entry the sign-in window preselects).
struct UserSession
{
    explicit UserSession(QString programFolder);

    QString home;
    core::Store store;
    ConsolePrompter prompter;
    core::SettingsWorkbooks settings;
};

// Null when anything fails; the reason has been printed.
std::unique_ptr<UserSession> signInFromOptions(const QMap<QString, QString> &options);

} // namespace cli
