#pragma once

// Moving result sets into worksheets and the fix-ups after each fill, shared
// by template reports, report statements and downloads.

#include "platform/sql/Result.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace sql {
class Connection;
}
namespace workbook {
class Worksheet;
}

namespace reports {

// A statement that failed while its rows were read.
struct StatementFailed
{
    sql::Error error;
};

// The number a text starts with, as the spreadsheet's Val reads it: leading
// blanks skipped, digits with an optional sign, point and exponent; 0 when the
// text starts with anything else ("12abc" → 12, "" → 0).
double leadingNumber(const QString &text);
// Whether the whole text (blanks around it allowed) is a number.
bool isNumericText(const QString &text);

// Runs `statement` (with `values` bound to its "?" marks) and writes every row
// of its result, without a heading row, with the first cell at (row, column).
// Rows are streamed from the server into the sheet, never held twice.
// Returns the number of rows written; throws StatementFailed when the
// statement fails, workbook::Error when the sheet refuses the rows.
int copyQueryResult(sql::Connection &connection, const QString &statement,
    const QVariantList &values, workbook::Worksheet &sheet, int row, int column);

// The worksheet's measure: `count` consecutive headings in row 1 from A1
// (at most 51) and the last used row over those columns.
struct SheetMeasure
{
    int count = 0;
    int lastRow = 1;
};
SheetMeasure measureSheet(const workbook::Worksheet &sheet);

// The fix-ups after a fill: when the sheet holds data below row 1, numeric
// texts in B2 to the last heading column and the last row become numbers,
// and each column of `dateColumns` ("B,E"; letters of the sheet) is formatted
// "yyyy/m/d;@" from row 2 to the last row. Date texts become dates only in
// those columns. With fewer than two headings there is no range for the pass;
// it is skipped and the date formats still apply. `scratchCell` (BA1, DA1) is
// left empty, as the sheet's contract with its templates says. Throws
// workbook::Error for a date column that is not a column letter.
void applyFillFixups(
    workbook::Worksheet &sheet, const QString &scratchCell, const QString &dateColumns);

} // namespace reports
