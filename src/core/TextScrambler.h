#pragma once

#include <QString>

#include <stdexcept>

namespace core {

// Raised by a decoder when its input is not a scrambled text (empty, odd length,
// or characters outside the pair's alphabet). The settings readers turn it into
// their own messages.
class ScrambleError : public std::runtime_error
{
public:
    explicit ScrambleError(const QString &what);
    QString message() const { return QString::fromUtf8(what()); }
};

// One reversible text scrambler: a multiply stage with radix R and the shared
// multiplier M, then a letter stage that writes every intermediate character as
// two letters from the base letter L upwards. n characters become 2(n + 1).
struct ScramblerPair
{
    int radix = 0; // R: larger than every character code the pair carries
    int base = 0; // L: code of the lowest letter of the output
};

// Shared multiplier of every pair; smaller than every radix.
inline constexpr int kScrambleMultiplier = 29;

QString scrambleEncode(const QString &text, ScramblerPair pair);
// Throws ScrambleError when `scrambled` cannot be decoded with `pair`.
QString scrambleDecode(const QString &scrambled, ScramblerPair pair);

// The seven fixed pairs of the settings workbook.
QString EncodeServer(const QString &text);
QString DecodeServer(const QString &scrambled);
QString EncodeDbName(const QString &text);
QString DecodeDbName(const QString &scrambled);
QString EncodeDbUser(const QString &text);
QString DecodeDbUser(const QString &scrambled);
QString EncodeDbPassword(const QString &text);
QString DecodeDbPassword(const QString &scrambled);
QString EncodeFiller(const QString &text);
QString DecodeFiller(const QString &scrambled);
QString EncodeAccount(const QString &text);
QString DecodeAccount(const QString &scrambled);
QString EncodeBoPassword(const QString &text);
QString DecodeBoPassword(const QString &scrambled);

// The workbook-parameterised pair. The caller loads layerRadix and layerBase
// from the settings workbook before every call; nothing else depends on them.
class LayerScrambler
{
public:
    int layerRadix = 0;
    int layerBase = 0;

    QString EncodeLayer(const QString &text) const;
    // Throws ScrambleError when `scrambled` cannot be decoded.
    QString DecodeLayer(const QString &scrambled) const;
};

} // namespace core
