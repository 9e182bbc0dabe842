#pragma once

#include "platform/script/Variant.h"

// VBScript's operators on variants: type promotion (Byte → Integer → Long → Double on overflow),
// Null propagation, string/number comparison rules. All throw script::Error on failure.
namespace script::ops {

enum class BinaryOp {
    Add,
    Subtract,
    Multiply,
    Divide,
    IntDivide,
    Modulo,
    Power,
    Concat,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Is,
    And,
    Or,
    Xor,
    Eqv,
    Imp,
};

// Longest text the engine builds (characters); a longer one raises 14 (Out of string space)
// instead of exhausting memory.
inline constexpr qsizetype kMaxStringLength = qsizetype(1) << 27;
void checkStringLength(qsizetype length);

Variant add(const Variant &a, const Variant &b);
Variant subtract(const Variant &a, const Variant &b);
Variant multiply(const Variant &a, const Variant &b);
Variant divide(const Variant &a, const Variant &b);
Variant intDivide(const Variant &a, const Variant &b);
Variant modulo(const Variant &a, const Variant &b);
Variant power(const Variant &a, const Variant &b);
Variant concat(const Variant &a, const Variant &b);
Variant negate(const Variant &a);
Variant logicalNot(const Variant &a);
Variant logical(BinaryOp op, const Variant &a, const Variant &b);

// Result of comparing two values.
enum class Order { Less, Equal, Greater, Null };
// aLiteral/bLiteral: the operand is written as a constant in the code. A numeric constant
// compared with a string converts the string to a number; a string constant compared with a
// number converts the number to text; otherwise a number is less than any string.
Order compare(const Variant &a, const Variant &b, bool aLiteral = false, bool bLiteral = false,
    bool textCompare = false);
Variant comparison(BinaryOp op, const Variant &a, const Variant &b, bool aLiteral, bool bLiteral);
// Equality as Select Case and Filter/Dictionary lookups use it (Null never equal).
bool equals(const Variant &a, const Variant &b);

Variant apply(BinaryOp op, const Variant &a, const Variant &b);

} // namespace script::ops
