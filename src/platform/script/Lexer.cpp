#include "platform/script/Lexer.h"

#include <cmath>

#include "platform/script/Error.h"
#include "platform/script/Format.h"

namespace script {

using namespace Qt::StringLiterals;

namespace {

bool isIdentStart(QChar c)
{
    return c.isLetter();
}

bool isIdentPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

[[noreturn]] void fail(int number, int line, const QString &token)
{
    throw Error(Error::Phase::Compile, number, describe(number), line, token);
}

} // namespace

std::vector<Token> tokenize(const QString &source, int firstLine)
{
    std::vector<Token> tokens;
    const qsizetype n = source.size();
    qsizetype i = 0;
    int line = firstLine;
    bool space = true;
    auto push = [&](Token::Kind kind, QString text) -> Token & {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        t.line = line;
        t.spaceBefore = space;
        tokens.push_back(std::move(t));
        space = false;
        return tokens.back();
    };
    auto skipToEndOfLine = [&] {
        while (i < n && source.at(i) != u'\n' && source.at(i) != u'\r')
            ++i;
    };
    while (i < n) {
        const QChar c = source.at(i);
        if (c == u' ' || c == u'\t' || c == QChar(0xA0) || c == QChar(0x3000)
            || c == QChar(0xFEFF)) {
            ++i;
            space = true;
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && source.at(i + 1) == u'\n')
                ++i;
            ++i;
            if (tokens.empty() || tokens.back().kind != Token::Newline)
                push(Token::Newline, u"\n"_s);
            ++line;
            space = true;
            continue;
        }
        if (c == u'\'') {
            skipToEndOfLine();
            continue;
        }
        // A "_" that starts a token is a continuation also right after an operator ("x =_").
        if (c == u'_' && (i + 1 >= n || source.at(i + 1).isSpace())) {
            // Line continuation: blanks up to the end of the line, which is then skipped.
            qsizetype j = i + 1;
            while (j < n && (source.at(j) == u' ' || source.at(j) == u'\t'))
                ++j;
            if (j >= n || source.at(j) == u'\r' || source.at(j) == u'\n') {
                if (j < n && source.at(j) == u'\r' && j + 1 < n && source.at(j + 1) == u'\n')
                    ++j;
                i = j + 1;
                ++line;
                space = true;
                // A continued line starting with ".Member" goes on with the expression before
                // the break: "conn _" / ".Execute(sql)".
                qsizetype k = i;
                while (k < n && (source.at(k) == u' ' || source.at(k) == u'\t'))
                    ++k;
                if (k + 1 < n && source.at(k) == u'.' && source.at(k + 1).isLetter()
                    && !tokens.empty()
                    && (tokens.back().kind == Token::Identifier || tokens.back().isOp(u")"))) {
                    i = k;
                    space = false;
                }
                continue;
            }
            fail(err::InvalidCharacter, line, u"_"_s);
        }
        if (c == u':') {
            push(Token::Colon, u":"_s);
            ++i;
            continue;
        }
        if (c == u'"') {
            QString text;
            ++i;
            for (;;) {
                if (i >= n || source.at(i) == u'\n' || source.at(i) == u'\r')
                    fail(err::UnterminatedString, line, u"\""_s + text);
                if (source.at(i) == u'"') {
                    if (i + 1 < n && source.at(i + 1) == u'"') {
                        text += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += source.at(i++);
            }
            Token &t = push(Token::Literal, text);
            t.value = Variant(text);
            continue;
        }
        if (c == u'#') {
            const qsizetype close = source.indexOf(u'#', i + 1);
            const qsizetype eol = source.indexOf(u'\n', i + 1);
            if (close < 0 || (eol >= 0 && close > eol))
                fail(err::SyntaxError, line, u"#"_s);
            const QString text = source.mid(i + 1, close - i - 1);
            double serial = 0;
            if (!detail::parseDate(text, serial))
                fail(err::SyntaxError, line, u"#"_s + text + u"#"_s);
            Token &t = push(Token::Literal, u"#"_s + text + u"#"_s);
            t.value = Variant::date(serial);
            i = close + 1;
            continue;
        }
        if (c == u'&' && i + 1 < n
            && (source.at(i + 1) == u'h' || source.at(i + 1) == u'H' || source.at(i + 1) == u'o'
                || source.at(i + 1) == u'O')) {
            const bool hex = source.at(i + 1).toLower() == u'h';
            qsizetype j = i + 2;
            while (j < n
                && (hex ? source.at(j).isDigit()
                            || QStringView(u"abcdefABCDEF").contains(source.at(j))
                        : (source.at(j) >= u'0' && source.at(j) <= u'7')))
                ++j;
            if (j == i + 2) {
                push(Token::Operator, u"&"_s);
                ++i;
                continue;
            }
            const QString digits = source.mid(i + 2, j - i - 2);
            bool ok = false;
            const qulonglong raw = digits.toULongLong(&ok, hex ? 16 : 8);
            if (!ok || raw > 0xFFFFFFFFULL)
                fail(err::InvalidNumber, line, source.mid(i, j - i));
            bool forceLong = false;
            if (j < n && source.at(j) == u'&') {
                forceLong = true;
                ++j;
            }
            Token &t = push(Token::Literal, source.mid(i, j - i));
            if (!forceLong && raw <= 0xFFFF)
                t.value = Variant(static_cast<std::int16_t>(static_cast<std::uint16_t>(raw)));
            else
                t.value = Variant(static_cast<std::int32_t>(static_cast<std::uint32_t>(raw)));
            i = j;
            continue;
        }
        if ((c.isDigit() && c.unicode() < 128)
            || (c == u'.' && i + 1 < n && source.at(i + 1).isDigit()
                && source.at(i + 1).unicode() < 128
                && (tokens.empty() || tokens.back().kind != Token::Identifier || space)
                && !(!tokens.empty() && tokens.back().isOp(u")") && !space))) {
            qsizetype j = i;
            bool isFloat = false;
            while (j < n && source.at(j).isDigit() && source.at(j).unicode() < 128)
                ++j;
            if (j < n && source.at(j) == u'.') {
                isFloat = true;
                ++j;
                while (j < n && source.at(j).isDigit() && source.at(j).unicode() < 128)
                    ++j;
            }
            if (j < n && (source.at(j) == u'e' || source.at(j) == u'E')) {
                qsizetype k = j + 1;
                if (k < n && (source.at(k) == u'+' || source.at(k) == u'-'))
                    ++k;
                if (k < n && source.at(k).isDigit()) {
                    isFloat = true;
                    j = k;
                    while (j < n && source.at(j).isDigit())
                        ++j;
                }
            }
            const QString text = source.mid(i, j - i);
            if (j < n && isIdentStart(source.at(j)))
                fail(err::ExpectedEndOfStatement, line, text + source.at(j));
            Token &t = push(Token::Literal, text);
            const double value = text.toDouble();
            if (!std::isfinite(value))
                fail(err::InvalidNumber, line, text);
            if (!isFloat && value <= 2147483647.0)
                t.value = Variant::integral(static_cast<std::int64_t>(value));
            else
                t.value = Variant(value);
            i = j;
            continue;
        }
        if (c == u'[') {
            const qsizetype close = source.indexOf(u']', i + 1);
            if (close < 0)
                fail(err::ExpectedIdentifier, line, u"["_s);
            const QString name = source.mid(i + 1, close - i - 1);
            Token &t = push(Token::Identifier, name);
            t.lower = name.toLower();
            t.bracketed = true;
            i = close + 1;
            continue;
        }
        if (isIdentStart(c)) {
            qsizetype j = i + 1;
            while (j < n && isIdentPart(source.at(j)))
                ++j;
            const QString name = source.mid(i, j - i);
            const QString lower = name.toLower();
            if (lower == u"rem"_s && (j >= n || !isIdentPart(source.at(j)))) {
                // A Rem comment: the rest of the line.
                i = j;
                skipToEndOfLine();
                continue;
            }
            Token &t = push(Token::Identifier, name);
            t.lower = lower;
            i = j;
            continue;
        }
        static const QString twoChar[] = { u"<>"_s, u"<="_s, u">="_s, u"=<"_s, u"=>"_s, u"><"_s };
        bool matched = false;
        if (i + 1 < n) {
            const QString pair = source.mid(i, 2);
            for (const QString &op : twoChar) {
                if (pair == op) {
                    QString canonical = op;
                    if (op == u"=<"_s)
                        canonical = u"<="_s;
                    else if (op == u"=>"_s)
                        canonical = u">="_s;
                    else if (op == u"><"_s)
                        canonical = u"<>"_s;
                    push(Token::Operator, canonical);
                    i += 2;
                    matched = true;
                    break;
                }
            }
        }
        if (matched)
            continue;
        if (QStringView(u"+-*/\\^&=<>(),.").contains(c)) {
            push(Token::Operator, QString(c));
            ++i;
            continue;
        }
        fail(err::InvalidCharacter, line, QString(c));
    }
    if (tokens.empty() || tokens.back().kind != Token::Newline)
        push(Token::Newline, u"\n"_s);
    push(Token::End, QString());
    return tokens;
}

} // namespace script
