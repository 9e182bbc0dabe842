#pragma once

// The SQLite C API under Qt's QSQLITE driver, for the fast paths of
// RowReader and BulkInserter. Qt's plugin links the system libsqlite3, so the
// handle it hands out is the one this library links against.

#include <QString>

class QSqlDatabase;
class QVariant;
struct sqlite3;
struct sqlite3_stmt;

namespace sql::detail {

// The open SQLite handle behind `database`, or null when the connection is
// not an open QSQLITE one (PostgreSQL, SQL Server, closed).
sqlite3 *sqliteHandle(const QSqlDatabase &database);

// The text Qt SQL's SQLite driver gives for the same failure: SQLite's
// message for the connection, then the driver's own words (e.g. "Unable to
// fetch row"), so both paths fail with the same message.
QString sqliteErrorText(sqlite3 *handle, const char *driverText);

// Binds `value` to parameter `index` (1-based) as Qt SQL's SQLite driver
// does: null values (also a null QString) as NULL, byte arrays as blobs,
// integers and booleans as integers, doubles as reals, date/times as ISO
// texts, everything else as its text. Returns SQLite's result code.
int bindSqliteValue(sqlite3_stmt *statement, int index, const QVariant &value);

} // namespace sql::detail
