#include "core/Helpers.h"

namespace core {

QString QuoteSql(QStringView text)
{
    QString out = text.toString();
    out.replace(QStringLiteral("'"), QStringLiteral("''"));
    return out;
}

namespace {

constexpr char16_t kOtherPunctuation[] = {
    0xFF0C,
    0x3002,
    0x3001,
    0xFF1B,
    0x2019,
    0x3010,
    0x3011,
    0x00B7,
    0xFF01,
    0xFFE5,
    0x2026,
    0xFF08,
    0xFF09,
    0x2014,
    0x300A,
    0x300B,
    0xFF1F,
    0xFF1A,
    0x201C,
    0xFF5C,
};

} // namespace

bool isPunctuation(QChar c, PunctuationSet set)
{
    const char16_t u = c.unicode();
    if (set == PunctuationSet::WithoutSlash && u == u'/')
        return false;
    if ((u >= 33 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 96)
        || (u >= 123 && u <= 126))
        return true;
    for (char16_t p : kOtherPunctuation) {
        if (u == p)
            return true;
    }
    return false;
}

bool containsPunctuation(QStringView text, PunctuationSet set)
{
    for (QChar c : text) {
        if (isPunctuation(c, set))
            return true;
    }
    return false;
}

QString stripPunctuation(QStringView text, PunctuationSet set)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!isPunctuation(c, set))
            out.append(c);
    }
    return out;
}

} // namespace core
