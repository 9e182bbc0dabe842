#include "reports/SheetFill.h"

#include "platform/sql/Connection.h"
#include "platform/sql/RowReader.h"
#include "workbook/Worksheet.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace reports {

using namespace Qt::StringLiterals;

namespace {

constexpr int kMaxHeadings = 51;

} // namespace

double leadingNumber(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    const qsizetype digitsStart = i;
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128)
        ++i;
    if (i < n && text.at(i) == u'.') {
        ++i;
        while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128)
            ++i;
    }
    if (i == digitsStart || (i == digitsStart + 1 && text.at(digitsStart) == u'.'))
        return 0;
    qsizetype end = i;
    if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text.at(j) == u'+' || text.at(j) == u'-'))
            ++j;
        const qsizetype exponentStart = j;
        while (j < n && text.at(j).isDigit() && text.at(j).unicode() < 128)
            ++j;
        if (j > exponentStart)
            end = j;
    }
    return text.mid(start, end - start).toDouble();
}

bool isNumericText(const QString &text)
{
    // Digits with an optional sign, point and exponent; no "inf", "nan", hex.
    static const QRegularExpression number(
        u"^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"_s);
    return number.match(text.trimmed()).hasMatch();
}

int copyQueryResult(sql::Connection &connection, const QString &statement,
    const QVariantList &values, workbook::Worksheet &sheet, int row, int column)
{
    sql::Result<sql::RowReader> reader = sql::RowReader::open(connection, statement, values);
    if (!reader)
        throw StatementFailed { reader.error() };
    // A statement that fails half-way through the rows says so only then;
    // the failure is thrown once the sheet has taken the rows before it.
    std::optional<sql::Error> failed;
    const int written = sheet.writeRows(row, column, [&](QVariantList &rowValues) {
        sql::Result<bool> more = reader->next(rowValues);
        if (!more) {
            failed = more.error();
            return false;
        }
        return *more;
    });
    if (failed)
        throw StatementFailed { *failed };
    return written;
}

SheetMeasure measureSheet(const workbook::Worksheet &sheet)
{
    SheetMeasure measure;
    while (measure.count < kMaxHeadings && !sheet.cell(1, measure.count + 1).isEmpty())
        ++measure.count;
    for (int c = 1; c <= measure.count; ++c)
        measure.lastRow = std::max(measure.lastRow, sheet.lastRow(c));
    return measure;
}

void applyFillFixups(
    workbook::Worksheet &sheet, const QString &scratchCell, const QString &dateColumns)
{
    const SheetMeasure measure = measureSheet(sheet);
    if (measure.lastRow <= 1)
        return;

    QList<int> dates;
    for (const QString &letters : dateColumns.split(u',')) {
        if (letters.trimmed().isEmpty())
            continue;
        dates << workbook::columnNumber(letters.trimmed());
    }
    if (measure.count >= 2) {
        sheet.convertTextToNumbers({ { 2, 2 }, { measure.lastRow, measure.count } }, dates);
        sheet.setCell(scratchCell, {});
    }
    for (const int column : dates)
        sheet.setNumberFormat({ { 2, column }, { measure.lastRow, column } }, u"yyyy/m/d;@"_s);
}

} // namespace reports
