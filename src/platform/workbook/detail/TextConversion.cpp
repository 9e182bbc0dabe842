#include "workbook/detail/TextConversion.h"

#include "workbook/CellValue.h"

#include <QDate>
#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace workbook::detail {

using namespace Qt::StringLiterals;

std::optional<double> parseNumericText(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 64)
        return std::nullopt;
    bool negative = false;
    if (t.startsWith(u'(') && t.endsWith(u')')) {
        negative = true;
        t = t.mid(1, t.size() - 2).trimmed();
    }
    double scale = 1;
    if (t.endsWith(u'%')) {
        scale = 0.01;
        t.chop(1);
        t = t.trimmed();
    }
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        if (negative)
            return std::nullopt;
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    if (t.isEmpty())
        return std::nullopt;
    // Digits with optional thousands groups, optional fraction, optional exponent.
    static const QRegularExpression pattern(
        u"^(?:\\d{1,3}(?:,\\d{3})+|\\d+)?(?:\\.\\d*)?(?:[eE][+-]?\\d+)?$"_s);
    if (!pattern.match(t).hasMatch())
        return std::nullopt;
    t.remove(u',');
    if (t.isEmpty() || t == u"."_s || t.startsWith(u'e') || t.startsWith(u'E')
        || t.startsWith(u".e") || t.startsWith(u".E"))
        return std::nullopt;
    const QByteArray latin = t.toLatin1();
    double value = 0;
    const auto r = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    if (r.ec != std::errc() || r.ptr != latin.constData() + latin.size() || !std::isfinite(value))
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
