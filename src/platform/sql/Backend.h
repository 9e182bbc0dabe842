#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace sql {

// The database servers the program works with.
enum class Backend {
    Sqlite, // embedded, one file per database (QSQLITE)
    Postgresql, // QPSQL
    Mssql, // SQL Server through QODBC, unixODBC and FreeTDS
};

// "sqlite", "postgresql", "mssql" (as stored in the settings); nullopt for
// anything else. Matching ignores case and surrounding blanks.
std::optional<Backend> backendFromName(QStringView name);
QString backendName(Backend backend);

} // namespace sql
