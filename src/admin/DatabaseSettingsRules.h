#pragma once

#include <QString>

namespace core {
class Prompter;
}

namespace admin {

// The fields of the database settings window.
struct DatabaseFields
{
    QString backend; // "sqlite", "postgresql" or "mssql"
    QString server;
    QString dbName;
    QString user;
    QString password;
    bool demo = false; // Check1: use the demo database
};

enum class DatabaseAction { SaveParameters, Initialise };

// A server on a private network: begins with "10.", "192.168.", "127." or,
// compared on the first six characters, "172.16" to "172.31".
bool isPrivateAddress(const QString &server);

// A database name usable as a file name below data/ (SQLite): letters, digits,
// "_", "-" and ".", not starting with ".".
bool isSafeDatabaseFileName(const QString &name);

// Validates the trimmed fields in the window's order; shows the refusal (or
// asks the question before initialising a remote server) through `prompter`
// and returns false when the action must stop.
bool validateDatabaseFields(const DatabaseFields &fields, DatabaseAction action,
    const QString &backOfficeAccount, core::Prompter &prompter);

} // namespace admin
