#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include <QString>

namespace script {

class Object;
class Variant;

// VBScript's subtypes, numbered as VarType reports them.
enum class VarType : std::uint8_t {
    Empty = 0,
    Null = 1,
    Integer = 2,
    Long = 3,
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    String = 8,
    Object = 9,
    Error = 10,
    Boolean = 11,
    Byte = 17,
    Array = 100, // reported as vbArray + vbVariant
};

// A (possibly multi-dimensional) array of variants. Lower bounds are always 0, as in VBScript.
// Elements are stored with the first subscript varying fastest.
struct ArrayData
{
    std::vector<std::int32_t> upper; // upper bound of each dimension (-1 for an empty dimension)
    std::vector<Variant> items;
    int locks = 0; // > 0 while a ByRef element holds the array
    bool fixed = false; // declared with bounds (Dim a(3)): ReDim refused, Erase only clears

    std::size_t flatIndex(std::span<const std::int32_t> subscripts) const; // throws 9
};

// The value of every script variable. Numbers and dates live inline; strings are Qt's shared
// strings; objects and arrays are shared. Arrays have value semantics: they are copied when
// written while shared (copy on write), as VBScript copies arrays on assignment.
class Variant
{
public:
    Variant() { m_u.cy = 0; }
    // One member of the union lives at a time, the one the subtype uses; copies and moves touch
    // only that one (numbers are a plain copy), which the interpreter's many temporaries make
    // worth the hand-written versions.
    Variant(const Variant &other)
        : m_type(other.m_type)
    {
        switch (other.m_type) {
        case VarType::String:
            new (&m_u.s) QString(other.m_u.s);
            break;
        case VarType::Object:
            new (&m_u.o) std::shared_ptr<Object>(other.m_u.o);
            break;
        case VarType::Array:
            new (&m_u.a) std::shared_ptr<ArrayData>(other.m_u.a);
            break;
        default:
            m_u.cy = other.m_u.cy;
            break;
        }
    }
    // Moves relocate the bytes: Qt's strings and the standard shared pointers do not point
    // into themselves, so they may change address. The moved-from variant is Empty.
    Variant(Variant &&other) noexcept
        : m_type(other.m_type)
    {
        std::memcpy(static_cast<void *>(&m_u), static_cast<const void *>(&other.m_u), sizeof m_u);
        other.m_type = VarType::Empty;
    }
    Variant &operator=(Variant &&other) noexcept
    {
        if (this != &other) {
            // What this held is released after the move, so that other may be part of it (an
            // element of the array this held).
            Variant old(std::move(*this));
            m_type = other.m_type;
            std::memcpy(
                static_cast<void *>(&m_u), static_cast<const void *>(&other.m_u), sizeof m_u);
            other.m_type = VarType::Empty;
        }
        return *this;
    }
    Variant &operator=(const Variant &other)
    {
        if (this != &other) {
            Variant copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    ~Variant() { destroy(); }
    Variant(bool value)
        : m_type(VarType::Boolean)
    {
        m_u.cy = 0;
        m_u.b = value;
    }
    Variant(std::int16_t value)
        : m_type(VarType::Integer)
    {
        m_u.cy = 0;
        m_u.i = value;
    }
    Variant(std::int32_t value)
        : m_type(VarType::Long)
    {
        m_u.cy = 0;
        m_u.l = value;
    }
    Variant(double value)
        : m_type(VarType::Double)
    {
        m_u.d = value;
    }
    Variant(const QString &value)
        : m_type(VarType::String)
    {
        new (&m_u.s) QString(value);
    }
    Variant(QString &&value)
        : m_type(VarType::String)
    {
        new (&m_u.s) QString(std::move(value));
    }
    Variant(std::shared_ptr<Object> object)
        : m_type(VarType::Object)
    {
        new (&m_u.o) std::shared_ptr<Object>(std::move(object));
    }
    Variant(std::shared_ptr<ArrayData> array)
        : m_type(VarType::Array)
    {
        new (&m_u.a) std::shared_ptr<ArrayData>(std::move(array));
    }

    static Variant null()
    {
        Variant v;
        v.m_type = VarType::Null;
        return v;
    }
    static Variant nothing() { return Variant(std::shared_ptr<Object>()); }
    static Variant byte(std::uint8_t value)
    {
        Variant v;
        v.m_type = VarType::Byte;
        v.m_u.by = value;
        return v;
    }
    static Variant single(float value)
    {
        Variant v;
        v.m_type = VarType::Single;
        v.m_u.f = value;
        return v;
    }
    // Currency in units of 1/10000.
    static Variant currency(std::int64_t scaled)
    {
        Variant v;
        v.m_type = VarType::Currency;
        v.m_u.cy = scaled;
        return v;
    }
    // Dates are days since 1899-12-30, the fraction being the time of day.
    static Variant date(double days)
    {
        Variant v;
        v.m_type = VarType::Date;
        v.m_u.d = days;
        return v;
    }
    static Variant error(std::int32_t code)
    {
        Variant v;
        v.m_type = VarType::Error;
        v.m_u.l = code;
        return v;
    }
    // The smallest of Integer, Long or Double that holds value.
    static Variant integral(std::int64_t value);

    VarType type() const { return m_type; }
    bool isEmpty() const { return m_type == VarType::Empty; }
    bool isNull() const { return m_type == VarType::Null; }
    bool isString() const { return m_type == VarType::String; }
    bool isObject() const { return m_type == VarType::Object; }
    bool isNothing() const { return m_type == VarType::Object && !m_u.o; }
    bool isArray() const { return m_type == VarType::Array; }
    // Boolean, Byte, Integer, Long, Single, Double or Currency.
    bool isNumeric() const;
    bool isMissing() const { return m_type == VarType::Error && m_u.l == kMissing; }

    bool boolValue() const { return m_u.b; }
    std::uint8_t byteValue() const { return m_u.by; }
    std::int16_t intValue() const { return m_u.i; }
    std::int32_t longValue() const { return m_u.l; }
    float singleValue() const { return m_u.f; }
    double doubleValue() const { return m_u.d; }
    std::int64_t currencyValue() const { return m_u.cy; }
    double dateValue() const { return m_u.d; }
    // The string, object or array; empty or null for other subtypes.
    const QString &stringValue() const { return m_type == VarType::String ? m_u.s : noString(); }
    // The string for appending in place (String subtype only).
    QString &mutableString() { return m_u.s; }
    const std::shared_ptr<Object> &objectValue() const
    {
        return m_type == VarType::Object ? m_u.o : noObject();
    }
    const std::shared_ptr<ArrayData> &arrayValue() const
    {
        return m_type == VarType::Array ? m_u.a : noArray();
    }
    // The array for writing: detached first when shared.
    ArrayData &mutableArray();

    // Conversions with VBScript's rules; they throw script::Error (13 type mismatch, 6 overflow,
    // 94 invalid use of Null).
    bool toBool() const;
    std::int16_t toInteger() const;
    std::int32_t toLong() const;
    double toDouble() const;
    std::int64_t toCurrency() const;
    double toDate() const;
    QString toString() const;
    std::uint8_t toByte() const;
    // Numeric value as a variant (strings parsed, Empty → Integer 0, Boolean kept, objects through
    // their default member).
    Variant toNumber() const;
    // The value itself, or an object's default member value.
    Variant dereferenced() const;

    static constexpr std::int32_t kMissing = static_cast<std::int32_t>(0x80020004);
    static Variant missing() { return error(kMissing); }

private:
    void destroy()
    {
        switch (m_type) {
        case VarType::String:
            m_u.s.~QString();
            break;
        case VarType::Object:
            m_u.o.~shared_ptr();
            break;
        case VarType::Array:
            m_u.a.~shared_ptr();
            break;
        default:
            break;
        }
    }
    static const QString &noString();
    static const std::shared_ptr<Object> &noObject();
    static const std::shared_ptr<ArrayData> &noArray();

    VarType m_type = VarType::Empty;
    union Storage {
        Storage() { }
        ~Storage() { }
        bool b;
        std::uint8_t by;
        std::int16_t i;
        std::int32_t l;
        float f;
        double d;
        std::int64_t cy;
        QString s;
        std::shared_ptr<Object> o;
        std::shared_ptr<ArrayData> a;
    } m_u;
};

// Arguments of a member call. Host objects may write to them: the caller copies values back
// into arguments that are plain variables (VBScript's by-reference arguments).
using Args = std::span<Variant>;

} // namespace script
