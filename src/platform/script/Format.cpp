#include "platform/script/Format.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include <QDate>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace script::detail {

using namespace Qt::StringLiterals;

namespace {

constexpr std::int64_t kBaseJulianDay = 2415019; // QDate(1899, 12, 30).toJulianDay()

std::atomic<Region> g_region { Region::Chinese };

const QStringList &monthNames()
{
    static const QStringList names
        = { u"january"_s, u"february"_s, u"march"_s, u"april"_s, u"may"_s, u"june"_s, u"july"_s,
              u"august"_s, u"september"_s, u"october"_s, u"november"_s, u"december"_s };
    return names;
}

int monthFromName(const QString &word)
{
    const QString lower = word.toLower();
    if (lower.size() < 3)
        return 0;
    for (int i = 0; i < 12; ++i) {
        if (monthNames().at(i).startsWith(lower))
            return i + 1;
    }
    return 0;
}

} // namespace

double roundHalfEven(double value)
{
    if (!std::isfinite(value))
        return value;
    const double floorValue = std::floor(value);
    const double diff = value - floorValue;
    if (diff > 0.5)
        return floorValue + 1;
    if (diff < 0.5)
        return floorValue;
    return std::fmod(floorValue, 2.0) == 0 ? floorValue : floorValue + 1;
}

QString formatNumber(double value, int digits)
{
    if (std::isnan(value))
        return u"NaN"_s;
    if (std::isinf(value))
        return value > 0 ? u"Infinity"_s : u"-Infinity"_s;
    if (value == 0)
        return u"0"_s;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*G", digits, value);
    // %G gives VBScript's forms: no trailing zeros, exponents as "E+20" / "E-05".
    QString text = QString::fromLatin1(buffer);
    if (region() == Region::German)
        text.replace(u'.', u',');
    return text;
}

QString formatCurrency(std::int64_t scaled)
{
    const bool negative = scaled < 0;
    const std::uint64_t magnitude
        = negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    QString text = QString::number(magnitude / 10000);
    std::uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        QString digits = QString::number(fraction).rightJustified(4, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += decimalSeparator() + digits;
    }
    return negative ? u'-' + text : text;
}

bool parseNumber(const QString &input, double &value)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return false;
    if (text.size() > 2 && text.at(0) == u'&') {
        const QChar kind = text.at(1).toLower();
        int base = kind == u'h' ? 16 : kind == u'o' ? 8 : 0;
        if (base == 0)
            return false;
        bool ok = false;
        QString digits = text.mid(2);
        if (digits.endsWith(u'&'))
            digits.chop(1);
        const qulonglong raw = digits.toULongLong(&ok, base);
        if (!ok || raw > 0xFFFFFFFFULL)
            return false;
        // &H literals are 16-bit when they fit four hex digits, else 32-bit, both signed.
        if (raw <= 0xFFFF && digits.size() <= (base == 16 ? 4 : 6))
            value = static_cast<std::int16_t>(static_cast<std::uint16_t>(raw));
        else
            value = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
        return true;
    }
    QString plain;
    plain.reserve(text.size());
    bool sawDigit = false, sawPoint = false, sawExponent = false;
    const bool decimalComma = region() == Region::German;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        if (decimalComma && (c == u',' || c == u'.'))
            c = c == u',' ? u'.' : u','; // "1.234,5" reads as 1234.5
        if (c.isDigit() && c.unicode() < 128) {
            sawDigit = true;
            plain += c;
        } else if (c == u',' && sawDigit && !sawPoint && !sawExponent) {
            continue; // thousands grouping
        } else if (c == u'.' && !sawPoint && !sawExponent) {
            sawPoint = true;
            plain += c;
        } else if ((c == u'+' || c == u'-')
            && (i == 0 || (plain.size() > 0 && plain.back() == u'e'))) {
            plain += c;
        } else if ((c == u'e' || c == u'E' || c == u'd' || c == u'D') && sawDigit && !sawExponent) {
            sawExponent = true;
            plain += u'e';
        } else {
            return false;
        }
    }
    if (!sawDigit || plain.back() == u'e' || plain.back() == u'+' || plain.back() == u'-')
        return false;
    bool ok = false;
    value = plain.toDouble(&ok);
    return ok;
}

bool makeDate(double year, double month, double day, double &serial)
{
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(day)
        || std::fabs(year) > 1e6 || std::fabs(month) > 1e7 || std::fabs(day) > 1e8)
        return false;
    long long y = static_cast<long long>(year);
    if (y >= 0 && y < 30)
        y += 2000;
    else if (y >= 30 && y < 100)
        y += 1900;
    long long m = static_cast<long long>(month) - 1;
    y += m >= 0 ? m / 12 : -((11 - m) / 12);
    m = ((m % 12) + 12) % 12;
    if (y < 100 || y > 9999)
        return false;
    const QDate first(static_cast<int>(y), static_cast<int>(m) + 1, 1);
    serial = static_cast<double>(first.toJulianDay() - kBaseJulianDay) + std::trunc(day) - 1;
    return validDate(serial);
}

double makeTime(double hour, double minute, double second)
{
    const double seconds = std::trunc(hour) * 3600 + std::trunc(minute) * 60 + std::trunc(second);
    return seconds / 86400.0;
}

bool validDate(double serial)
{
    return serial >= -657434.0 && serial < 2958466.0;
}

DateParts splitDate(double serial)
{
    DateParts parts;
    double days = std::trunc(serial);
    double fraction = std::fabs(serial - days);
    long long seconds = std::llround(fraction * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += serial < 0 ? -1 : 1;
    }
    const QDate date = QDate::fromJulianDay(kBaseJulianDay + static_cast<qint64>(days));
    parts.year = date.year();
    parts.month = date.month();
    parts.day = date.day();
    parts.weekday = date.dayOfWeek() % 7 + 1;
    parts.dayOfYear = date.dayOfYear();
    parts.hour = static_cast<int>(seconds / 3600);
    parts.minute = static_cast<int>(seconds / 60 % 60);
    parts.second = static_cast<int>(seconds % 60);
    return parts;
}

void setRegion(Region region)
{
    g_region.store(region);
}

Region region()
{
    return g_region.load();
}

QString formatDatePart(double serial)
{
    const DateParts p = splitDate(serial);
    if (region() == Region::UnitedStates)
        return u"%1/%2/%3"_s.arg(p.month).arg(p.day).arg(p.year);
    if (region() == Region::German)
        return u"%1.%2.%3"_s.arg(p.day, 2, 10, QChar(u'0'))
            .arg(p.month, 2, 10, QChar(u'0'))
            .arg(p.year);
    return u"%1/%2/%3"_s.arg(p.year).arg(p.month).arg(p.day);
}

QString formatTimePart(double serial)
{
    const DateParts p = splitDate(serial);
    if (region() == Region::UnitedStates) {
        const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        return u"%1:%2:%3 %4"_s.arg(hour12)
            .arg(p.minute, 2, 10, QChar(u'0'))
            .arg(p.second, 2, 10, QChar(u'0'))
            .arg(p.hour < 12 ? u"AM"_s : u"PM"_s);
    }
    if (region() == Region::German)
        return u"%1:%2:%3"_s.arg(p.hour, 2, 10, QChar(u'0'))
            .arg(p.minute, 2, 10, QChar(u'0'))
            .arg(p.second, 2, 10, QChar(u'0'));
    return u"%1:%2:%3"_s.arg(p.hour)
        .arg(p.minute, 2, 10, QChar(u'0'))
        .arg(p.second, 2, 10, QChar(u'0'));
}

QString monthName(int month, bool abbreviate)
{
    static const QStringList chinese = { u"一月"_s, u"二月"_s, u"三月"_s, u"四月"_s, u"五月"_s,
        u"六月"_s, u"七月"_s, u"八月"_s, u"九月"_s, u"十月"_s, u"十一月"_s, u"十二月"_s };
    static const QStringList german
        = { u"Januar"_s, u"Februar"_s, u"März"_s, u"April"_s, u"Mai"_s, u"Juni"_s, u"Juli"_s,
              u"August"_s, u"September"_s, u"Oktober"_s, u"November"_s, u"Dezember"_s };
    static const QStringList germanShort = { u"Jan"_s, u"Feb"_s, u"Mrz"_s, u"Apr"_s, u"Mai"_s,
        u"Jun"_s, u"Jul"_s, u"Aug"_s, u"Sep"_s, u"Okt"_s, u"Nov"_s, u"Dez"_s };
    if (region() == Region::Chinese)
        return chinese.at(month - 1);
    if (region() == Region::German)
        return (abbreviate ? germanShort : german).at(month - 1);
    QString name = monthNames().at(month - 1);
    name[0] = name.at(0).toUpper();
    return abbreviate ? name.left(3) : name;
}

QString weekdayName(int sundayBased, bool abbreviate)
{
    static const QStringList chinese = { u"星期日"_s, u"星期一"_s, u"星期二"_s, u"星期三"_s,
        u"星期四"_s, u"星期五"_s, u"星期六"_s };
    static const QStringList chineseShort
        = { u"周日"_s, u"周一"_s, u"周二"_s, u"周三"_s, u"周四"_s, u"周五"_s, u"周六"_s };
    static const QStringList english = { u"Sunday"_s, u"Monday"_s, u"Tuesday"_s, u"Wednesday"_s,
        u"Thursday"_s, u"Friday"_s, u"Saturday"_s };
    static const QStringList german = { u"Sonntag"_s, u"Montag"_s, u"Dienstag"_s, u"Mittwoch"_s,
        u"Donnerstag"_s, u"Freitag"_s, u"Samstag"_s };
    if (region() == Region::Chinese)
        return (abbreviate ? chineseShort : chinese).at(sundayBased - 1);
    if (region() == Region::German) {
        const QString &name = german.at(sundayBased - 1);
        return abbreviate ? name.left(2) : name;
    }
    const QString name = english.at(sundayBased - 1);
    return abbreviate ? name.left(3) : name;
}

QString formatLongDate(double serial)
{
    const DateParts p = splitDate(serial);
    if (region() == Region::UnitedStates)
        return u"%1, %2 %3, %4"_s.arg(weekdayName(p.weekday, false), monthName(p.month, false))
            .arg(p.day, 2, 10, QChar(u'0'))
            .arg(p.year);
    if (region() == Region::German)
        return u"%1, %2. %3 %4"_s.arg(weekdayName(p.weekday, false))
            .arg(p.day)
            .arg(monthName(p.month, false))
            .arg(p.year);
    return u"%1年%2月%3日"_s.arg(p.year).arg(p.month).arg(p.day);
}

QString currencySymbol()
{
    switch (region()) {
    case Region::UnitedStates:
        return u"$"_s;
    case Region::German:
        return u"€"_s;
    case Region::Chinese:
        break;
    }
    return u"¥"_s;
}

QChar decimalSeparator()
{
    return region() == Region::German ? u',' : u'.';
}

QChar groupSeparator()
{
    return region() == Region::German ? u'.' : u',';
}

int localeId(Region region)
{
    switch (region) {
    case Region::UnitedStates:
        return 1033;
    case Region::German:
        return 1031;
    case Region::Chinese:
        break;
    }
    return 2052;
}

bool regionOfLocale(int lcid, Region &region)
{
    switch (lcid) {
    case 2052:
        region = Region::Chinese;
        return true;
    case 1033:
        region = Region::UnitedStates;
        return true;
    case 1031:
        region = Region::German;
        return true;
    default:
        return false;
    }
}

QString formatDate(double serial)
{
    const double days = std::trunc(serial);
    const bool hasTime = serial != days;
    if (days == 0 && hasTime)
        return formatTimePart(serial);
    if (!hasTime)
        return formatDatePart(serial);
    return formatDatePart(serial) + u' ' + formatTimePart(serial);
}

bool parseDate(const QString &input, double &serial)
{
    QString text = input.trimmed();
    if (text.isEmpty())
        return false;
    // Split off a time part "h:mm[:ss] [am|pm]" at the end.
    static const QRegularExpression timeRe(
        uR"((?:^|\s+)(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*([ap]m?)?$)"_s,
        QRegularExpression::CaseInsensitiveOption);
    double timePart = 0;
    bool hasTime = false;
    const QRegularExpressionMatch tm = timeRe.match(text);
    if (tm.hasMatch()) {
        int h = tm.captured(1).toInt();
        const int mi = tm.captured(2).toInt();
        const int s = tm.captured(3).isEmpty() ? 0 : tm.captured(3).toInt();
        const QString ampm = tm.captured(4).toLower();
        if (!ampm.isEmpty()) {
            if (h < 1 || h > 12)
                return false;
            if (ampm.startsWith(u'p') && h != 12)
                h += 12;
            if (ampm.startsWith(u'a') && h == 12)
                h = 0;
        }
        if (h > 23 || mi > 59 || s > 59)
            return false;
        timePart = makeTime(h, mi, s);
        hasTime = true;
        text = text.left(tm.capturedStart()).trimmed();
        if (text.isEmpty()) {
            serial = timePart;
            return true;
        }
    }
    int year = 0, month = 0, day = 0;
    static const QRegularExpression ymd(
        uR"(^(\d{3,4})\s*[-/.年]\s*(\d{1,2})\s*[-/.月]\s*(\d{1,2})\s*日?$)"_s);
    static const QRegularExpression mdy(
        uR"(^(\d{1,2})\s*[-/.]\s*(\d{1,2})\s*[-/.]\s*(\d{1,4})$)"_s);
    static const QRegularExpression md(uR"(^(\d{1,2})\s*[-/]\s*(\d{1,2})$)"_s);
    static const QRegularExpression named(
        uR"(^(?:(\d{1,2})[\s\-]+([a-z]+)\.?,?[\s\-]+(\d{1,4})|([a-z]+)\.?[\s\-]+(\d{1,2}),?[\s\-]+(\d{1,4}))$)"_s,
        QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m;
    if ((m = ymd.match(text)).hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    } else if ((m = mdy.match(text)).hasMatch()) {
        month = m.captured(1).toInt();
        day = m.captured(2).toInt();
        year = m.captured(3).toInt();
        if (region() == Region::German)
            std::swap(month, day); // "05.01.2024" is the 5th of January
        if (month > 12 && day <= 12)
            std::swap(month, day);
    } else if ((m = md.match(text)).hasMatch()) {
        month = m.captured(1).toInt();
        day = m.captured(2).toInt();
        year = QDate::currentDate().year();
    } else if ((m = named.match(text)).hasMatch()) {
        if (!m.captured(1).isEmpty()) {
            day = m.captured(1).toInt();
            month = monthFromName(m.captured(2));
            year = m.captured(3).toInt();
        } else {
            month = monthFromName(m.captured(4));
            day = m.captured(5).toInt();
            year = m.captured(6).toInt();
        }
    } else {
        return false;
    }
    if (year < 100)
        year += year < 30 ? 2000 : 1900;
    if (month < 1 || month > 12 || day < 1 || !QDate::isValid(year, month, day))
        return false;
    if (!makeDate(year, month, day, serial))
        return false;
    if (hasTime)
        serial = serial >= 0 ? serial + timePart : serial - timePart;
    return true;
}

} // namespace script::detail
