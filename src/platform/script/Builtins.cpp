#include <algorithm>
#include <cmath>
#include <limits>

#include <QDateTime>
#include <QHash>
#include <QLocale>

#include "platform/script/Format.h"
#include "platform/script/Interpreter.h"

// The runtime library: conversion, string, math, date and time, formatting and inspection
// functions, with VBScript's argument rules (Null in, Null out where VBScript does so).
namespace script {

using namespace Qt::StringLiterals;
using detail::DateParts;

namespace {

using A = std::span<Variant>;

bool has(A a, std::size_t i)
{
    return a.size() > i && !a[i].isMissing();
}

int intArg(A a, std::size_t i, int fallback)
{
    return has(a, i) ? a[i].toLong() : fallback;
}

int compareMode(A a, std::size_t i)
{
    const int mode = intArg(a, i, 0);
    if (mode < 0 || mode > 2)
        raise(err::InvalidCall);
    return mode;
}

Qt::CaseSensitivity sensitivity(int mode)
{
    return mode == 0 ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

Variant longValue(std::int64_t v)
{
    return Variant(static_cast<std::int32_t>(v));
}

Variant dateResult(double serial)
{
    if (!detail::validDate(serial))
        raise(err::InvalidCall);
    return Variant::date(serial);
}

// ---- conversion -----------------------------------------------------------------------------

Variant fnCBool(Interpreter &, A a)
{
    return Variant(a[0].toBool());
}
Variant fnCByte(Interpreter &, A a)
{
    if (a[0].type() == VarType::Boolean)
        return Variant::byte(a[0].boolValue() ? 255 : 0); // True is all bits set
    return Variant::byte(a[0].toByte());
}
Variant fnCCur(Interpreter &, A a)
{
    return Variant::currency(a[0].toCurrency());
}
Variant fnCDate(Interpreter &, A a)
{
    return Variant::date(a[0].toDate());
}
Variant fnCDbl(Interpreter &, A a)
{
    return Variant(a[0].toDouble());
}
Variant fnCInt(Interpreter &, A a)
{
    return Variant(a[0].toInteger());
}
Variant fnCLng(Interpreter &, A a)
{
    return Variant(a[0].toLong());
}
Variant fnCSng(Interpreter &, A a)
{
    const double d = a[0].toDouble();
    if (std::fabs(d) > std::numeric_limits<float>::max())
        raise(err::Overflow);
    return Variant::single(static_cast<float>(d));
}
Variant fnCStr(Interpreter &, A a)
{
    return Variant(a[0].toString());
}

Variant radix(const Variant &v, int base)
{
    if (v.isNull())
        return v;
    const Variant n = v.isEmpty() ? Variant(std::int16_t(0)) : v.toNumber();
    std::uint32_t bits;
    if (n.type() == VarType::Integer || n.type() == VarType::Byte || n.type() == VarType::Boolean) {
        bits = static_cast<std::uint16_t>(n.toInteger());
    } else {
        bits = static_cast<std::uint32_t>(n.toLong());
        if (n.type() != VarType::Long) {
            const std::int32_t l = n.toLong();
            if (l >= -32768 && l < 0)
                bits = static_cast<std::uint32_t>(l);
        }
    }
    return Variant(QString::number(bits, base).toUpper());
}

Variant fnHex(Interpreter &, A a)
{
    return radix(a[0], 16);
}
Variant fnOct(Interpreter &, A a)
{
    return radix(a[0], 8);
}

template <typename F> Variant keepType(const Variant &v0, F f)
{
    if (v0.isNull())
        return v0;
    const Variant v = v0.isString() || v0.isObject() ? v0.toNumber() : v0;
    switch (v.type()) {
    case VarType::Empty:
        return Variant(std::int16_t(0));
    case VarType::Boolean:
        return Variant(std::int16_t(v.boolValue() ? -1 : 0));
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
        return v;
    case VarType::Single:
        return Variant::single(static_cast<float>(f(v.singleValue())));
    case VarType::Currency:
        return Variant::currency(static_cast<std::int64_t>(
            f(static_cast<double>(v.currencyValue()) / 10000.0) * 10000.0));
    case VarType::Date:
        return Variant::date(f(v.dateValue()));
    default:
        return Variant(f(v.toDouble()));
    }
}

Variant fnFix(Interpreter &, A a)
{
    return keepType(a[0], [](double d) { return std::trunc(d); });
}
Variant fnInt(Interpreter &, A a)
{
    return keepType(a[0], [](double d) { return std::floor(d); });
}

// ---- math -----------------------------------------------------------------------------------

Variant fnAbs(Interpreter &, A a)
{
    const Variant &v0 = a[0];
    if (v0.isNull())
        return v0;
    const Variant v = v0.isString() || v0.isObject() ? v0.toNumber() : v0;
    switch (v.type()) {
    case VarType::Empty:
        return Variant(std::int16_t(0));
    case VarType::Boolean:
        return Variant(std::int16_t(v.boolValue() ? 1 : 0));
    case VarType::Byte:
        return v;
    case VarType::Integer:
        return v.intValue() < 0 ? ops::negate(v) : v;
    case VarType::Long:
        return v.longValue() < 0 ? ops::negate(v) : v;
    case VarType::Single:
        return Variant::single(std::fabs(v.singleValue()));
    case VarType::Currency:
        return Variant::currency(std::llabs(v.currencyValue()));
    case VarType::Date:
        return Variant::date(std::fabs(v.dateValue()));
    default:
        return Variant(std::fabs(v.toDouble()));
    }
}

Variant fnSgn(Interpreter &, A a)
{
    if (a[0].isNull())
        return a[0];
    const double d = a[0].toDouble();
    return Variant(std::int16_t(d > 0 ? 1 : d < 0 ? -1 : 0));
}

template <double (*F)(double)> Variant mathFunction(Interpreter &, A a)
{
    if (a[0].isNull())
        return a[0];
    const double r = F(a[0].toDouble());
    if (std::isnan(r))
        raise(err::InvalidCall);
    if (std::isinf(r))
        raise(err::Overflow);
    return Variant(r);
}

double sqrtChecked(double d)
{
    if (d < 0)
        raise(err::InvalidCall);
    return std::sqrt(d);
}

double logChecked(double d)
{
    if (d <= 0)
        raise(err::InvalidCall);
    return std::log(d);
}

double expChecked(double d)
{
    return std::exp(d);
}
double sinF(double d)
{
    return std::sin(d);
}
double cosF(double d)
{
    return std::cos(d);
}
double tanF(double d)
{
    return std::tan(d);
}
double atnF(double d)
{
    return std::atan(d);
}

Variant fnRound(Interpreter &, A a)
{
    const Variant &v0 = a[0];
    if (v0.isNull())
        return v0;
    const int digits = intArg(a, 1, 0);
    if (digits < 0)
        raise(err::InvalidCall);
    const Variant v = v0.isString() || v0.isObject() ? v0.toNumber() : v0;
    switch (v.type()) {
    case VarType::Empty:
        return Variant(std::int16_t(0));
    case VarType::Boolean:
        return Variant(std::int16_t(v.boolValue() ? -1 : 0));
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
        return v;
    default:
        break;
    }
    const double d = v.toDouble();
    const double scale = std::pow(10.0, digits);
    double scaled = d * scale;
    // Remove representation noise (2.675 * 100 = 267.49999…) before rounding half to even.
    const double nearest = std::round(scaled);
    if (std::fabs(scaled - nearest) < 1e-9 * std::max(1.0, std::fabs(scaled)))
        scaled = nearest;
    else if (std::fabs(std::fabs(scaled - std::floor(scaled)) - 0.5) < 1e-9)
        scaled = std::floor(scaled) + 0.5;
    const double r = detail::roundHalfEven(scaled) / scale;
    if (v.type() == VarType::Single)
        return Variant::single(static_cast<float>(r));
    if (v.type() == VarType::Currency)
        return Variant::currency(static_cast<std::int64_t>(std::llround(r * 10000.0)));
    if (v.type() == VarType::Date)
        return Variant::date(r);
    return Variant(r);
}

Variant fnRnd(Interpreter &interp, A a)
{
    const bool seeded = has(a, 0);
    return Variant::single(
        static_cast<float>(interp.randomNumber(seeded ? a[0].toDouble() : 0, seeded)));
}

Variant fnRandomize(Interpreter &interp, A a)
{
    const bool seeded = has(a, 0);
    interp.randomize(seeded ? a[0].toDouble() : 0, seeded);
    return Variant();
}

// ---- strings --------------------------------------------------------------------------------

Variant fnLen(Interpreter &, A a)
{
    if (a[0].isNull())
        return a[0];
    return longValue(a[0].toString().size());
}

Variant fnLenB(Interpreter &, A a)
{
    if (a[0].isNull())
        return a[0];
    return longValue(a[0].toString().size() * 2);
}

Variant fnLeft(Interpreter &, A a)
{
    if (a[0].isNull())
        return a[0];
    const int n = a[1].toLong();
    if (n < 0)
        raise(err::InvalidCall);
    return Variant(a[0].toString().left(n));
}

Variant fnRight(Interpreter &, A a)
{
    if (a[0].isNull())
        return a[0];
    const int n = a[1].toLong();
    if (n < 0)
        raise(err::InvalidCall);
    return Variant(a[0].toString().right(n));
}

Variant fnMid(Interpreter &, A a)
{
    if (a[0].isNull())
        return a[0];
    const int start = a[1].toLong();
    if (start < 1)
        raise(err::InvalidCall);
    const QString s = a[0].toString();
    if (has(a, 2)) {
        const int len = a[2].toLong();
        if (len < 0)
            raise(err::InvalidCall);
        return Variant(s.mid(start - 1, len));
    }
    return Variant(s.mid(start - 1));
}

Variant fnInStr(Interpreter &, A a)
{
    std::size_t base = 0;
    int start = 1;
    if (a.size() >= 3) {
        if (a[0].isNull())
            raise(err::InvalidNull);
        start = a[0].toLong();
        if (start < 1)
            raise(err::InvalidCall);
        base = 1;
    }
    const Variant &hay = a[base];
    const Variant &needle = a[base + 1];
    const int mode = base == 1 ? compareMode(a, 3) : 0;
    if (hay.isNull() || needle.isNull())
        return Variant::null();
    const QString h = hay.toString();
    const QString n = needle.toString();
    if (start > h.size())
        return longValue(0);
    if (n.isEmpty())
        return longValue(start);
    return longValue(h.indexOf(n, start - 1, sensitivity(mode)) + 1);
}

Variant fnInStrRev(Interpreter &, A a)
{
    if (a[0].isNull() || a[1].isNull())
        return Variant::null();
    const QString h = a[0].toString();
    const QString n = a[1].toString();
    int start = intArg(a, 2, -1);
    const int mode = compareMode(a, 3);
    if (start == 0 || start < -1)
        raise(err::InvalidCall);
    if (start == -1)
        start = static_cast<int>(h.size());
    if (n.isEmpty())
        return longValue(start);
    if (start > h.size())
        return longValue(0);
    const qsizetype from = start - n.size();
    if (from < 0)
        return longValue(0);
    return longValue(h.lastIndexOf(n, from, sensitivity(mode)) + 1);
}

Variant fnReplace(Interpreter &, A a)
{
    if (a[0].isNull() || a[1].isNull() || a[2].isNull())
        raise(err::InvalidNull);
    const QString s = a[0].toString();
    const QString find = a[1].toString();
    const QString with = a[2].toString();
    const int start = intArg(a, 3, 1);
    const int count = intArg(a, 4, -1);
    const int mode = compareMode(a, 5);
    if (start < 1 || count < -1)
        raise(err::InvalidCall);
    QString rest = s.mid(start - 1);
    if (find.isEmpty() || count == 0)
        return Variant(rest);
    QString out;
    qsizetype pos = 0;
    int done = 0;
    while (count < 0 || done < count) {
        const qsizetype hit = rest.indexOf(find, pos, sensitivity(mode));
        if (hit < 0)
            break;
        out += QStringView(rest).mid(pos, hit - pos);
        out += with;
        pos = hit + find.size();
        ++done;
    }
    out += QStringView(rest).mid(pos);
    return Variant(out);
}

std::shared_ptr<ArrayData> stringArray(const QStringList &items)
{
    auto array = std::make_shared<ArrayData>();
    array->upper = { static_cast<std::int32_t>(items.size()) - 1 };
    array->items.reserve(static_cast<std::size_t>(items.size()));
    for (const QString &s : items)
        array->items.emplace_back(s);
    return array;
}

Variant fnSplit(Interpreter &, A a)
{
    if (a[0].isNull())
        raise(err::InvalidNull);
    const QString s = a[0].toString();
    const QString delimiter = has(a, 1) ? a[1].toString() : u" "_s;
    const int count = intArg(a, 2, -1);
    const int mode = compareMode(a, 3);
    if (count < -1)
        raise(err::InvalidCall);
    QStringList parts;
    if (s.isEmpty() || count == 0)
        return Variant(stringArray(parts));
    if (delimiter.isEmpty()) {
        parts << s;
        return Variant(stringArray(parts));
    }
    qsizetype pos = 0;
    for (;;) {
        if (count > 0 && parts.size() == count - 1) {
            parts << s.mid(pos);
            break;
        }
        const qsizetype hit = s.indexOf(delimiter, pos, sensitivity(mode));
        if (hit < 0) {
            parts << s.mid(pos);
            break;
        }
        parts << s.mid(pos, hit - pos);
        pos = hit + delimiter.size();
    }
    return Variant(stringArray(parts));
}

Variant fnJoin(Interpreter &, A a)
{
    if (!a[0].isArray() || a[0].arrayValue()->upper.size() != 1)
        raise(err::TypeMismatch);
    const QString delimiter = has(a, 1) ? a[1].toString() : u" "_s;
    QString out;
    bool first = true;
    for (const Variant &item : a[0].arrayValue()->items) {
        if (!first)
            out += delimiter;
        first = false;
        if (!item.isNull())
            out += item.toString();
    }
    return Variant(out);
}

Variant fnFilter(Interpreter &, A a)
{
    if (!a[0].isArray() || a[0].arrayValue()->upper.size() != 1)
        raise(err::TypeMismatch);
    if (a[1].isNull())
        raise(err::InvalidNull);
    const QString value = a[1].toString();
    const bool include = has(a, 2) ? a[2].toBool() : true;
    const int mode = compareMode(a, 3);
    QStringList kept;
    for (const Variant &item : a[0].arrayValue()->items) {
        const QString text = item.isNull() ? QString() : item.toString();
        if (text.contains(value, sensitivity(mode)) == include)
            kept << text;
    }
    return Variant(stringArray(kept));
}

template <QString (*F)(const QString &)> Variant stringFunction(Interpreter &, A a)
{
    if (a[0].isNull())
        return a[0];
    return Variant(F(a[0].toString()));
}

QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == u' ')
        ++b;
    while (e > b && s.at(e - 1) == u' ')
        --e;
    return s.mid(b, e - b);
}
QString trimLeft(const QString &s)
{
    qsizetype b = 0;
    while (b < s.size() && s.at(b) == u' ')
        ++b;
    return s.mid(b);
}
QString trimRight(const QString &s)
{
    qsizetype e = s.size();
    while (e > 0 && s.at(e - 1) == u' ')
        --e;
    return s.left(e);
}
QString upper(const QString &s)
{
    return s.toUpper();
}
QString lower(const QString &s)
{
    return s.toLower();
}
QString reversed(const QString &s)
{
    QString r = s;
    std::reverse(r.begin(), r.end());
    return r;
}

Variant fnStrReverse(Interpreter &, A a)
{
    if (a[0].isNull())
        raise(err::InvalidNull);
    return Variant(reversed(a[0].toString()));
}

Variant fnStrComp(Interpreter &, A a)
{
    if (a[0].isNull() || a[1].isNull())
        return Variant::null();
    const int mode = compareMode(a, 2);
    const int c = a[0].toString().compare(a[1].toString(), sensitivity(mode));
    return Variant(std::int16_t(c < 0 ? -1 : c > 0 ? 1 : 0));
}

Variant fnString(Interpreter &, A a)
{
    if (a[0].isNull() || a[1].isNull())
        return Variant::null();
    const int n = a[0].toLong();
    if (n < 0)
        raise(err::InvalidCall);
    if (n > ops::kMaxStringLength)
        raise(err::OutOfStringSpace);
    QChar c;
    if (a[1].isString()) {
        if (a[1].stringValue().isEmpty())
            raise(err::InvalidCall);
        c = a[1].stringValue().at(0);
    } else {
        c = QChar(static_cast<char16_t>(a[1].toLong() & 0xFF));
    }
    return Variant(QString(n, c));
}

Variant fnSpace(Interpreter &, A a)
{
    if (a[0].isNull())
        return a[0];
    const int n = a[0].toLong();
    if (n < 0)
        raise(err::InvalidCall);
    if (n > ops::kMaxStringLength)
        raise(err::OutOfStringSpace);
    return Variant(QString(n, u' '));
}

Variant fnAsc(Interpreter &, A a)
{
    if (a[0].isNull())
        raise(err::InvalidNull);
    const QString s = a[0].toString();
    if (s.isEmpty())
        raise(err::InvalidCall);
    const char16_t c = s.at(0).unicode();
    return Variant::integral(static_cast<std::int16_t>(c));
}

Variant fnAscW(Interpreter &interp, A a)
{
    return fnAsc(interp, a);
}

Variant fnChr(Interpreter &, A a)
{
    const int code = a[0].toLong();
    if (code < 0 || code > 255)
        raise(err::InvalidCall);
    return Variant(QString(QChar(static_cast<char16_t>(code))));
}

Variant fnChrW(Interpreter &, A a)
{
    const int code = a[0].toLong();
    if (code < -32768 || code > 65535)
        raise(err::InvalidCall);
    return Variant(QString(QChar(static_cast<char16_t>(code & 0xFFFF))));
}

// ---- byte functions -------------------------------------------------------------------------
// Strings are UTF-16, two bytes a character, as in VBScript. Byte counts and positions are
// converted to whole characters: an odd count leaves out the half character VBScript would
// keep, and ChrB gives the character with that code.

Variant fnAscB(Interpreter &, A a)
{
    if (a[0].isNull())
        raise(err::InvalidNull);
    const QString s = a[0].toString();
    if (s.isEmpty())
        raise(err::InvalidCall);
    return Variant::byte(static_cast<std::uint8_t>(s.at(0).unicode() & 0xFF));
}

Variant fnChrB(Interpreter &, A a)
{
    const int code = a[0].toLong();
    if (code < 0 || code > 255)
        raise(err::InvalidCall);
    return Variant(QString(QChar(static_cast<char16_t>(code))));
}

Variant fnLeftB(Interpreter &, A a)
{
    if (a[0].isNull())
        return a[0];
    const int n = a[1].toLong();
    if (n < 0)
        raise(err::InvalidCall);
    return Variant(a[0].toString().left(n / 2));
}

Variant fnRightB(Interpreter &, A a)
{
    if (a[0].isNull())
        return a[0];
    const int n = a[1].toLong();
    if (n < 0)
        raise(err::InvalidCall);
    return Variant(a[0].toString().right(n / 2));
}

Variant fnMidB(Interpreter &, A a)
{
    if (a[0].isNull())
        return a[0];
    const int start = a[1].toLong();
    if (start < 1)
        raise(err::InvalidCall);
    const QString s = a[0].toString();
    const qsizetype from = (start - 1) / 2;
    if (has(a, 2)) {
        const int len = a[2].toLong();
        if (len < 0)
            raise(err::InvalidCall);
        return Variant(s.mid(from, len / 2));
    }
    return Variant(s.mid(from));
}

Variant fnInStrB(Interpreter &interp, A a)
{
    // Positions in bytes: the start converts to a character, the result back to bytes.
    std::vector<Variant> args(a.begin(), a.end());
    if (args.size() >= 3 && !args[0].isNull())
        args[0] = Variant(static_cast<std::int32_t>((args[0].toLong() - 1) / 2 + 1));
    const Variant found = fnInStr(interp, args);
    if (found.isNull() || found.longValue() == 0)
        return found;
    return longValue((std::int64_t(found.longValue()) - 1) * 2 + 1);
}

// ---- inspection -----------------------------------------------------------------------------

Variant fnIsArray(Interpreter &, A a)
{
    return Variant(a[0].isArray());
}
Variant fnIsEmpty(Interpreter &, A a)
{
    return Variant(a[0].isEmpty());
}
Variant fnIsNull(Interpreter &, A a)
{
    return Variant(a[0].isNull());
}
Variant fnIsObject(Interpreter &, A a)
{
    return Variant(a[0].isObject());
}

Variant fnIsNumeric(Interpreter &, A a)
{
    const Variant &v = a[0];
    if (v.isNumeric() || v.isEmpty())
        return Variant(true);
    if (v.isString()) {
        double d = 0;
        return Variant(detail::parseNumber(v.stringValue(), d));
    }
    return Variant(false);
}

Variant fnIsDate(Interpreter &, A a)
{
    const Variant &v = a[0];
    if (v.type() == VarType::Date)
        return Variant(true);
    if (v.isString()) {
        double d = 0;
        return Variant(detail::parseDate(v.stringValue(), d));
    }
    return Variant(false);
}

QString typeNameOf(const Variant &v)
{
    switch (v.type()) {
    case VarType::Empty:
        return u"Empty"_s;
    case VarType::Null:
        return u"Null"_s;
    case VarType::Integer:
        return u"Integer"_s;
    case VarType::Long:
        return u"Long"_s;
    case VarType::Single:
        return u"Single"_s;
    case VarType::Double:
        return u"Double"_s;
    case VarType::Currency:
        return u"Currency"_s;
    case VarType::Date:
        return u"Date"_s;
    case VarType::String:
        return u"String"_s;
    case VarType::Boolean:
        return u"Boolean"_s;
    case VarType::Byte:
        return u"Byte"_s;
    case VarType::Error:
        return u"Error"_s;
    case VarType::Array:
        return u"Variant()"_s;
    case VarType::Object:
        return v.objectValue() ? v.objectValue()->typeName() : u"Nothing"_s;
    }
    return u"Unknown"_s;
}

Variant fnTypeName(Interpreter &, A a)
{
    return Variant(typeNameOf(a[0]));
}

std::int16_t varTypeOf(const Variant &v, int depth = 0)
{
    if (v.isArray())
        return 8192 + 12;
    if (v.isObject() && v.objectValue() && depth == 0) {
        // An object with a default value reports that value's type, as VBScript does.
        try {
            const Variant inner = v.objectValue()->get(QString(), {});
            if (!inner.isObject())
                return varTypeOf(inner, 1);
        } catch (const Error &) { }
        return 9;
    }
    return static_cast<std::int16_t>(v.type());
}

Variant fnVarType(Interpreter &, A a)
{
    return Variant(varTypeOf(a[0]));
}

Variant bound(A a, bool upperBound)
{
    if (!a[0].isArray())
        raise(err::TypeMismatch);
    const ArrayData &array = *a[0].arrayValue();
    const int dim = intArg(a, 1, 1);
    if (dim < 1 || dim > static_cast<int>(array.upper.size()))
        raise(err::SubscriptOutOfRange);
    return longValue(upperBound ? array.upper[static_cast<std::size_t>(dim - 1)] : 0);
}

Variant fnLBound(Interpreter &, A a)
{
    return bound(a, false);
}
Variant fnUBound(Interpreter &, A a)
{
    return bound(a, true);
}

Variant fnArray(Interpreter &, A a)
{
    auto array = std::make_shared<ArrayData>();
    array->upper = { static_cast<std::int32_t>(a.size()) - 1 };
    array->items.assign(a.begin(), a.end());
    return Variant(std::move(array));
}

// ---- date and time --------------------------------------------------------------------------

double nowSerial()
{
    const QDateTime now = QDateTime::currentDateTime();
    double serial = 0;
    const QDate d = now.date();
    const QTime t = now.time();
    detail::makeDate(d.year(), d.month(), d.day(), serial);
    return serial + detail::makeTime(t.hour(), t.minute(), t.second());
}

Variant fnNow(Interpreter &, A)
{
    return Variant::date(nowSerial());
}
Variant fnDate(Interpreter &, A)
{
    return Variant::date(std::floor(nowSerial()));
}
Variant fnTime(Interpreter &, A)
{
    const double s = nowSerial();
    return Variant::date(s - std::floor(s));
}
Variant fnTimer(Interpreter &, A)
{
    const QTime t = QTime::currentTime();
    return Variant::single(static_cast<float>(t.msecsSinceStartOfDay() / 1000.0));
}

template <int DateParts::*Field> Variant datePartFunction(Interpreter &, A a)
{
    if (a[0].isNull())
        return a[0];
    const DateParts p = detail::splitDate(a[0].toDate());
    return Variant(static_cast<std::int16_t>(p.*Field));
}

int weekdayFrom(int sundayBased, int firstDay)
{
    if (firstDay == 0)
        firstDay = 1;
    return (sundayBased - firstDay + 7) % 7 + 1;
}

Variant fnWeekday(Interpreter &, A a)
{
    if (a[0].isNull())
        return a[0];
    const int first = intArg(a, 1, 1);
    if (first < 0 || first > 7)
        raise(err::InvalidCall);
    return Variant(std::int16_t(weekdayFrom(detail::splitDate(a[0].toDate()).weekday, first)));
}

Variant fnWeekdayName(Interpreter &, A a)
{
    const int n = a[0].toLong();
    const bool abbreviate = has(a, 1) && a[1].toBool();
    int first = intArg(a, 2, 1);
    if (first == 0)
        first = 1;
    if (n < 1 || n > 7 || first < 1 || first > 7)
        raise(err::InvalidCall);
    return Variant(detail::weekdayName((n - 1 + first - 1) % 7 + 1, abbreviate));
}

Variant fnMonthName(Interpreter &, A a)
{
    const int n = a[0].toLong();
    if (n < 1 || n > 12)
        raise(err::InvalidCall);
    return Variant(detail::monthName(n, has(a, 1) && a[1].toBool()));
}

Variant fnDateSerial(Interpreter &, A a)
{
    double serial = 0;
    if (!detail::makeDate(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), serial))
        raise(err::InvalidCall);
    return Variant::date(serial);
}

double fromSeconds(double seconds);

Variant fnTimeSerial(Interpreter &, A a)
{
    const double t = detail::makeTime(a[0].toDouble(), a[1].toDouble(), a[2].toDouble());
    return dateResult(fromSeconds(std::round(t * 86400.0)));
}

Variant fnDateValue(Interpreter &, A a)
{
    if (a[0].isNull())
        return a[0];
    return Variant::date(std::trunc(a[0].toDate()));
}

Variant fnTimeValue(Interpreter &, A a)
{
    if (a[0].isNull())
        return a[0];
    const double d = a[0].toDate();
    return Variant::date(std::fabs(d - std::trunc(d)));
}

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

Interval interval(const Variant &v)
{
    const QString s = v.toString().toLower();
    static const QHash<QString, Interval> map = { { u"yyyy"_s, Interval::Year },
        { u"q"_s, Interval::Quarter }, { u"m"_s, Interval::Month }, { u"y"_s, Interval::DayOfYear },
        { u"d"_s, Interval::Day }, { u"w"_s, Interval::Weekday }, { u"ww"_s, Interval::Week },
        { u"h"_s, Interval::Hour }, { u"n"_s, Interval::Minute }, { u"s"_s, Interval::Second } };
    const auto it = map.constFind(s);
    if (it == map.cend())
        raise(err::InvalidCall);
    return *it;
}

// Seconds since the base date, counting negative dates the VBScript way.
double totalSeconds(double serial)
{
    const double days = std::trunc(serial);
    const double fraction = std::fabs(serial - days);
    return days * 86400.0 + std::round(fraction * 86400.0);
}

double fromSeconds(double seconds)
{
    const double days = std::floor(seconds / 86400.0);
    const double rest = seconds - days * 86400.0;
    return days < 0 ? days - rest / 86400.0 : days + rest / 86400.0;
}

Variant fnDateAdd(Interpreter &, A a)
{
    const Interval what = interval(a[0]);
    if (a[1].isNull() || a[2].isNull())
        return Variant::null();
    const double number = std::trunc(a[1].toDouble());
    const double serial = a[2].toDate();
    const DateParts p = detail::splitDate(serial);
    auto addMonths = [&](double months) {
        double first = 0;
        if (!detail::makeDate(p.year, p.month + months, 1, first))
            raise(err::InvalidCall);
        const DateParts target = detail::splitDate(first);
        const int days = QDate(target.year, target.month, 1).daysInMonth();
        double result = 0;
        detail::makeDate(target.year, target.month, std::min(p.day, days), result);
        const double time = detail::makeTime(p.hour, p.minute, p.second);
        return dateResult(result >= 0 ? result + time : result - time);
    };
    switch (what) {
    case Interval::Year:
        return addMonths(number * 12);
    case Interval::Quarter:
        return addMonths(number * 3);
    case Interval::Month:
        return addMonths(number);
    case Interval::DayOfYear:
    case Interval::Day:
    case Interval::Weekday:
        return dateResult(fromSeconds(totalSeconds(serial) + number * 86400.0));
    case Interval::Week:
        return dateResult(fromSeconds(totalSeconds(serial) + number * 7 * 86400.0));
    case Interval::Hour:
        return dateResult(fromSeconds(totalSeconds(serial) + number * 3600.0));
    case Interval::Minute:
        return dateResult(fromSeconds(totalSeconds(serial) + number * 60.0));
    case Interval::Second:
        return dateResult(fromSeconds(totalSeconds(serial) + number));
    }
    raise(err::InvalidCall);
}

Variant fnDateDiff(Interpreter &, A a)
{
    const Interval what = interval(a[0]);
    if (a[1].isNull() || a[2].isNull())
        return Variant::null();
    const double d1 = a[1].toDate();
    const double d2 = a[2].toDate();
    const int firstDay = intArg(a, 3, 1);
    const DateParts p1 = detail::splitDate(d1);
    const DateParts p2 = detail::splitDate(d2);
    const double s1 = totalSeconds(d1);
    const double s2 = totalSeconds(d2);
    auto floorDiv = [](double x, double unit) { return std::floor(x / unit); };
    double result = 0;
    switch (what) {
    case Interval::Year:
        result = p2.year - p1.year;
        break;
    case Interval::Quarter:
        result = (p2.year * 4 + (p2.month - 1) / 3) - (p1.year * 4 + (p1.month - 1) / 3);
        break;
    case Interval::Month:
        result = (p2.year * 12 + p2.month) - (p1.year * 12 + p1.month);
        break;
    case Interval::DayOfYear:
    case Interval::Day:
        result = floorDiv(s2, 86400) - floorDiv(s1, 86400);
        break;
    case Interval::Weekday:
        result = std::trunc((floorDiv(s2, 86400) - floorDiv(s1, 86400)) / 7);
        break;
    case Interval::Week: {
        // Number of week starts (firstDay) between the dates.
        const int fd = firstDay == 0 ? 1 : firstDay;
        auto weekStart = [&](double seconds, const DateParts &p) {
            const double day = floorDiv(seconds, 86400);
            const int offset = (p.weekday - fd + 7) % 7;
            return day - offset;
        };
        result = (weekStart(s2, p2) - weekStart(s1, p1)) / 7;
        break;
    }
    case Interval::Hour:
        result = floorDiv(s2, 3600) - floorDiv(s1, 3600);
        break;
    case Interval::Minute:
        result = floorDiv(s2, 60) - floorDiv(s1, 60);
        break;
    case Interval::Second:
        result = s2 - s1;
        break;
    }
    if (std::fabs(result) > 2147483647.0)
        return Variant(result);
    return longValue(static_cast<std::int64_t>(result));
}

// Week number of a date: weeks begin on firstDay (vbSunday = 1 …); week 1 is the one holding
// January 1 (firstWeek 0 or 1), the first with four days of the year (2, the ISO week with
// vbMonday) or the first full week (3). Days before week 1 belong to the last week of the
// year before.
int weekOfYear(double serial, int firstDay, int firstWeek)
{
    const int fd = firstDay == 0 ? 1 : firstDay;
    const double day = std::floor(serial);
    auto weekStart = [fd](double d) { return d - (detail::splitDate(d).weekday - fd + 7) % 7; };
    auto firstWeekStart = [&](int year) {
        double jan1 = 0;
        detail::makeDate(year, 1, 1, jan1);
        const double start = weekStart(jan1);
        if (firstWeek == 2)
            return jan1 - start <= 3 ? start : start + 7;
        if (firstWeek == 3)
            return start == jan1 ? start : start + 7;
        return start;
    };
    const int year = detail::splitDate(day).year;
    double begin = firstWeekStart(year);
    if (day < begin)
        begin = firstWeekStart(year - 1);
    else if (firstWeek == 2 && day >= firstWeekStart(year + 1))
        return 1;
    return static_cast<int>((day - begin) / 7) + 1;
}

Variant fnDatePart(Interpreter &, A a)
{
    const Interval what = interval(a[0]);
    if (a[1].isNull())
        return Variant::null();
    const double serial = a[1].toDate();
    const DateParts p = detail::splitDate(serial);
    const int firstDay = intArg(a, 2, 1);
    switch (what) {
    case Interval::Year:
        return Variant(std::int16_t(p.year));
    case Interval::Quarter:
        return Variant(std::int16_t((p.month - 1) / 3 + 1));
    case Interval::Month:
        return Variant(std::int16_t(p.month));
    case Interval::DayOfYear:
        return Variant(std::int16_t(p.dayOfYear));
    case Interval::Day:
        return Variant(std::int16_t(p.day));
    case Interval::Weekday:
        return Variant(std::int16_t(weekdayFrom(p.weekday, firstDay)));
    case Interval::Week: {
        const int firstWeek = intArg(a, 3, 1);
        if (firstWeek < 0 || firstWeek > 3)
            raise(err::InvalidCall);
        return Variant(std::int16_t(weekOfYear(serial, firstDay, firstWeek)));
    }
    case Interval::Hour:
        return Variant(std::int16_t(p.hour));
    case Interval::Minute:
        return Variant(std::int16_t(p.minute));
    case Interval::Second:
        return Variant(std::int16_t(p.second));
    }
    raise(err::InvalidCall);
}

Variant fnFormatDateTime(Interpreter &, A a)
{
    if (a[0].isNull())
        raise(err::TypeMismatch);
    const double serial = a[0].toDate();
    const int format = intArg(a, 1, 0);
    const DateParts p = detail::splitDate(serial);
    switch (format) {
    case 0:
        return Variant(detail::formatDate(serial));
    case 1:
        return Variant(detail::formatLongDate(serial));
    case 2:
        return Variant(detail::formatDatePart(serial));
    case 3:
        return Variant(detail::formatTimePart(serial));
    case 4:
        return Variant(
            u"%1:%2"_s.arg(p.hour, 2, 10, QChar(u'0')).arg(p.minute, 2, 10, QChar(u'0')));
    default:
        raise(err::InvalidCall);
    }
}

// ---- number formatting ----------------------------------------------------------------------

QString formatFixed(double value, int digits, int leadingDigit, int parens, int group)
{
    const bool negative = value < 0;
    const double rounded
        = detail::roundHalfEven(std::fabs(value) * std::pow(10.0, digits)) / std::pow(10.0, digits);
    QString text = QString::number(rounded, 'f', digits);
    QString intPart = text.section(u'.', 0, 0);
    const QString fraction = digits > 0 ? text.section(u'.', 1) : QString();
    if (group != 0) {
        QString grouped;
        for (qsizetype i = 0; i < intPart.size(); ++i) {
            if (i > 0 && (intPart.size() - i) % 3 == 0)
                grouped += detail::groupSeparator();
            grouped += intPart.at(i);
        }
        intPart = grouped;
    }
    if (intPart == u"0"_s && leadingDigit == 0 && digits > 0)
        intPart.clear();
    QString result = digits > 0 ? intPart + detail::decimalSeparator() + fraction : intPart;
    const bool isZero = rounded == 0;
    if (negative && !isZero)
        result = parens == -1 ? QString(u'(' + result + u')') : QString(u'-' + result);
    return result;
}

struct NumberFormat
{
    double value;
    int digits;
    int leading;
    int parens;
    int group;
};

NumberFormat numberFormat(A a, double scale)
{
    int digits = intArg(a, 1, -1);
    if (digits == -1)
        digits = 2;
    if (digits < 0 || digits > 255)
        raise(err::InvalidCall);
    return { a[0].toDouble() * scale, digits, intArg(a, 2, -2) == 0 ? 0 : -1,
        intArg(a, 3, -2) == -1 ? -1 : 0, intArg(a, 4, -2) == 0 ? 0 : -1 };
}

Variant fnFormatNumber(Interpreter &, A a)
{
    if (a[0].isNull())
        raise(err::TypeMismatch);
    const NumberFormat f = numberFormat(a, 1);
    return Variant(formatFixed(f.value, f.digits, f.leading, f.parens, f.group));
}

Variant fnFormatCurrency(Interpreter &, A a)
{
    if (a[0].isNull())
        raise(err::TypeMismatch);
    const NumberFormat f = numberFormat(a, 1);
    QString text = formatFixed(std::fabs(f.value), f.digits, f.leading, 0, f.group);
    const bool negative = f.value < 0
        && std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    // The symbol goes before the amount, in Germany after it: "1.234,50 €".
    text = detail::region() == detail::Region::German
        ? QString(text + u' ' + detail::currencySymbol())
        : QString(detail::currencySymbol() + text);
    // Negative amounts: parentheses in the United States by default, a minus sign otherwise.
    const bool parens = f.parens == -1
        || (detail::region() == detail::Region::UnitedStates && intArg(a, 3, -2) == -2);
    if (negative)
        text = parens ? QString(u'(' + text + u')') : QString(u'-' + text);
    return Variant(text);
}

Variant fnFormatPercent(Interpreter &, A a)
{
    if (a[0].isNull())
        raise(err::TypeMismatch);
    const NumberFormat f = numberFormat(a, 100);
    return Variant(formatFixed(f.value, f.digits, f.leading, f.parens, f.group) + u'%');
}

// ---- host and engine ------------------------------------------------------------------------

Variant fnMsgBox(Interpreter &interp, A a)
{
    const QString prompt = a[0].isNull() ? u"Null"_s : a[0].toString();
    const int buttons = intArg(a, 1, 0);
    const QString title = has(a, 2) ? a[2].toString() : u"VBScript"_s;
    int result = 1;
    if (interp.dialogs().messageBox)
        result = interp.dialogs().messageBox(prompt, buttons, title);
    return Variant(std::int16_t(result));
}

Variant fnInputBox(Interpreter &interp, A a)
{
    const QString prompt = a[0].toString();
    const QString title = has(a, 1) ? a[1].toString() : u"VBScript"_s;
    const QString fallback = has(a, 2) ? a[2].toString() : QString();
    if (interp.dialogs().inputBox)
        return Variant(interp.dialogs().inputBox(prompt, title, fallback));
    return Variant(fallback);
}

Variant fnCreateObject(Interpreter &interp, A a)
{
    return Variant(interp.createObject(a[0].toString()));
}

Variant fnGetObject(Interpreter &, A)
{
    raise(err::CannotCreateObject);
}

Variant fnGetRef(Interpreter &interp, A a)
{
    return Variant(interp.functionReference(a[0].toString()));
}

Variant fnRGB(Interpreter &, A a)
{
    auto channel = [&](std::size_t i) {
        const int v = a[i].toLong();
        if (v < 0)
            raise(err::InvalidCall);
        return std::min(v, 255);
    };
    return longValue(channel(0) + channel(1) * 256 + channel(2) * 65536);
}

Variant fnScriptEngine(Interpreter &, A)
{
    return Variant(u"VBScript"_s);
}
Variant fnScriptEngineMajorVersion(Interpreter &, A)
{
    return longValue(5);
}
Variant fnScriptEngineMinorVersion(Interpreter &, A)
{
    return longValue(8);
}
Variant fnScriptEngineBuildVersion(Interpreter &, A)
{
    return longValue(16384);
}
Variant fnGetLocale(Interpreter &, A)
{
    return longValue(detail::localeId(detail::region()));
}

// SetLocale(lcid or "zh-cn" / "en-us" / "de-de"; 0 or none: the program's region) changes how
// numbers and dates read and print and returns the previous locale id.
Variant fnSetLocale(Interpreter &interp, A a)
{
    const int previous = detail::localeId(detail::region());
    detail::Region region = interp.initialRegion();
    if (has(a, 0)) {
        const Variant &v = a[0];
        int lcid = 0;
        if (v.isString() && !v.stringValue().isEmpty() && !v.stringValue().at(0).isDigit()) {
            static const QHash<QString, int> tags = { { u"zh-cn"_s, 2052 }, { u"zh"_s, 2052 },
                { u"en-us"_s, 1033 }, { u"en"_s, 1033 }, { u"de-de"_s, 1031 }, { u"de"_s, 1031 } };
            lcid = tags.value(v.stringValue().trimmed().toLower(), -1);
        } else {
            lcid = v.toLong();
        }
        if (lcid != 0 && !detail::regionOfLocale(lcid, region))
            raise(err::InvalidCall);
    }
    interp.setRegion(region);
    return longValue(previous);
}

Variant fnEval(Interpreter &interp, A a)
{
    // Only text is code: Eval(Null), Eval(Empty), Eval(42) give the value back.
    if (!a[0].isString())
        return a[0];
    return interp.evaluateInScope(a[0].stringValue());
}

Variant fnExecute(Interpreter &interp, A a)
{
    if (!a[0].isString())
        raise(err::TypeMismatch);
    interp.executeStatements(a[0].stringValue(), false);
    return Variant();
}

Variant fnExecuteGlobal(Interpreter &interp, A a)
{
    if (!a[0].isString())
        raise(err::TypeMismatch);
    interp.executeStatements(a[0].stringValue(), true);
    return Variant();
}

Variant fnEscape(Interpreter &, A a)
{
    if (a[0].isNull())
        return a[0];
    const QString s = a[0].toString();
    QString out;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
            || QStringView(u"@*_+-./").contains(c))
            out += c;
        else if (u < 256)
            out += u'%' + QString::number(u, 16).toUpper().rightJustified(2, u'0');
        else
            out += u"%u"_s + QString::number(u, 16).toUpper().rightJustified(4, u'0');
    }
    return Variant(out);
}

Variant fnUnescape(Interpreter &, A a)
{
    if (a[0].isNull())
        return a[0];
    const QString s = a[0].toString();
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        bool ok = false;
        if (s.at(i) == u'%' && i + 5 < s.size() + 0 && s.at(i + 1) == u'u') {
            const int code = s.mid(i + 2, 4).toInt(&ok, 16);
            if (ok) {
                out += QChar(static_cast<char16_t>(code));
                i += 5;
                continue;
            }
        }
        if (s.at(i) == u'%' && i + 2 < s.size()) {
            const int code = s.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(static_cast<char16_t>(code));
                i += 2;
                continue;
            }
        }
        out += s.at(i);
    }
    return Variant(out);
}

const ast::Builtin kBuiltins[] = {
    { u"abs", 1, 1, fnAbs },
    { u"array", 0, 100000, fnArray, true },
    { u"asc", 1, 1, fnAsc },
    { u"ascb", 1, 1, fnAscB },
    { u"ascw", 1, 1, fnAscW },
    { u"atn", 1, 1, mathFunction<atnF> },
    { u"cbool", 1, 1, fnCBool },
    { u"cbyte", 1, 1, fnCByte },
    { u"ccur", 1, 1, fnCCur },
    { u"cdate", 1, 1, fnCDate },
    { u"cdbl", 1, 1, fnCDbl },
    { u"chr", 1, 1, fnChr },
    { u"chrb", 1, 1, fnChrB },
    { u"chrw", 1, 1, fnChrW },
    { u"cint", 1, 1, fnCInt },
    { u"clng", 1, 1, fnCLng },
    { u"cos", 1, 1, mathFunction<cosF> },
    { u"createobject", 1, 2, fnCreateObject },
    { u"csng", 1, 1, fnCSng },
    { u"cstr", 1, 1, fnCStr },
    { u"date", 0, 0, fnDate },
    { u"dateadd", 3, 3, fnDateAdd },
    { u"datediff", 3, 5, fnDateDiff },
    { u"datepart", 2, 4, fnDatePart },
    { u"dateserial", 3, 3, fnDateSerial },
    { u"datevalue", 1, 1, fnDateValue },
    { u"day", 1, 1, datePartFunction<&DateParts::day> },
    { u"escape", 1, 1, fnEscape },
    { u"eval", 1, 1, fnEval },
    { u"execute", 1, 1, fnExecute },
    { u"executeglobal", 1, 1, fnExecuteGlobal },
    { u"exp", 1, 1, mathFunction<expChecked> },
    { u"filter", 2, 4, fnFilter },
    { u"fix", 1, 1, fnFix },
    { u"formatcurrency", 1, 5, fnFormatCurrency },
    { u"formatdatetime", 1, 2, fnFormatDateTime },
    { u"formatnumber", 1, 5, fnFormatNumber },
    { u"formatpercent", 1, 5, fnFormatPercent },
    { u"getlocale", 0, 0, fnGetLocale },
    { u"getobject", 0, 2, fnGetObject },
    { u"getref", 1, 1, fnGetRef },
    { u"hex", 1, 1, fnHex },
    { u"hour", 1, 1, datePartFunction<&DateParts::hour> },
    { u"inputbox", 1, 7, fnInputBox },
    { u"instr", 2, 4, fnInStr },
    { u"instrb", 2, 4, fnInStrB },
    { u"instrrev", 2, 4, fnInStrRev },
    { u"int", 1, 1, fnInt },
    { u"isarray", 1, 1, fnIsArray },
    { u"isdate", 1, 1, fnIsDate },
    { u"isempty", 1, 1, fnIsEmpty },
    { u"isnull", 1, 1, fnIsNull },
    { u"isnumeric", 1, 1, fnIsNumeric },
    { u"isobject", 1, 1, fnIsObject, true },
    { u"join", 1, 2, fnJoin },
    { u"lbound", 1, 2, fnLBound },
    { u"lcase", 1, 1, stringFunction<lower> },
    { u"left", 2, 2, fnLeft },
    { u"leftb", 2, 2, fnLeftB },
    { u"len", 1, 1, fnLen },
    { u"lenb", 1, 1, fnLenB },
    { u"log", 1, 1, mathFunction<logChecked> },
    { u"ltrim", 1, 1, stringFunction<trimLeft> },
    { u"mid", 2, 3, fnMid },
    { u"midb", 2, 3, fnMidB },
    { u"minute", 1, 1, datePartFunction<&DateParts::minute> },
    { u"month", 1, 1, datePartFunction<&DateParts::month> },
    { u"monthname", 1, 2, fnMonthName },
    { u"msgbox", 1, 5, fnMsgBox },
    { u"now", 0, 0, fnNow },
    { u"oct", 1, 1, fnOct },
    { u"randomize", 0, 1, fnRandomize },
    { u"replace", 3, 6, fnReplace },
    { u"rgb", 3, 3, fnRGB },
    { u"right", 2, 2, fnRight },
    { u"rightb", 2, 2, fnRightB },
    { u"rnd", 0, 1, fnRnd },
    { u"round", 1, 2, fnRound },
    { u"rtrim", 1, 1, stringFunction<trimRight> },
    { u"scriptengine", 0, 0, fnScriptEngine },
    { u"scriptenginebuildversion", 0, 0, fnScriptEngineBuildVersion },
    { u"scriptenginemajorversion", 0, 0, fnScriptEngineMajorVersion },
    { u"scriptengineminorversion", 0, 0, fnScriptEngineMinorVersion },
    { u"second", 1, 1, datePartFunction<&DateParts::second> },
    { u"setlocale", 0, 1, fnSetLocale },
    { u"sgn", 1, 1, fnSgn },
    { u"sin", 1, 1, mathFunction<sinF> },
    { u"space", 1, 1, fnSpace },
    { u"split", 1, 4, fnSplit },
    { u"sqr", 1, 1, mathFunction<sqrtChecked> },
    { u"strcomp", 2, 3, fnStrComp },
    { u"string", 2, 2, fnString },
    { u"strreverse", 1, 1, fnStrReverse },
    { u"tan", 1, 1, mathFunction<tanF> },
    { u"time", 0, 0, fnTime },
    { u"timer", 0, 0, fnTimer },
    { u"timeserial", 3, 3, fnTimeSerial },
    { u"timevalue", 1, 1, fnTimeValue },
    { u"trim", 1, 1, stringFunction<trimBlanks> },
    { u"typename", 1, 1, fnTypeName, true },
    { u"ubound", 1, 2, fnUBound },
    { u"ucase", 1, 1, stringFunction<upper> },
    { u"unescape", 1, 1, fnUnescape },
    { u"vartype", 1, 1, fnVarType, true },
    { u"weekday", 1, 2, fnWeekday },
    { u"weekdayname", 1, 3, fnWeekdayName },
    { u"year", 1, 1, datePartFunction<&DateParts::year> },
};

} // namespace

const ast::Builtin *findBuiltin(const QString &lower)
{
    static const QHash<QString, const ast::Builtin *> table = [] {
        QHash<QString, const ast::Builtin *> t;
        for (const ast::Builtin &b : kBuiltins)
            t.insert(QString::fromUtf16(b.name), &b);
        return t;
    }();
    return table.value(lower, nullptr);
}

bool findConstant(const QString &lower, Variant &value)
{
    static const QHash<QString, Variant> table = [] {
        QHash<QString, Variant> t;
        auto i = [&](const char16_t *name, int v) {
            t.insert(QString::fromUtf16(name), Variant::integral(v));
        };
        auto l = [&](const char16_t *name, std::int32_t v) {
            t.insert(QString::fromUtf16(name), Variant(v));
        };
        auto s = [&](const char16_t *name, const QString &v) {
            t.insert(QString::fromUtf16(name), Variant(v));
        };
        s(u"vbcrlf", u"\r\n"_s);
        s(u"vbnewline", u"\r\n"_s);
        s(u"vbcr", u"\r"_s);
        s(u"vblf", u"\n"_s);
        s(u"vbtab", u"\t"_s);
        s(u"vbnullstring", QString());
        s(u"vbnullchar", QString(QChar(0)));
        s(u"vbformfeed", u"\f"_s);
        s(u"vbverticaltab", u"\v"_s);
        s(u"vbback", u"\b"_s);
        i(u"vbtrue", -1);
        i(u"vbfalse", 0);
        i(u"vbusedefault", -2);
        i(u"vbbinarycompare", 0);
        i(u"vbtextcompare", 1);
        i(u"vbdatabasecompare", 2);
        i(u"vbempty", 0);
        i(u"vbnull", 1);
        i(u"vbinteger", 2);
        i(u"vblong", 3);
        i(u"vbsingle", 4);
        i(u"vbdouble", 5);
        i(u"vbcurrency", 6);
        i(u"vbdate", 7);
        i(u"vbstring", 8);
        i(u"vbobject", 9);
        i(u"vberror", 10);
        i(u"vbboolean", 11);
        i(u"vbvariant", 12);
        i(u"vbdataobject", 13);
        i(u"vbdecimal", 14);
        i(u"vbbyte", 17);
        i(u"vbarray", 8192);
        i(u"vbokonly", 0);
        i(u"vbokcancel", 1);
        i(u"vbabortretryignore", 2);
        i(u"vbyesnocancel", 3);
        i(u"vbyesno", 4);
        i(u"vbretrycancel", 5);
        i(u"vbcritical", 16);
        i(u"vbquestion", 32);
        i(u"vbexclamation", 48);
        i(u"vbinformation", 64);
        i(u"vbdefaultbutton1", 0);
        i(u"vbdefaultbutton2", 256);
        i(u"vbdefaultbutton3", 512);
        i(u"vbdefaultbutton4", 768);
        i(u"vbapplicationmodal", 0);
        l(u"vbmsgboxhelpbutton", 16384);
        l(u"vbmsgboxsetforeground", 65536);
        l(u"vbmsgboxright", 524288);
        l(u"vbmsgboxrtlreading", 1048576);
        i(u"vbsystemmodal", 4096);
        i(u"vbok", 1);
        i(u"vbcancel", 2);
        i(u"vbabort", 3);
        i(u"vbretry", 4);
        i(u"vbignore", 5);
        i(u"vbyes", 6);
        i(u"vbno", 7);
        i(u"vbusesystemdayofweek", 0);
        i(u"vbsunday", 1);
        i(u"vbmonday", 2);
        i(u"vbtuesday", 3);
        i(u"vbwednesday", 4);
        i(u"vbthursday", 5);
        i(u"vbfriday", 6);
        i(u"vbsaturday", 7);
        i(u"vbusesystem", 0);
        i(u"vbfirstjan1", 1);
        i(u"vbfirstfourdays", 2);
        i(u"vbfirstfullweek", 3);
        i(u"vbgeneraldate", 0);
        i(u"vblongdate", 1);
        i(u"vbshortdate", 2);
        i(u"vblongtime", 3);
        i(u"vbshorttime", 4);
        i(u"vbtristatetrue", -1);
        i(u"vbtristatefalse", 0);
        i(u"vbtristateusedefault", -2);
        l(u"vbobjecterror", static_cast<std::int32_t>(0x80040000));
        l(u"vbblack", 0);
        l(u"vbred", 0xFF);
        l(u"vbgreen", 0xFF00);
        l(u"vbyellow", 0xFFFF);
        l(u"vbblue", 0xFF0000);
        l(u"vbmagenta", 0xFF00FF);
        l(u"vbcyan", 0xFFFF00);
        l(u"vbwhite", 0xFFFFFF);
        return t;
    }();
    const auto it = table.constFind(lower);
    if (it == table.cend())
        return false;
    value = *it;
    return true;
}

} // namespace script
