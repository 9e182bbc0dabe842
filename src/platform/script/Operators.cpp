#include "platform/script/Operators.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/script/Error.h"
#include "platform/script/Format.h"
#include "platform/script/Object.h"

namespace script::ops {

namespace {

// Numeric kinds in promotion order.
enum Kind { kByte, kInteger, kLong, kSingle, kDouble, kCurrency, kDate, kNull };

struct Operand
{
    Kind kind;
    Variant value; // numeric value (Boolean counts as Integer)
};

Operand numeric(const Variant &v)
{
    switch (v.type()) {
    case VarType::Empty:
        return { kInteger, Variant(std::int16_t(0)) };
    case VarType::Null:
        return { kNull, v };
    case VarType::Boolean:
        return { kInteger, Variant(std::int16_t(v.boolValue() ? -1 : 0)) };
    case VarType::Byte:
        return { kByte, v };
    case VarType::Integer:
        return { kInteger, v };
    case VarType::Long:
        return { kLong, v };
    case VarType::Single:
        return { kSingle, v };
    case VarType::Double:
        return { kDouble, v };
    case VarType::Currency:
        return { kCurrency, v };
    case VarType::Date:
        return { kDate, v };
    case VarType::String:
        return { kDouble, v.toNumber() };
    case VarType::Object:
        return numeric(v.dereferenced());
    default:
        raise(err::TypeMismatch);
    }
}

std::int64_t asInt(const Variant &v)
{
    switch (v.type()) {
    case VarType::Byte:
        return v.byteValue();
    case VarType::Integer:
        return v.intValue();
    case VarType::Long:
        return v.longValue();
    default:
        return v.toLong();
    }
}

Kind resultKind(Kind a, Kind b)
{
    if (a == kDate || b == kDate)
        return kDate;
    if (a == kCurrency || b == kCurrency) {
        const Kind other = a == kCurrency ? b : a;
        return other == kSingle || other == kDouble ? kDouble : kCurrency;
    }
    if (a == kDouble || b == kDouble)
        return kDouble;
    if (a == kSingle || b == kSingle)
        return (a == kLong || b == kLong) ? kDouble : kSingle;
    return a > b ? a : b;
}

Variant fromInt(std::int64_t value, Kind atLeast)
{
    if (atLeast == kByte && value >= 0 && value <= 255)
        return Variant::byte(static_cast<std::uint8_t>(value));
    if (atLeast <= kInteger && value >= -32768 && value <= 32767)
        return Variant(static_cast<std::int16_t>(value));
    if (value >= std::numeric_limits<std::int32_t>::min()
        && value <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<std::int32_t>(value));
    return Variant(static_cast<double>(value));
}

// Byte, Integer or Long: the kind; anything else: -1. Arithmetic on two of them needs no
// conversion (the fast path of loops over counters and keys).
int integralKind(const Variant &v)
{
    switch (v.type()) {
    case VarType::Byte:
        return kByte;
    case VarType::Integer:
        return kInteger;
    case VarType::Long:
        return kLong;
    default:
        return -1;
    }
}

Variant checkedDouble(double value)
{
    if (!std::isfinite(value))
        raise(err::Overflow);
    return Variant(value);
}

Variant fromFloat(double value, Kind kind)
{
    if (!std::isfinite(value))
        raise(err::Overflow);
    if (kind == kSingle && std::fabs(value) <= std::numeric_limits<float>::max())
        return Variant::single(static_cast<float>(value));
    return Variant(value);
}

Variant checkedDate(double value)
{
    if (!std::isfinite(value) || value < -657434.0 || value >= 2958466.0)
        raise(err::Overflow);
    return Variant::date(value);
}

Variant currencyResult(double scaled)
{
    if (!(std::fabs(scaled) < 9.22337203685477e18))
        raise(err::Overflow);
    return Variant::currency(static_cast<std::int64_t>(std::llround(scaled)));
}

template <typename IntOp, typename FloatOp>
Variant arithmetic(
    const Variant &a, const Variant &b, IntOp intOp, FloatOp floatOp, bool dateResult)
{
    const Operand x = numeric(a);
    const Operand y = numeric(b);
    if (x.kind == kNull || y.kind == kNull)
        return Variant::null();
    const Kind kind = resultKind(x.kind, y.kind);
    switch (kind) {
    case kByte:
    case kInteger:
    case kLong:
        return fromInt(intOp(asInt(x.value), asInt(y.value)), kind);
    case kCurrency:
        return currencyResult(floatOp(
            static_cast<double>(x.value.toCurrency()), static_cast<double>(y.value.toCurrency())));
    case kDate:
        if (dateResult)
            return checkedDate(floatOp(x.value.toDouble(), y.value.toDouble()));
        return checkedDouble(floatOp(x.value.toDouble(), y.value.toDouble()));
    default:
        return fromFloat(floatOp(x.value.toDouble(), y.value.toDouble()), kind);
    }
}

bool isTextual(const Variant &v)
{
    return v.type() == VarType::String;
}

int sign(double d)
{
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

} // namespace

Variant add(const Variant &a, const Variant &b)
{
    // Fast path for the common integer case.
    const int ka = integralKind(a), kb = integralKind(b);
    if (ka >= 0 && kb >= 0)
        return fromInt(asInt(a) + asInt(b), Kind(std::max(ka, kb)));
    if (a.type() == VarType::Double && b.type() == VarType::Double)
        return checkedDouble(a.doubleValue() + b.doubleValue());
    if (isTextual(a) && isTextual(b))
        return Variant(a.stringValue() + b.stringValue());
    if ((isTextual(a) && b.isEmpty()) || (a.isEmpty() && isTextual(b)))
        return Variant(a.isEmpty() ? b.stringValue() : a.stringValue());
    return arithmetic(
        a, b, [](std::int64_t x, std::int64_t y) { return x + y; },
        [](double x, double y) { return x + y; }, true);
}

Variant subtract(const Variant &a, const Variant &b)
{
    const int ka = integralKind(a), kb = integralKind(b);
    if (ka >= 0 && kb >= 0)
        return fromInt(asInt(a) - asInt(b), Kind(std::max(ka, kb)));
    const bool bothDates = a.type() == VarType::Date && b.type() == VarType::Date;
    return arithmetic(
        a, b, [](std::int64_t x, std::int64_t y) { return x - y; },
        [](double x, double y) { return x - y; }, !bothDates);
}

Variant multiply(const Variant &a, const Variant &b)
{
    const int ka = integralKind(a), kb = integralKind(b);
    if (ka >= 0 && kb >= 0)
        return fromInt(asInt(a) * asInt(b), Kind(std::max(ka, kb)));
    const Operand x = numeric(a);
    const Operand y = numeric(b);
    if (x.kind == kNull || y.kind == kNull)
        return Variant::null();
    Kind kind = resultKind(x.kind, y.kind);
    if (kind == kDate)
        kind = kDouble;
    switch (kind) {
    case kByte:
    case kInteger:
    case kLong: {
        const std::int64_t p = asInt(x.value) * asInt(y.value);
        return fromInt(p, kind);
    }
    case kCurrency:
        return currencyResult(x.value.toDouble() * y.value.toDouble() * 10000.0);
    default:
        return fromFloat(x.value.toDouble() * y.value.toDouble(), kind);
    }
}

Variant divide(const Variant &a, const Variant &b)
{
    const Operand x = numeric(a);
    const Operand y = numeric(b);
    if (x.kind == kNull || y.kind == kNull)
        return Variant::null();
    const double divisor = y.value.toDouble();
    const double dividend = x.value.toDouble();
    if (divisor == 0)
        raise(dividend == 0 ? err::Overflow : err::DivisionByZero);
    const Kind kind = resultKind(x.kind, y.kind);
    if (kind == kCurrency)
        return currencyResult(dividend / divisor * 10000.0);
    if (kind == kSingle
        || (x.kind <= kSingle && y.kind <= kSingle && (x.kind == kSingle || y.kind == kSingle)))
        return fromFloat(dividend / divisor, kSingle);
    return checkedDouble(dividend / divisor);
}

namespace {

template <typename Op> Variant integerDivision(const Variant &a, const Variant &b, Op op)
{
    const Operand x = numeric(a);
    const Operand y = numeric(b);
    if (x.kind == kNull || y.kind == kNull)
        return Variant::null();
    const std::int64_t divisor = asInt(y.value);
    const std::int64_t dividend = asInt(x.value);
    if (divisor == 0)
        raise(err::DivisionByZero);
    Kind kind = x.kind > y.kind ? x.kind : y.kind;
    if (kind > kLong)
        kind = kLong;
    return fromInt(op(dividend, divisor), kind);
}

} // namespace

Variant intDivide(const Variant &a, const Variant &b)
{
    return integerDivision(a, b, [](std::int64_t x, std::int64_t y) { return x / y; });
}

Variant modulo(const Variant &a, const Variant &b)
{
    const int ka = integralKind(a), kb = integralKind(b);
    if (ka >= 0 && kb >= 0 && asInt(b) != 0)
        return fromInt(asInt(a) % asInt(b), Kind(std::max(ka, kb)));
    return integerDivision(a, b, [](std::int64_t x, std::int64_t y) { return x % y; });
}

Variant power(const Variant &a, const Variant &b)
{
    const Operand x = numeric(a);
    const Operand y = numeric(b);
    if (x.kind == kNull || y.kind == kNull)
        return Variant::null();
    const double base = x.value.toDouble();
    const double exponent = y.value.toDouble();
    if (base < 0 && exponent != std::floor(exponent))
        raise(err::InvalidCall);
    if (base == 0 && exponent < 0)
        raise(err::InvalidCall);
    return checkedDouble(std::pow(base, exponent));
}

void checkStringLength(qsizetype length)
{
    if (length > kMaxStringLength || length < 0)
        raise(err::OutOfStringSpace);
}

Variant concat(const Variant &a0, const Variant &b0)
{
    const Variant a = a0.isObject() ? a0.dereferenced() : a0;
    const Variant b = b0.isObject() ? b0.dereferenced() : b0;
    if (a.isNull() && b.isNull())
        return Variant::null();
    QString left = a.isNull() ? QString() : a.toString();
    if (!b.isNull()) {
        const QString right = b.toString();
        checkStringLength(left.size() + right.size());
        left += right;
    }
    return Variant(std::move(left));
}

Variant negate(const Variant &a)
{
    switch (a.type()) {
    case VarType::Null:
        return a;
    case VarType::Empty:
        return Variant(std::int16_t(0));
    case VarType::Boolean:
        return Variant(std::int16_t(a.boolValue() ? 1 : 0));
    case VarType::Byte:
        return Variant(std::int16_t(-a.byteValue()));
    case VarType::Integer:
        return fromInt(-std::int64_t(a.intValue()), kInteger);
    case VarType::Long:
        return fromInt(-std::int64_t(a.longValue()), kLong);
    case VarType::Single:
        return Variant::single(-a.singleValue());
    case VarType::Double:
        return Variant(-a.doubleValue());
    case VarType::Currency:
        return Variant::currency(-a.currencyValue());
    case VarType::Date:
        return checkedDate(-a.dateValue());
    case VarType::String:
        return Variant(-a.toNumber().toDouble());
    case VarType::Object:
        return negate(a.dereferenced());
    default:
        raise(err::TypeMismatch);
    }
}

namespace {

// Logical operand: Boolean, Null, or an integer with its kind.
struct LogicOperand
{
    enum { Bool, Null, Int } tag;
    std::int64_t bits; // Boolean as -1/0
    Kind kind;
};

LogicOperand logicOperand(const Variant &v)
{
    switch (v.type()) {
    case VarType::Null:
        return { LogicOperand::Null, 0, kInteger };
    case VarType::Boolean:
        return { LogicOperand::Bool, v.boolValue() ? -1 : 0, kInteger };
    case VarType::Empty:
        return { LogicOperand::Int, 0, kInteger };
    case VarType::Byte:
        return { LogicOperand::Int, v.byteValue(), kByte };
    case VarType::Integer:
        return { LogicOperand::Int, v.intValue(), kInteger };
    case VarType::String:
        if (v.stringValue().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
            || v.stringValue().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return { LogicOperand::Bool, v.toBool() ? -1 : 0, kInteger };
        return { LogicOperand::Int, v.toLong(), kLong };
    case VarType::Object:
        return logicOperand(v.dereferenced());
    default:
        return { LogicOperand::Int, v.toLong(), kLong };
    }
}

Variant logicResult(std::int64_t bits, const LogicOperand &x, const LogicOperand &y)
{
    if (x.tag != LogicOperand::Int && y.tag != LogicOperand::Int)
        return Variant(bits != 0);
    const Kind kind = std::max(x.tag == LogicOperand::Int ? x.kind : kInteger,
        y.tag == LogicOperand::Int ? y.kind : kInteger);
    if (kind == kByte)
        return Variant::byte(static_cast<std::uint8_t>(bits));
    if (kind == kInteger)
        return Variant(static_cast<std::int16_t>(bits));
    return Variant(static_cast<std::int32_t>(bits));
}

} // namespace

Variant logicalNot(const Variant &a)
{
    const LogicOperand x = logicOperand(a);
    if (x.tag == LogicOperand::Null)
        return Variant::null();
    if (x.tag == LogicOperand::Bool)
        return Variant(x.bits == 0);
    if (x.kind == kByte)
        return Variant::byte(static_cast<std::uint8_t>(~x.bits));
    if (x.kind == kInteger)
        return Variant(static_cast<std::int16_t>(~x.bits));
    return Variant(static_cast<std::int32_t>(~x.bits));
}

Variant logical(BinaryOp op, const Variant &a, const Variant &b)
{
    const LogicOperand x = logicOperand(a);
    const LogicOperand y = logicOperand(b);
    const bool xNull = x.tag == LogicOperand::Null;
    const bool yNull = y.tag == LogicOperand::Null;
    if (xNull || yNull) {
        const LogicOperand &other = xNull ? y : x;
        switch (op) {
        case BinaryOp::And:
            if (!(xNull && yNull) && other.bits == 0)
                return logicResult(0, other, other);
            return Variant::null();
        case BinaryOp::Or:
            if (!(xNull && yNull) && other.tag == LogicOperand::Bool && other.bits != 0)
                return Variant(true);
            return Variant::null();
        case BinaryOp::Imp:
            if (xNull && !yNull && y.bits == -1)
                return logicResult(-1, y, y);
            if (!xNull && yNull && x.bits == 0)
                return Variant(true);
            return Variant::null();
        default:
            return Variant::null();
        }
    }
    std::int64_t bits = 0;
    switch (op) {
    case BinaryOp::And:
        bits = x.bits & y.bits;
        break;
    case BinaryOp::Or:
        bits = x.bits | y.bits;
        break;
    case BinaryOp::Xor:
        bits = x.bits ^ y.bits;
        break;
    case BinaryOp::Eqv:
        bits = ~(x.bits ^ y.bits);
        break;
    case BinaryOp::Imp:
        bits = (~x.bits) | y.bits;
        break;
    default:
        break;
    }
    return logicResult(bits, x, y);
}

Order compare(const Variant &a0, const Variant &b0, bool aLiteral, bool bLiteral, bool textCompare)
{
    const Variant a = a0.isObject() ? a0.dereferenced() : a0;
    const Variant b = b0.isObject() ? b0.dereferenced() : b0;
    if (a.isNull() || b.isNull())
        return Order::Null;
    if (a.isArray() || b.isArray() || a.type() == VarType::Error || b.type() == VarType::Error)
        raise(err::TypeMismatch);
    auto compareStrings = [textCompare](const QString &x, const QString &y) {
        const int c = x.compare(y, textCompare ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return c < 0 ? Order::Less : c > 0 ? Order::Greater : Order::Equal;
    };
    auto compareNumbers = [](const Variant &x, const Variant &y) {
        if (x.type() == VarType::Currency && y.type() == VarType::Currency) {
            const auto p = x.currencyValue(), q = y.currencyValue();
            return p < q ? Order::Less : p > q ? Order::Greater : Order::Equal;
        }
        const int s = sign(x.toDouble() - y.toDouble());
        return s < 0 ? Order::Less : s > 0 ? Order::Greater : Order::Equal;
    };
    const bool aText = a.isString();
    const bool bText = b.isString();
    if (aText && bText)
        return compareStrings(a.stringValue(), b.stringValue());
    if (!aText && !bText)
        return compareNumbers(a, b);
    // One string, one non-string.
    const Variant &text = aText ? a : b;
    const Variant &other = aText ? b : a;
    const bool textLiteral = aText ? aLiteral : bLiteral;
    const bool otherLiteral = aText ? bLiteral : aLiteral;
    Order order;
    if (other.isEmpty()) {
        order = compareStrings(text.stringValue(), QString());
    } else if (otherLiteral && other.type() == VarType::Boolean) {
        // "True" = True: the text converts to Boolean as CBool converts it.
        order = compareNumbers(Variant(text.toBool()), other);
    } else if (otherLiteral) {
        double value = 0;
        if (!detail::parseNumber(text.stringValue(), value))
            raise(err::TypeMismatch);
        order = compareNumbers(Variant(value), other);
    } else if (textLiteral) {
        order = compareStrings(text.stringValue(), other.toString());
    } else {
        order = Order::Greater; // a number is less than any string
    }
    if (!aText) {
        if (order == Order::Less)
            return Order::Greater;
        if (order == Order::Greater)
            return Order::Less;
    }
    return order;
}

Variant comparison(BinaryOp op, const Variant &a, const Variant &b, bool aLiteral, bool bLiteral)
{
    // Fast path for integers.
    if (a.type() == VarType::Long && b.type() == VarType::Long) {
        const auto x = a.longValue(), y = b.longValue();
        switch (op) {
        case BinaryOp::Equal:
            return Variant(x == y);
        case BinaryOp::NotEqual:
            return Variant(x != y);
        case BinaryOp::Less:
            return Variant(x < y);
        case BinaryOp::LessEqual:
            return Variant(x <= y);
        case BinaryOp::Greater:
            return Variant(x > y);
        default:
            return Variant(x >= y);
        }
    }
    const Order order = compare(a, b, aLiteral, bLiteral);
    if (order == Order::Null)
        return Variant::null();
    switch (op) {
    case BinaryOp::Equal:
        return Variant(order == Order::Equal);
    case BinaryOp::NotEqual:
        return Variant(order != Order::Equal);
    case BinaryOp::Less:
        return Variant(order == Order::Less);
    case BinaryOp::LessEqual:
        return Variant(order != Order::Greater);
    case BinaryOp::Greater:
        return Variant(order == Order::Greater);
    default:
        return Variant(order != Order::Less);
    }
}

bool equals(const Variant &a, const Variant &b)
{
    return compare(a, b) == Order::Equal;
}

Variant apply(BinaryOp op, const Variant &a, const Variant &b)
{
    switch (op) {
    case BinaryOp::Add:
        return add(a, b);
    case BinaryOp::Subtract:
        return subtract(a, b);
    case BinaryOp::Multiply:
        return multiply(a, b);
    case BinaryOp::Divide:
        return divide(a, b);
    case BinaryOp::IntDivide:
        return intDivide(a, b);
    case BinaryOp::Modulo:
        return modulo(a, b);
    case BinaryOp::Power:
        return power(a, b);
    case BinaryOp::Concat:
        return concat(a, b);
    case BinaryOp::Equal:
    case BinaryOp::NotEqual:
    case BinaryOp::Less:
    case BinaryOp::LessEqual:
    case BinaryOp::Greater:
    case BinaryOp::GreaterEqual:
        return comparison(op, a, b, false, false);
    case BinaryOp::Is:
        if (!a.isObject() || !b.isObject())
            raise(err::ObjectRequired);
        return Variant(a.objectValue() == b.objectValue());
    default:
        return logical(op, a, b);
    }
}

} // namespace script::ops
