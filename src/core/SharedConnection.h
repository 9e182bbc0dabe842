#pragma once

#include "core/Store.h"
#include "platform/sql/Connection.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace core {

class Prompter;

// The process's one database connection: the server list entries, the demo
// presets, opening for sign-in (ConnectToServer) and reopening when a window
// becomes active (ReconnectIfNeeded). Failures are shown through the
// Prompter with the standard title and the error icon.
class SharedConnection
{
public:
    static QString server1Entry(); // "server1"
    static QString demoServer1Entry(); // "体验服务器1"
    static QString demoServer2Entry(); // "体验服务器2"

    // "server1", or the two demo entries in demo-database mode.
    static QStringList serverEntries(const Store &store);

    // The four parameters (and the backend) of a demo preset; nullopt for
    // any other entry. The presets are embedded SQLite databases
    // <program folder>/data/demo1.sqlite3 and demo2.sqlite3, created with
    // the schema and demo rows the first time they are used.
    static std::optional<ConnectionParameters> demoPreset(const QString &entry);
    // demoPreset, offered only in demo mode (settings.demoDatabaseMode "是"):
    // otherwise the demo entries are unknown names like any other.
    static std::optional<ConnectionParameters> demoPresetFor(
        const Store &store, const QString &entry);

    // The SQL Server connection string of the parameters (see
    // sql::buildOdbcConnectionString for how values are enclosed).
    static QString BuildConnectionString(const ConnectionParameters &parameters);

    // The backend the store's parameters address.
    static sql::Backend backendOf(const Store &store);
    // Where the store's parameters lead; a SQLite database name names the
    // file <program folder>/data/<name>.sqlite3 (the program folder is the
    // current directory); an empty name or one holding "/", "\\" or a leading
    // "." gives an empty path, which no connection opens.
    static sql::ConnectionSettings settingsOf(const Store &store);
    static QString sqliteDatabasePath(const QString &name);

    // "," + every base table + "," of the connected database.
    static sql::Result<QString> readTableList(sql::Connection &connection);

    // Opens the shared connection for a server-list entry and builds
    // tableList. Returns false (with a message) when the entry is empty or
    // the server cannot be reached; the previous connection is then closed
    // and connectedFlag keeps its value. A failure to list the tables is
    // shown but still returns true.
    static bool ConnectToServer(Store &store, Prompter &prompter, const QString &entry);

    // When connectedFlag is not "yess": opens a new shared connection with
    // the current parameters and sets the flag. Does not rebuild tableList.
    // Returns false (with the connection-failure message) when that fails.
    static bool ReconnectIfNeeded(Store &store, Prompter &prompter);

    // Creates a demo database file (schema and demo rows) when it is missing.
    // The file appears only when complete.
    static sql::Status ensureDemoDatabase(const QString &path);
};

} // namespace core
