#pragma once

#include "platform/sql/Result.h"

#include <QString>
#include <QStringList>

namespace sql {
class Connection;
}

namespace core {

class OverrideSheets;
class Prompter;

enum class SchemaOutcome {
    Created, // every missing reserved table was created
    NothingMissing, // all 58 reserved tables existed; nothing was touched
    Failed, // a statement failed; what ran before it stays
};

// Where a failed run stopped. A failure in the system tables before the
// categories (logininfo, loginlist, jiqima, mm) is shown as an error; a
// failure from the override workbook on ends the run without a message.
enum class SchemaFailureZone { None, SystemTables, FromOverrides };

struct SchemaCreationResult
{
    SchemaOutcome outcome = SchemaOutcome::NothingMissing;
    SchemaFailureZone zone = SchemaFailureZone::None;
    sql::Error error; // when Failed: the backend's message and statement
    QStringList createdTables; // in creation order
};

// Creates the reserved tables a database lacks, in the fixed order, with the
// seed rows of the tables created in the same run, on the given connection,
// one statement at a time and without a transaction.
class SchemaCreator
{
public:
    // The version marker seeded into logininfo.版本.
    static QString versionMarker();

    // `tableList` is "," + base table names each followed by "," (see
    // tableListFrom). `overrides` gives the override sheets' cells; an
    // exception from it counts as a failure from the override workbook on.
    static SchemaCreationResult createMissing(
        sql::Connection &connection, const QString &tableList, const OverrideSheets &overrides);

    // "," followed by each name and "," (just "," for no names).
    static QString tableListFrom(const QStringList &names);

    // Shows the outcome: the success and the nothing-missing notices, the
    // error box for a failure in the system tables (with the backend's
    // message); nothing for a failure from the override workbook on.
    static void report(const SchemaCreationResult &result, Prompter &prompter);
};

} // namespace core
