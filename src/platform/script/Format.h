#pragma once

#include <cstdint>

#include <QString>

// Number and date conversions shared by Variant and the runtime library. Dates are VBScript's:
// days since 1899-12-30, the fraction being the time of day (for negative dates the fraction
// still counts forward from midnight).
namespace script::detail {

// Regional conventions of the date and currency texts. Chinese (the default) follows the
// program's users: "2024/1/5 13:04:05", 一月, 星期五, ¥. English (United States) gives
// "1/5/2024 1:04:05 PM", January, Friday, $. German gives "05.01.2024 13:04:05", Januar,
// Freitag, "1.234,50 €" and reads and writes numbers with a decimal comma ("1,5"). One setting
// for the whole process; a script changes it with SetLocale.
enum class Region { Chinese, UnitedStates, German };
void setRegion(Region region);
Region region();

struct DateParts
{
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
    int weekday = 7; // 1 = Sunday … 7 = Saturday
    int dayOfYear = 364;
};

// Round half to even, as CInt, CLng and Round do.
double roundHalfEven(double value);

// VBScript's shortest text for a number with the given significant digits (15 for Double,
// 7 for Single): "0.5", "-12", "1E+20", "1.5E-07".
QString formatNumber(double value, int digits);
QString formatCurrency(std::int64_t scaled);

// Parses a number as CDbl does: blanks around, sign, digits with "," grouping, one ".",
// an exponent, or &H / &O forms. Returns false when the text is not a number.
bool parseNumber(const QString &text, double &value);

// Date serial from parts; months and days out of range roll over as DateSerial does.
// Returns false when the result lies outside 100-01-01 … 9999-12-31.
bool makeDate(double year, double month, double day, double &serial);
double makeTime(double hour, double minute, double second);
DateParts splitDate(double serial);
bool validDate(double serial);

// "2024/1/5", "13:04:05" or both, as the date-to-text conversion gives them.
QString formatDate(double serial);
QString formatDatePart(double serial);
QString formatTimePart(double serial);
QString formatLongDate(double serial);
QString monthName(int month, bool abbreviate);
QString weekdayName(int sundayBased, bool abbreviate);
QString currencySymbol();
// Decimal separator and digit grouping character of the region.
QChar decimalSeparator();
QChar groupSeparator();
// The Windows locale id of a region (2052, 1033, 1031) and back; false for other ids.
int localeId(Region region);
bool regionOfLocale(int lcid, Region &region);

// Recognises dates and times written "2024-01-05", "2024/1/5", "1/5/2024", "5 Jan 2024",
// "January 5, 2024", "2024年1月5日", each optionally followed by a time "13:04[:05] [AM|PM]",
// or a time alone.
bool parseDate(const QString &text, double &serial);

} // namespace script::detail
