#include "workbook/detail/TextConversion.h"

#include "workbook/CellValue.h"

#include <QDate>
#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace workbook::detail {

using namespace Qt::StringLiterals;

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\u3000' || c == u'\u00a0';
}

} // namespace

// number  -> ["("] [sign] mantissa [exponent] ["%"] [")"], blanks around
// mantissa -> digits ["." digits*] | "." digits, digits optionally grouped by "," in threes
std::optional<double> parseNumericText(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    if (e - b == 0 || e - b > 64)
        return std::nullopt;
    bool negative = false;
    if (text[b] == u'(' && text[e - 1] == u')') {
        negative = true;
        ++b;
        --e;
    }
    double scale = 1;
    if (e > b && text[e - 1] == u'%') {
        scale = 0.01;
        --e;
    }
    if (e > b && (text[b] == u'+' || text[b] == u'-')) {
        if (negative)
            return std::nullopt;
        negative = text[b] == u'-';
        ++b;
    }
    char buffer[72];
    int n = 0;
    qsizetype i = b;
    int digits = 0;
    int groupDigits = -1; // digits since the last ',' (-1: no grouping seen)
    int leadingDigits = 0;
    while (i < e && (text[i].isDigit() || text[i] == u',')) {
        const char16_t c = text[i].unicode();
        if (c == u',') {
            if (digits == 0 || (groupDigits < 0 ? leadingDigits > 3 : groupDigits != 3))
                return std::nullopt;
            groupDigits = 0;
        } else {
            if (c > u'9')
                return std::nullopt; // other scripts' digits
            buffer[n++] = char(c);
            ++digits;
            if (groupDigits >= 0)
                ++groupDigits;
            else
                ++leadingDigits;
        }
        ++i;
    }
    if (groupDigits >= 0 && groupDigits != 3)
        return std::nullopt;
    if (i < e && text[i] == u'.') {
        buffer[n++] = '.';
        ++i;
        while (i < e && text[i].unicode() >= u'0' && text[i].unicode() <= u'9') {
            buffer[n++] = char(text[i].unicode());
            ++digits;
            ++i;
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < e && (text[i] == u'e' || text[i] == u'E')) {
        buffer[n++] = 'e';
        ++i;
        if (i < e && (text[i] == u'+' || text[i] == u'-'))
            buffer[n++] = char(text[i++].unicode());
        int expDigits = 0;
        while (i < e && text[i].unicode() >= u'0' && text[i].unicode() <= u'9') {
            buffer[n++] = char(text[i++].unicode());
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != e)
        return std::nullopt;
    double value = 0;
    const auto r = std::from_chars(buffer, buffer + n, value);
    if (r.ec != std::errc() || r.ptr != buffer + n || !std::isfinite(value))
        return std::nullopt;
    value *= scale;
    return negative ? -value : value;
}

std::optional<double> parseDateText(const QString &text)
{
    static const QRegularExpression pattern(
        u"^(\\d{4})\\s*(?:[-/.]|年)\\s*(\\d{1,2})\\s*(?:[-/.]|月)\\s*(\\d{1,2})\\s*日?"
        "(?:(?:\\s+|T)(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?)?$"_s);
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid() || date.year() < 1900)
        return std::nullopt;
    QTime time(0, 0);
    if (m.hasCaptured(4) && !m.captured(4).isEmpty()) {
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(),
            m.captured(6).isEmpty() ? 0 : m.captured(6).toInt(),
            m.captured(7).isEmpty() ? 0 : m.captured(7).leftJustified(3, u'0').toInt());
        if (!time.isValid())
            return std::nullopt;
    }
    return CellValue::serialFromDateTime(QDateTime(date, time, Qt::UTC));
}

} // namespace workbook::detail
