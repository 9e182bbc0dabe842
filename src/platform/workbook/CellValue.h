#pragma once

// A typed cell value as the spreadsheet shows it.
//
// Dates and times are serial numbers in the 1900 date system (day 1 =
// 1900-01-01, with the spreadsheet's phantom 1900-02-29 counted, so serial 61
// is 1900-03-01); the engine converts from and to a workbook's 1904 system.
// A number read from a cell whose number format shows a date or time comes
// back as DateTime together with that format.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace workbook {

enum class CellType { Empty, Number, Text, Boolean, DateTime, ErrorCode };

class CellValue
{
public:
    CellValue() = default; // empty

    static CellValue number(double value);
    static CellValue text(const QString &value);
    static CellValue boolean(bool value);
    // A serial date/time; `format` is the number format to show it with
    // (empty: the engine's default "yyyy/m/d;@" when written).
    static CellValue dateTime(double serial, const QString &format = {});
    static CellValue date(const QDate &date, const QString &format = {});
    static CellValue dateTime(const QDateTime &dateTime, const QString &format = {});
    // An error value such as "#DIV/0!" or "#N/A".
    static CellValue error(const QString &code);

    // A value from a database field: null or invalid → empty, integral and
    // floating types → number, bool → boolean, QDate/QDateTime/QTime →
    // date/time, everything else → its text.
    static CellValue fromVariant(const QVariant &value);

    CellType type() const { return m_type; }
    bool isEmpty() const { return m_type == CellType::Empty; }
    bool isNumeric() const { return m_type == CellType::Number || m_type == CellType::DateTime; }

    // Number or serial (0 for other types; booleans give 1/0).
    double toDouble() const;
    bool toBool() const;
    // The value as text: texts as stored, numbers in shortest round-trip
    // form ("12.5", "3"), booleans "TRUE"/"FALSE", dates as
    // "yyyy-MM-dd" (with " hh:mm:ss" when there is a time of day),
    // errors as their code, empty as "".
    QString toString() const;
    QDateTime toDateTime() const; // DateTime and Number only; invalid otherwise
    QString numberFormat() const { return m_format; }
    // A QVariant of the natural Qt type (QString, double, bool, QDateTime, null).
    QVariant toVariant() const;

    bool operator==(const CellValue &other) const = default;

    // Serial ↔ calendar conversion in the 1900 date system.
    static double serialFromDateTime(const QDateTime &dateTime);
    static QDateTime dateTimeFromSerial(double serial);

private:
    CellType m_type = CellType::Empty;
    double m_number = 0;
    QString m_text; // text, error code
    QString m_format; // date/time number format
};

// A number as text in the spreadsheet's General format: up to 15 significant
// digits, no exponent from 1E-9 up to below 1E+15 (100000, 0.0001), else
// "1.5E+20" / "1E-10".
QString formatNumber(double value);
// The same text written into `out`, which has room for kNumberTextCapacity
// characters; returns its length. Integers and numbers of up to four
// decimals take a short path without allocating.
constexpr qsizetype kNumberTextCapacity = 32;
qsizetype formatNumberTo(double value, char16_t *out);

} // namespace workbook
