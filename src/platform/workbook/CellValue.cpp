#include "workbook/CellValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace workbook {

using namespace Qt::StringLiterals;

namespace {

const QDate kEpoch(1899, 12, 30); // serial 0 for dates from 1900-03-01 on
constexpr double kMillisecondsPerDay = 86400000.0;

} // namespace

qsizetype formatNumberTo(double value, char16_t *out)
{
    // n / 10^k == value (one correctly rounded division) with n of at most 15
    // digits: the 15-digit rounding of `value` is n with k decimals.
    constexpr double kFifteenDigits = 1e15;
    if (value != 0 && std::isfinite(value)) {
        double scale = 1;
        for (int decimals = 0; decimals <= 4; ++decimals, scale *= 10) {
            const double scaled = value * scale;
            if (!(std::abs(scaled) < kFifteenDigits) || scaled != std::trunc(scaled))
                continue;
            const long long n = static_cast<long long>(scaled);
            if (static_cast<double>(n) / scale != value)
                continue;
            char16_t digits[24];
            int count = 0;
            unsigned long long u = n < 0 ? 0ull - static_cast<unsigned long long>(n)
                                         : static_cast<unsigned long long>(n);
            do {
                digits[count++] = char16_t(u'0' + u % 10);
                u /= 10;
            } while (u != 0 || count <= decimals);
            int fraction = decimals;
            int skipped = 0;
            while (fraction > 0 && digits[skipped] == u'0') { // trailing zeros of the decimals
                ++skipped;
                --fraction;
            }
            char16_t *p = out;
            if (n < 0)
                *p++ = u'-';
            for (int i = count - 1; i >= skipped; --i) {
                *p++ = digits[i];
                if (i == skipped + fraction && fraction > 0)
                    *p++ = u'.';
            }
            return p - out;
        }
    }
    const QString text = formatNumber(value);
    std::copy_n(text.utf16(), text.size(), out);
    return text.size();
}

QString formatNumber(double value)
{
    if (!std::isfinite(value))
        return u"#NUM!"_s;
    if (value == 0)
        return u"0"_s; // also -0
    // The spreadsheet keeps 15 significant digits: "d.dddddddddddddde±x".
    char buffer[64];
    const auto result = std::to_chars(
        buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view text(buffer, size_t(result.ptr - buffer));
    const size_t e = text.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            digits += text[i];
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int exponent = 0;
    std::from_chars(
        text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);

    std::string out = value < 0 ? "-" : "";
    if (exponent >= -9 && exponent < 15) {
        // Ordinary magnitudes without an exponent: 100000, 0.0001.
        if (exponent < 0) {
            out += "0." + std::string(size_t(-exponent - 1), '0') + digits;
        } else {
            const size_t whole = size_t(exponent) + 1;
            if (digits.size() <= whole) {
                out += digits + std::string(whole - digits.size(), '0');
            } else {
                out += digits.substr(0, whole) + '.' + digits.substr(whole);
            }
        }
    } else {
        // Very large or small: 1.5E+20, 1E-10.
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        out += exponent < 0 ? "E-" : "E+";
        const int magnitude = std::abs(exponent);
        if (magnitude < 10)
            out += '0';
        out += std::to_string(magnitude);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

CellValue CellValue::number(double value)
{
    CellValue v;
    v.m_type = CellType::Number;
    v.m_number = value;
    return v;
}

CellValue CellValue::text(const QString &value)
{
    CellValue v;
    v.m_type = CellType::Text;
    v.m_text = value;
    return v;
}

CellValue CellValue::boolean(bool value)
{
    CellValue v;
    v.m_type = CellType::Boolean;
    v.m_number = value ? 1 : 0;
    return v;
}

CellValue CellValue::dateTime(double serial, const QString &format)
{
    CellValue v;
    v.m_type = CellType::DateTime;
    v.m_number = serial;
    v.m_format = format;
    return v;
}

CellValue CellValue::date(const QDate &date, const QString &format)
{
    return dateTime(serialFromDateTime(QDateTime(date, QTime(0, 0), Qt::UTC)), format);
}

CellValue CellValue::dateTime(const QDateTime &dateTime, const QString &format)
{
    return CellValue::dateTime(serialFromDateTime(dateTime), format);
}

CellValue CellValue::error(const QString &code)
{
    CellValue v;
    v.m_type = CellType::ErrorCode;
    v.m_text = code;
    return v;
}

CellValue CellValue::fromVariant(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return boolean(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return number(value.toDouble());
    case QMetaType::QDate:
        return date(value.toDate());
    case QMetaType::QDateTime:
        return dateTime(value.toDateTime());
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        return dateTime(t.msecsSinceStartOfDay() / kMillisecondsPerDay, u"h:mm:ss"_s);
    }
    default:
        return text(value.toString());
    }
}

double CellValue::toDouble() const
{
    switch (m_type) {
    case CellType::Number:
    case CellType::DateTime:
    case CellType::Boolean:
        return m_number;
    default:
        return 0;
    }
}

bool CellValue::toBool() const
{
    return (m_type == CellType::Boolean || m_type == CellType::Number) && m_number != 0;
}

QString CellValue::toString() const
{
    switch (m_type) {
    case CellType::Empty:
        return {};
    case CellType::Number:
        return formatNumber(m_number);
    case CellType::Text:
    case CellType::ErrorCode:
        return m_text;
    case CellType::Boolean:
        return m_number != 0 ? u"TRUE"_s : u"FALSE"_s;
    case CellType::DateTime: {
        const QDateTime dt = dateTimeFromSerial(m_number);
        if (!dt.isValid())
            return formatNumber(m_number);
        if (m_number < 1 && m_number >= 0)
            return dt.time().toString(u"HH:mm:ss"_s);
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(u"yyyy-MM-dd"_s);
        return dt.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    }
    }
    return {};
}

QDateTime CellValue::toDateTime() const
{
    if (m_type != CellType::DateTime && m_type != CellType::Number)
        return {};
    return dateTimeFromSerial(m_number);
}

QVariant CellValue::toVariant() const
{
    switch (m_type) {
    case CellType::Empty:
        return {};
    case CellType::Number:
        return m_number;
    case CellType::Text:
    case CellType::ErrorCode:
        return m_text;
    case CellType::Boolean:
        return m_number != 0;
    case CellType::DateTime:
        return toDateTime();
    }
    return {};
}

double CellValue::serialFromDateTime(const QDateTime &dateTime)
{
    const QDate d = dateTime.date();
    double days = static_cast<double>(kEpoch.daysTo(d));
    if (days < 61) // before 1900-03-01 the phantom 1900-02-29 is not counted
        days -= 1;
    return days + dateTime.time().msecsSinceStartOfDay() / kMillisecondsPerDay;
}

QDateTime CellValue::dateTimeFromSerial(double serial)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) // up to 9999-12-31
        return {};
    double whole = std::floor(serial);
    qint64 ms = std::llround((serial - whole) * kMillisecondsPerDay);
    if (ms >= static_cast<qint64>(kMillisecondsPerDay)) {
        whole += 1;
        ms = 0;
    }
    QDate date;
    if (whole >= 61)
        date = kEpoch.addDays(static_cast<qint64>(whole));
    else if (whole >= 1)
        date = kEpoch.addDays(static_cast<qint64>(whole) + 1); // 60 maps to 1900-03-01 as well
    else
        date = kEpoch;
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

} // namespace workbook
