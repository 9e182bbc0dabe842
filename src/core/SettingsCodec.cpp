#include "core/SettingsCodec.h"

#include "core/SystemText.h"

#include <array>

namespace core {

using namespace Qt::StringLiterals;

namespace {

using Encoder = QString (*)(const QString &);
using Decoder = QString (*)(const QString &);

struct PieceLayout
{
    PieceValue value;
    Encoder encode;
    Decoder decode;
    QList<int> rows;
    QList<int> cuts; // 0-based start of each piece
    QList<int> folds; // k: how often the pair is applied to each piece
};

const QList<PieceLayout> &layouts()
{
    static const QList<PieceLayout> table = {
        { PieceValue::Server, EncodeServer, DecodeServer, { 16, 17, 18 }, { 0, 1, 3 },
            { 4, 3, 2 } },
        { PieceValue::DbName, EncodeDbName, DecodeDbName, { 19, 20, 21 }, { 0, 1, 3 },
            { 4, 3, 2 } },
        { PieceValue::DbUser, EncodeDbUser, DecodeDbUser, { 22, 23 }, { 0, 1 }, { 4, 3 } },
        { PieceValue::Filler, EncodeFiller, DecodeFiller, { 24, 28, 29, 30 }, { 0, 1, 3, 4 },
            { 4, 3, 2, 2 } },
        { PieceValue::DbPassword, EncodeDbPassword, DecodeDbPassword, { 25, 26, 27 }, { 0, 1, 3 },
            { 4, 3, 2 } },
        { PieceValue::Account, EncodeAccount, DecodeAccount, { 31, 32, 33 }, { 0, 1, 3 },
            { 4, 3, 2 } },
        { PieceValue::BoPassword, EncodeBoPassword, DecodeBoPassword, { 34, 35, 36, 37 },
            { 0, 1, 3, 4 }, { 4, 2, 3, 2 } },
        // Reserved cells: one piece each, through the filler pair.
        { PieceValue::Backend, EncodeFiller, DecodeFiller, { 38 }, { 0 }, { 3 } },
        { PieceValue::Reserved39, EncodeFiller, DecodeFiller, { 39 }, { 0 }, { 3 } },
    };
    return table;
}

const PieceLayout &layoutOf(PieceValue value)
{
    for (const PieceLayout &layout : layouts()) {
        if (layout.value == value)
            return layout;
    }
    throw SettingsError(u"未知的设置项"_s);
}

// Lowest and highest character code the seven fixed pairs write (the server
// pair's base 65 up to the back-office password pair's 100 + (163 + 29) / 16).
constexpr int kLowestPairCode = 65;
constexpr int kHighestPairCode = 112;

// Multiplier and offset of the digit-group form, one pair per piece cell B16
// to B39, chosen so that every pair code gives exactly four digits.
struct DigitGroup
{
    int multiplier;
    int offset;
};
constexpr std::array<DigitGroup, 24> kDigitGroups = { {
    { 17, 3 },
    { 19, 11 },
    { 23, 5 },
    { 29, 17 },
    { 31, 2 },
    { 37, 23 },
    { 41, 7 },
    { 43, 19 },
    { 47, 13 },
    { 53, 29 },
    { 59, 1 },
    { 61, 31 },
    { 67, 9 },
    { 71, 4 },
    { 73, 27 },
    { 79, 14 },
    { 83, 21 },
    { 89, 6 },
    { 18, 25 },
    { 22, 8 },
    { 26, 30 },
    { 34, 12 },
    { 38, 16 },
    { 46, 10 },
} };

constexpr bool digitGroupsFit()
{
    for (const DigitGroup &g : kDigitGroups) {
        if (kLowestPairCode * g.multiplier + g.offset < 1000)
            return false;
        if (kHighestPairCode * g.multiplier + g.offset > 9999)
            return false;
    }
    return true;
}
static_assert(digitGroupsFit(), "every pair code must become exactly four digits");

// Random layer parameters. The inner layer carries digits (codes 48-57); the
// outer layer and the signature carry inner-layer letters, at most
// 99 + (299 + 29) / 16 = 119, below every radix. Bases from 33 keep every
// letter printable and never a space, so trimming a cell loses nothing.
constexpr int kMinBase = 33;
constexpr int kMaxBase = 99;
constexpr int kMinRadix = 130;
constexpr int kMaxRadix = 299;

// Where the signature V goes.
constexpr int kPrefixLength = 100;
constexpr int kPrefixStart = 3585; // V (3586, 100) for B16, 0-based
constexpr int kPrefixEnd = kPrefixStart + kPrefixLength * 24; // 5985
constexpr int kSignatureCapacity = kPrefixEnd + 8000 + 8000 + 25000;
// A piece cell's payload: characters 101 to 5100.
constexpr int kPayloadCapacity = 5000;

QString cell(const SettingsCells &cells, int row)
{
    return cells.value(row).trimmed();
}

QString twoDigits(int n)
{
    return u"%1"_s.arg(n, 2, 10, QChar(u'0'));
}

QString threeDigits(int n)
{
    return u"%1"_s.arg(n, 3, 10, QChar(u'0'));
}

int parseDigits(const QString &text, int count)
{
    if (text.size() != count)
        throw SettingsError(u"设置工作簿的加扰参数不完整"_s);
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            throw SettingsError(u"设置工作簿的加扰参数不是数字"_s);
    }
    return text.toInt();
}

LayerScrambler scramblerFor(LayerParameters p)
{
    LayerScrambler s;
    s.layerRadix = p.radix;
    s.layerBase = p.base;
    return s;
}

QString strictLayerDecode(const QString &scrambled, LayerParameters p)
{
    return detail::strictDecode(scrambled, { p.radix, p.base });
}

LayerParameters drawParameters(QRandomGenerator &random)
{
    LayerParameters p;
    p.radix = int(random.bounded(kMinRadix, kMaxRadix + 1));
    p.base = int(random.bounded(kMinBase, kMaxBase + 1));
    return p;
}

void checkStorable(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 32 || c.unicode() > 126)
            throw SettingsError(u"设置值只能包含英文字母、数字和英文符号"_s);
    }
}

// Digit-group text of one piece: trimmed, scrambled k times with its pair.
QString storePiece(const PieceLayout &layout, int index, const QString &piece)
{
    QString scrambled = piece;
    for (int i = 0; i < layout.folds.at(index); ++i)
        scrambled = layout.encode(scrambled);
    return detail::toDigitGroups(layout.rows.at(index), scrambled);
}

QString restorePiece(const PieceLayout &layout, int index, const QString &digits)
{
    QString text = detail::fromDigitGroups(layout.rows.at(index), digits);
    for (int i = 0; i < layout.folds.at(index); ++i) {
        const QString decoded = layout.decode(text);
        if (layout.encode(decoded) != text)
            throw ScrambleError(u"设置工作簿的内容被改动过"_s);
        text = decoded;
    }
    return text;
}

// The payload of a piece cell with its signature prefix removed.
QString payloadOf(const SettingsCells &cells, int row)
{
    return cell(cells, row).mid(kPrefixLength, kPayloadCapacity);
}

QString signatureFrom(const QString &innerPayloads, LayerParameters p)
{
    return scramblerFor(p).EncodeLayer(innerPayloads);
}

// The stored slices of V, read back in order without the parameter digits.
QString storedSignature(const SettingsCells &cells)
{
    const QString b10 = cell(cells, 10);
    const QString b11 = cell(cells, 11);
    const QString b12 = cell(cells, 12);
    QString v = b10.left(1000) + b10.mid(1002, 100) + b10.mid(1105);
    v += b11.left(1000) + b11.mid(1004);
    v += b12.left(1000) + b12.mid(1006);
    for (int row = kFirstPieceRow; row <= kLastPieceRow; ++row)
        v += cell(cells, row).left(kPrefixLength);
    v += cell(cells, 13) + cell(cells, 14) + cell(cells, 15);
    return v;
}

} // namespace

SettingsError::SettingsError(const QString &message)
    : std::runtime_error(message.toStdString())
{ }

QString fillerValue()
{
    return u"tianbiao"_s;
}

namespace detail {

QList<int> pieceRows(PieceValue value)
{
    return layoutOf(value).rows;
}

QStringList splitIntoPieces(PieceValue value, const QString &text)
{
    const PieceLayout &layout = layoutOf(value);
    const QString trimmed = text.trimmed();
    QStringList pieces;
    for (qsizetype i = 0; i < layout.cuts.size(); ++i) {
        const int start = layout.cuts.at(i);
        if (i + 1 < layout.cuts.size())
            pieces.append(trimmed.mid(start, layout.cuts.at(i + 1) - start));
        else
            pieces.append(trimmed.mid(start));
    }
    return pieces;
}

QString toDigitGroups(int row, const QString &scrambled)
{
    const DigitGroup g = kDigitGroups.at(row - kFirstPieceRow);
    QString digits;
    digits.reserve(scrambled.size() * 4);
    for (QChar c : scrambled) {
        const int group = c.unicode() * g.multiplier + g.offset;
        if (group < 1000 || group > 9999)
            throw SettingsError(u"设置值含有无法保存的字符"_s);
        digits += QString::number(group);
    }
    return digits;
}

QString fromDigitGroups(int row, const QString &digits)
{
    const DigitGroup g = kDigitGroups.at(row - kFirstPieceRow);
    if (digits.isEmpty() || digits.size() % 4 != 0)
        throw SettingsError(u"设置工作簿的数字组长度不对"_s);
    QString text;
    text.reserve(digits.size() / 4);
    for (qsizetype i = 0; i < digits.size(); i += 4) {
        const int group = parseDigits(digits.mid(i, 4), 4);
        if (group < 1000 || (group - g.offset) % g.multiplier != 0)
            throw SettingsError(u"设置工作簿的数字组无效"_s);
        text.append(QChar(char16_t((group - g.offset) / g.multiplier)));
    }
    return text;
}

QString strictDecode(const QString &scrambled, ScramblerPair pair)
{
    const QString decoded = scrambleDecode(scrambled, pair);
    if (scrambleEncode(decoded, pair) != scrambled)
        throw ScrambleError(u"设置工作簿的内容被改动过"_s);
    return decoded;
}

} // namespace detail

LayerParameters layerParameters(const SettingsCells &cells, LayerSet set)
{
    LayerParameters p;
    switch (set) {
    case LayerSet::Signature: {
        const QString b10 = cell(cells, 10);
        p.base = parseDigits(b10.mid(1000, 2), 2);
        p.radix = parseDigits(b10.mid(1102, 3), 3);
        break;
    }
    case LayerSet::Inner:
        p.base = parseDigits(cell(cells, 11).mid(1000, 2), 2);
        p.radix = parseDigits(cell(cells, 12).mid(1000, 3), 3);
        break;
    case LayerSet::Outer:
        p.base = parseDigits(cell(cells, 11).mid(1002, 2), 2);
        p.radix = parseDigits(cell(cells, 12).mid(1003, 3), 3);
        break;
    }
    if (p.radix <= kScrambleMultiplier)
        throw SettingsError(u"设置工作簿的加扰参数无效"_s);
    return p;
}

QString restorePieceValue(const SettingsCells &cells, PieceValue value)
{
    const PieceLayout &layout = layoutOf(value);
    const LayerParameters outer = layerParameters(cells, LayerSet::Outer);
    const LayerParameters inner = layerParameters(cells, LayerSet::Inner);
    QString text;
    for (qsizetype i = 0; i < layout.rows.size(); ++i) {
        const QString innerPayload = strictLayerDecode(payloadOf(cells, layout.rows.at(i)), outer);
        const QString digits = strictLayerDecode(innerPayload, inner);
        text += restorePiece(layout, int(i), digits);
    }
    return text;
}

QString restoreSchemaVersionToken(const SettingsCells &cells)
{
    return RestoreText(cell(cells, kRowSchemaVersionToken)).mid(2, 100);
}

bool verifySignature(const SettingsCells &cells)
{
    try {
        const LayerParameters signature = layerParameters(cells, LayerSet::Signature);
        const LayerParameters outer = layerParameters(cells, LayerSet::Outer);
        // The signature binds the inner payloads; restoring every piece as well
        // makes an edit of the inner parameter digits fail here too.
        QString payloads;
        for (int row = kFirstPieceRow; row <= kLastPieceRow; ++row) {
            if (cell(cells, row).size() > kPrefixLength + kPayloadCapacity)
                return false;
            payloads += strictLayerDecode(payloadOf(cells, row), outer);
        }
        if (signatureFrom(payloads, signature) != storedSignature(cells))
            return false;
        for (PieceValue value : kAllPieceValues)
            restorePieceValue(cells, value);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void encodeSettings(SettingsCells &cells, const SettingsUpdate &update, QRandomGenerator &random)
{
    SettingsCells out = cells;

    // Plain cells.
    const auto writePlain = [&out](int row, const std::optional<QString> &value, bool trim) {
        if (value)
            out[row] = trim ? value->trimmed() : *value;
    };
    writePlain(kRowDynamicTitle, update.dynamicTitle, false);
    writePlain(kRowPrefillCredentials, update.prefillCredentials, false);
    writePlain(kRowPresetUserName, update.presetUserName, true);
    writePlain(kRowPresetPassword, update.presetPassword, true);
    writePlain(kRowDemoDatabaseMode, update.demoDatabaseMode, false);
    writePlain(kRowReserved41, update.reserved41, false);
    if (update.schemaVersionToken) {
        // Characters 3 to 102 of the restored text are the token.
        out[kRowSchemaVersionToken] = StoreText(u"tb"_s + update.schemaVersionToken->left(100));
    }

    // Digit-group text of every piece cell: the replaced values freshly, the
    // others restored with the old parameters.
    QMap<int, QString> digits;
    for (const PieceLayout &layout : layouts()) {
        if (update.pieces.contains(layout.value)) {
            const QString value = update.pieces.value(layout.value).trimmed();
            checkStorable(value);
            const QStringList pieces = detail::splitIntoPieces(layout.value, value);
            for (qsizetype i = 0; i < pieces.size(); ++i)
                digits[layout.rows.at(i)] = storePiece(layout, int(i), pieces.at(i));
        }
    }
    bool needOld = false;
    for (int row = kFirstPieceRow; row <= kLastPieceRow; ++row)
        needOld = needOld || !digits.contains(row);
    if (needOld) {
        LayerParameters oldOuter;
        LayerParameters oldInner;
        try {
            oldOuter = layerParameters(cells, LayerSet::Outer);
            oldInner = layerParameters(cells, LayerSet::Inner);
        } catch (const SettingsError &) {
            throw SettingsError(u"设置工作簿中原有的设置无法读出，请重新填写全部设置"_s);
        }
        for (int row = kFirstPieceRow; row <= kLastPieceRow; ++row) {
            if (digits.contains(row))
                continue;
            try {
                const QString inner = strictLayerDecode(payloadOf(cells, row), oldOuter);
                digits[row] = strictLayerDecode(inner, oldInner);
            } catch (const ScrambleError &) {
                throw SettingsError(u"设置工作簿第B%1格的原有内容无法读出"_s.arg(row));
            }
        }
    }

    const LayerParameters inner = drawParameters(random);
    const LayerParameters outer = drawParameters(random);
    const LayerParameters signature = drawParameters(random);

    QString payloads;
    QMap<int, QString> innerPayloads;
    for (int row = kFirstPieceRow; row <= kLastPieceRow; ++row) {
        innerPayloads[row] = scramblerFor(inner).EncodeLayer(digits.value(row));
        payloads += innerPayloads[row];
    }
    const QString v = signatureFrom(payloads, signature);
    if (v.size() < kPrefixEnd)
        throw SettingsError(u"设置工作簿的签名过短"_s);
    if (v.size() > kSignatureCapacity)
        throw SettingsError(u"设置值太长，无法保存"_s);

    out[10] = v.mid(0, 1000) + twoDigits(signature.base) + v.mid(1000, 100)
        + threeDigits(signature.radix) + v.mid(1100, 95);
    out[11] = v.mid(1195, 1000) + twoDigits(inner.base) + twoDigits(outer.base) + v.mid(2195, 196);
    out[12] = v.mid(2391, 1000) + threeDigits(inner.radix) + threeDigits(outer.radix)
        + v.mid(3391, 194);
    for (int row = kFirstPieceRow; row <= kLastPieceRow; ++row) {
        const QString payload = scramblerFor(outer).EncodeLayer(innerPayloads.value(row));
        if (payload.size() > kPayloadCapacity)
            throw SettingsError(u"设置值太长，无法保存"_s);
        out[row]
            = v.mid(kPrefixStart + kPrefixLength * (row - kFirstPieceRow), kPrefixLength) + payload;
    }
    out[13] = v.mid(kPrefixEnd, 8000);
    out[14] = v.mid(kPrefixEnd + 8000, 8000);
    out[15] = v.mid(kPrefixEnd + 16000, 25000);

    cells = out;
}

} // namespace core
