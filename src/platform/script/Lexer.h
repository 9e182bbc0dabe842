#pragma once

#include <vector>

#include <QString>

#include "platform/script/Variant.h"

namespace script {

struct Token
{
    enum Kind {
        Identifier, // names and keywords; lower holds the lower-case spelling
        Literal, // numbers, strings and dates; value holds the constant
        Newline,
        Colon,
        Operator, // text holds the operator: + - * / \ ^ & = <> < > <= >= ( ) , .
        End,
    };
    Kind kind = End;
    QString text; // as written
    QString lower; // identifiers only
    Variant value; // literals only
    int line = 1;
    bool spaceBefore = false; // blank or line start right before the token
    bool bracketed = false; // identifier written [in brackets]

    bool is(Kind k, const char16_t *t) const
    {
        return kind == k && (k == Identifier ? lower : text) == QStringView(t);
    }
    bool isKeyword(const char16_t *word) const
    {
        return kind == Identifier && !bracketed && lower == QStringView(word);
    }
    bool isOp(const char16_t *op) const { return kind == Operator && text == QStringView(op); }
    bool endsStatement() const { return kind == Newline || kind == Colon || kind == End; }
};

// Splits source text into tokens. Comments (' and Rem) and line continuations ( _) are
// consumed here. Throws script::Error (compile phase) for bad characters, unterminated strings
// and invalid numbers.
std::vector<Token> tokenize(const QString &source, int firstLine = 1);

} // namespace script
