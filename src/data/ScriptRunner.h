#pragma once

#include <QString>

#include <optional>

namespace core {
class Prompter;
}

namespace sql {
class Connection;
}

namespace data {

// Runs a stored cleanup script: trims it, turns every "///" back into an
// apostrophe and wraps it as the body of Mycode168 (script::Engine::
// wrapAsProcedure, as report code is run), then calls Mycode168 on a fresh
// engine that is discarded afterwards. The script gets no object of the
// program; it creates its own with CreateObject (ADODB.Connection,
// ADODB.Recordset, Scripting.Dictionary, VBScript.RegExp). An ADODB.Connection
// opened with an empty connection string is `connection` itself
// (core::ScriptDatabaseProvider), so the script's statements run inside the
// sql::Transaction the caller holds on it, and its own BeginTrans is a
// savepoint of it. MsgBox goes to `prompter`.
class ScriptRunner
{
public:
    ScriptRunner(sql::Connection &connection, core::Prompter &prompter)
        : m_connection(connection)
        , m_prompter(prompter)
    { }

    // Nothing on success; otherwise the script's error as
    // "line N: description (number)", N counting the lines of the stored text.
    std::optional<QString> run(const QString &storedText);

private:
    sql::Connection &m_connection;
    core::Prompter &m_prompter;
};

} // namespace data
