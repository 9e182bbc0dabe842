#include "core/TextScrambler.h"

#include <QList>

#include <cmath>

namespace core {

using namespace Qt::StringLiterals;

namespace {

// Fixed pairs: every radix exceeds the printable ASCII range the settings carry,
// every base keeps both letters of a pair printable (base + (R + M) / 16 <= 126).
constexpr ScramblerPair kServer { 131, 65 };
constexpr ScramblerPair kDbName { 137, 66 };
constexpr ScramblerPair kDbUser { 139, 67 };
constexpr ScramblerPair kDbPassword { 149, 72 };
constexpr ScramblerPair kFiller { 151, 74 };
constexpr ScramblerPair kAccount { 157, 97 };
constexpr ScramblerPair kBoPassword { 163, 100 };

} // namespace

ScrambleError::ScrambleError(const QString &what)
    : std::runtime_error(what.toStdString())
{ }

QString scrambleEncode(const QString &text, ScramblerPair pair)
{
    const int m = kScrambleMultiplier;
    const double radix = pair.radix;
    const QList<uint> codes = text.toUcs4();

    // Multiply stage: each intermediate code holds the low part of its own
    // code times M plus the high part of the previous code times M.
    QList<uint> intermediate;
    intermediate.reserve(codes.size() + 1);
    double carry = 0.0;
    for (uint c : codes) {
        const qint64 p = qint64(c) * m;
        const qint64 d = p % pair.radix;
        intermediate.append(uint(std::trunc(carry + double(d))));
        carry = double(p) / radix;
    }
    intermediate.append(uint(std::trunc(carry)));

    // Letter stage: two letters per intermediate code.
    QString out;
    out.reserve(intermediate.size() * 2);
    for (uint e : intermediate) {
        out.append(QChar(char16_t(pair.base + int(e / 16))));
        out.append(QChar(char16_t(pair.base + int(e % 16))));
    }
    return out;
}

QString scrambleDecode(const QString &scrambled, ScramblerPair pair)
{
    if (scrambled.isEmpty())
        throw ScrambleError(u"无法还原空的加扰文本"_s);
    if (scrambled.size() % 2 != 0)
        throw ScrambleError(u"加扰文本长度为奇数，无法还原"_s);
    if (pair.radix <= kScrambleMultiplier)
        throw ScrambleError(u"加扰参数无效"_s);

    const int maxHigh = (pair.radix + kScrambleMultiplier) / 16;
    const qsizetype m = scrambled.size() / 2;
    QList<qint64> intermediate;
    intermediate.reserve(m);
    for (qsizetype i = 0; i < m; ++i) {
        const int x = scrambled.at(2 * i).unicode() - pair.base;
        const int y = scrambled.at(2 * i + 1).unicode() - pair.base;
        if (x < 0 || x > maxHigh || y < 0 || y > 15)
            throw ScrambleError(u"加扰文本含有无效字符，无法还原"_s);
        intermediate.append(qint64(x) * 16 + y);
    }

    // Divide stage, from the last intermediate code backwards.
    QList<uint> codes(m - 1);
    qint64 r = intermediate.last();
    for (qsizetype i = m - 2; i >= 0; --i) {
        const qint64 v = intermediate.at(i) + qint64(pair.radix) * r;
        const qint64 code = v / kScrambleMultiplier;
        if (code > 0x10FFFF)
            throw ScrambleError(u"加扰文本无法还原为有效字符"_s);
        codes[i] = uint(code);
        r = v % kScrambleMultiplier;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codes.constData()), codes.size());
}

QString EncodeServer(const QString &text)
{
    return scrambleEncode(text, kServer);
}
QString DecodeServer(const QString &scrambled)
{
    return scrambleDecode(scrambled, kServer);
}
QString EncodeDbName(const QString &text)
{
    return scrambleEncode(text, kDbName);
}
QString DecodeDbName(const QString &scrambled)
{
    return scrambleDecode(scrambled, kDbName);
}
QString EncodeDbUser(const QString &text)
{
    return scrambleEncode(text, kDbUser);
}
QString DecodeDbUser(const QString &scrambled)
{
    return scrambleDecode(scrambled, kDbUser);
}
QString EncodeDbPassword(const QString &text)
{
    return scrambleEncode(text, kDbPassword);
}
QString DecodeDbPassword(const QString &scrambled)
{
    return scrambleDecode(scrambled, kDbPassword);
}
QString EncodeFiller(const QString &text)
{
    return scrambleEncode(text, kFiller);
}
QString DecodeFiller(const QString &scrambled)
{
    return scrambleDecode(scrambled, kFiller);
}
QString EncodeAccount(const QString &text)
{
    return scrambleEncode(text, kAccount);
}
QString DecodeAccount(const QString &scrambled)
{
    return scrambleDecode(scrambled, kAccount);
}
QString EncodeBoPassword(const QString &text)
{
    return scrambleEncode(text, kBoPassword);
}
QString DecodeBoPassword(const QString &scrambled)
{
    return scrambleDecode(scrambled, kBoPassword);
}

QString LayerScrambler::EncodeLayer(const QString &text) const
{
    return scrambleEncode(text, { layerRadix, layerBase });
}

QString LayerScrambler::DecodeLayer(const QString &scrambled) const
{
    return scrambleDecode(scrambled, { layerRadix, layerBase });
}

} // namespace core
