#pragma once

#include <QString>

namespace sql {

// The ODBC connection string for the driver registered as "SQL Server":
// "uid=<user>;pwd=<password>;driver={SQL Server};server=<server>;database=<db>".
// A value holding ";", "{", "}", "=" or leading/trailing blanks is enclosed in
// braces with every "}" doubled, so no value can add or change a key; other
// values stand as they are. FreeTDS refuses an empty "dsn=''" next to
// "server=", so no dsn key is written.
QString buildOdbcConnectionString(
    const QString &user, const QString &password, const QString &server, const QString &database);

// One value as the ODBC rules want it in a connection string.
QString odbcValue(const QString &value);

} // namespace sql
