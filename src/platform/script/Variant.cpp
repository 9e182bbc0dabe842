#include "platform/script/Variant.h"

#include <cmath>
#include <limits>

#include "platform/script/Error.h"
#include "platform/script/Format.h"
#include "platform/script/Object.h"

namespace script {

using namespace Qt::StringLiterals;

std::size_t ArrayData::flatIndex(std::span<const std::int32_t> subscripts) const
{
    if (subscripts.size() != upper.size())
        raise(err::SubscriptOutOfRange);
    std::size_t index = 0;
    std::size_t stride = 1;
    for (std::size_t d = 0; d < upper.size(); ++d) {
        const std::int32_t s = subscripts[d];
        if (s < 0 || s > upper[d])
            raise(err::SubscriptOutOfRange);
        index += static_cast<std::size_t>(s) * stride;
        stride *= static_cast<std::size_t>(upper[d]) + 1;
    }
    return index;
}

Variant Variant::integral(std::int64_t value)
{
    if (value >= std::numeric_limits<std::int16_t>::min()
        && value <= std::numeric_limits<std::int16_t>::max())
        return Variant(static_cast<std::int16_t>(value));
    if (value >= std::numeric_limits<std::int32_t>::min()
        && value <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<std::int32_t>(value));
    return Variant(static_cast<double>(value));
}

bool Variant::isNumeric() const
{
    switch (m_type) {
    case VarType::Boolean:
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
        return true;
    default:
        return false;
    }
}

const QString &Variant::noString()
{
    static const QString none;
    return none;
}

const std::shared_ptr<Object> &Variant::noObject()
{
    static const std::shared_ptr<Object> none;
    return none;
}

const std::shared_ptr<ArrayData> &Variant::noArray()
{
    static const std::shared_ptr<ArrayData> none;
    return none;
}

ArrayData &Variant::mutableArray()
{
    if (m_u.a.use_count() > 1)
        m_u.a = std::make_shared<ArrayData>(
            ArrayData { m_u.a->upper, m_u.a->items, 0, m_u.a->fixed });
    return *m_u.a;
}

Variant Variant::dereferenced() const
{
    if (m_type != VarType::Object)
        return *this;
    if (!m_u.o)
        raise(err::ObjectNotSet);
    Variant value = m_u.o->get(QString(), {});
    if (value.isObject())
        raise(err::TypeMismatch);
    return value;
}

Variant Variant::toNumber() const
{
    switch (m_type) {
    case VarType::Empty:
        return Variant(std::int16_t(0));
    case VarType::Null:
        return *this;
    case VarType::String: {
        double value = 0;
        if (!detail::parseNumber(m_u.s, value))
            raise(err::TypeMismatch);
        return Variant(value);
    }
    case VarType::Object:
        return dereferenced().toNumber();
    case VarType::Array:
    case VarType::Error:
        raise(err::TypeMismatch);
    default:
        return *this;
    }
}

double Variant::toDouble() const
{
    switch (m_type) {
    case VarType::Empty:
        return 0;
    case VarType::Null:
        raise(err::InvalidNull);
    case VarType::Boolean:
        return m_u.b ? -1 : 0;
    case VarType::Byte:
        return m_u.by;
    case VarType::Integer:
        return m_u.i;
    case VarType::Long:
        return m_u.l;
    case VarType::Single:
        return m_u.f;
    case VarType::Double:
    case VarType::Date:
        return m_u.d;
    case VarType::Currency:
        return static_cast<double>(m_u.cy) / 10000.0;
    case VarType::String: {
        double value = 0;
        if (detail::parseNumber(m_u.s, value))
            return value;
        if (detail::parseDate(m_u.s, value))
            return value;
        raise(err::TypeMismatch);
    }
    case VarType::Object:
        return dereferenced().toDouble();
    default:
        raise(err::TypeMismatch);
    }
}

bool Variant::toBool() const
{
    switch (m_type) {
    case VarType::Boolean:
        return m_u.b;
    case VarType::Empty:
        return false;
    case VarType::String: {
        if (m_u.s.compare(u"true"_s, Qt::CaseInsensitive) == 0
            || m_u.s.compare(u"#true#"_s, Qt::CaseInsensitive) == 0)
            return true;
        if (m_u.s.compare(u"false"_s, Qt::CaseInsensitive) == 0
            || m_u.s.compare(u"#false#"_s, Qt::CaseInsensitive) == 0)
            return false;
        double value = 0;
        if (!detail::parseNumber(m_u.s, value))
            raise(err::TypeMismatch);
        return value != 0;
    }
    case VarType::Object:
        return dereferenced().toBool();
    default:
        return toDouble() != 0;
    }
}

std::int16_t Variant::toInteger() const
{
    if (m_type == VarType::Integer)
        return m_u.i;
    const double value = detail::roundHalfEven(toDouble());
    if (!(value >= -32768.0 && value <= 32767.0))
        raise(err::Overflow);
    return static_cast<std::int16_t>(value);
}

std::int32_t Variant::toLong() const
{
    switch (m_type) {
    case VarType::Long:
        return m_u.l;
    case VarType::Integer:
        return m_u.i;
    case VarType::Byte:
        return m_u.by;
    case VarType::Boolean:
        return m_u.b ? -1 : 0;
    default:
        break;
    }
    const double value = detail::roundHalfEven(toDouble());
    if (!(value >= -2147483648.0 && value <= 2147483647.0))
        raise(err::Overflow);
    return static_cast<std::int32_t>(value);
}

std::uint8_t Variant::toByte() const
{
    const double value = detail::roundHalfEven(toDouble());
    if (!(value >= 0 && value <= 255))
        raise(err::Overflow);
    return static_cast<std::uint8_t>(value);
}

std::int64_t Variant::toCurrency() const
{
    if (m_type == VarType::Currency)
        return m_u.cy;
    const double value = detail::roundHalfEven(toDouble() * 10000.0);
    if (!(std::fabs(value) < 9.22337203685477e18))
        raise(err::Overflow);
    return static_cast<std::int64_t>(value);
}

double Variant::toDate() const
{
    double serial = 0;
    switch (m_type) {
    case VarType::Date:
        return m_u.d;
    case VarType::String:
        if (detail::parseDate(m_u.s, serial))
            return serial;
        if (!detail::parseNumber(m_u.s, serial))
            raise(err::TypeMismatch);
        break;
    default:
        serial = toDouble();
        break;
    }
    if (!detail::validDate(serial))
        raise(err::Overflow);
    return serial;
}

QString Variant::toString() const
{
    switch (m_type) {
    case VarType::Empty:
        return QString();
    case VarType::Null:
        raise(err::InvalidNull);
    case VarType::Boolean:
        return m_u.b ? u"True"_s : u"False"_s;
    case VarType::Byte:
        return QString::number(m_u.by);
    case VarType::Integer:
        return QString::number(m_u.i);
    case VarType::Long:
        return QString::number(m_u.l);
    case VarType::Single:
        return detail::formatNumber(m_u.f, 7);
    case VarType::Double:
        return detail::formatNumber(m_u.d, 15);
    case VarType::Currency:
        return detail::formatCurrency(m_u.cy);
    case VarType::Date:
        return detail::formatDate(m_u.d);
    case VarType::String:
        return m_u.s;
    case VarType::Error:
        return u"Error %1"_s.arg(m_u.l);
    case VarType::Object:
        return dereferenced().toString();
    case VarType::Array:
        raise(err::TypeMismatch);
    }
    raise(err::TypeMismatch);
}

} // namespace script
