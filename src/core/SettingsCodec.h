#pragma once

// The cell layout of the settings workbook (first sheet, column B), independent
// of files: plain cells, piece cells that carry scrambled values, the layer
// parameters and the signature that binds the piece cells together.
//
// Errors: encodeSettings() throws SettingsError when a value cannot be stored;
// the restore functions throw SettingsError or ScrambleError when a cell does
// not hold what the layout expects. verifySignature() never throws.

#include "core/TextScrambler.h"

#include <QMap>
#include <QRandomGenerator>
#include <QString>

#include <optional>
#include <stdexcept>

namespace core {

// Column-B texts of the settings workbook's first sheet by row number (2 to
// 41). A row that is missing reads as empty.
using SettingsCells = QMap<int, QString>;

class SettingsError : public std::runtime_error
{
public:
    explicit SettingsError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The values kept in piece cells B16 to B39.
enum class PieceValue {
    Server, // B16-B18
    DbName, // B19-B21
    DbUser, // B22-B23
    Filler, // B24, B28-B30
    DbPassword, // B25-B27
    Account, // B31-B33
    BoPassword, // B34-B37
    Backend, // B38: backend kind ("sqlite", "postgresql", "mssql")
    Reserved39, // B39
};

inline constexpr PieceValue kAllPieceValues[] = {
    PieceValue::Server,
    PieceValue::DbName,
    PieceValue::DbUser,
    PieceValue::Filler,
    PieceValue::DbPassword,
    PieceValue::Account,
    PieceValue::BoPassword,
    PieceValue::Backend,
    PieceValue::Reserved39,
};

// The fixed value written into the filler cells.
QString fillerValue();

// One parameter set of the workbook-parameterised pair.
struct LayerParameters
{
    int radix = 0; // three digits in the workbook
    int base = 0; // two digits in the workbook
    bool operator==(const LayerParameters &) const = default;
};

enum class LayerSet { Signature, Inner, Outer };

// What a save writes. Unset plain cells are left as they are; piece values not
// in `pieces` are carried over from the existing cells.
struct SettingsUpdate
{
    std::optional<QString> dynamicTitle; // B5
    std::optional<QString> prefillCredentials; // B6
    std::optional<QString> presetUserName; // B7, trimmed
    std::optional<QString> presetPassword; // B8, trimmed
    std::optional<QString> demoDatabaseMode; // B9
    std::optional<QString> schemaVersionToken; // B40, written in stored form
    std::optional<QString> reserved41; // B41
    QMap<PieceValue, QString> pieces;
};

// Cell rows.
inline constexpr int kRowDynamicTitle = 5;
inline constexpr int kRowPrefillCredentials = 6;
inline constexpr int kRowPresetUserName = 7;
inline constexpr int kRowPresetPassword = 8;
inline constexpr int kRowDemoDatabaseMode = 9;
inline constexpr int kRowSchemaVersionToken = 40;
inline constexpr int kRowReserved41 = 41;
inline constexpr int kFirstPieceRow = 16;
inline constexpr int kLastPieceRow = 39;

// Applies `update` to `cells`: writes the plain cells, stores the replaced
// values, carries the other piece cells over (restoring them with the old
// layer parameters), draws new inner, outer and signature parameters from
// `random` and re-signs. B2, B3 are never touched. On an exception `cells`
// is left unchanged.
void encodeSettings(SettingsCells &cells, const SettingsUpdate &update, QRandomGenerator &random);

// True when the signature slices and parameter digits match the piece cells
// and every piece cell holds a well-formed payload. Any edited character of
// B10 to B39 makes it false.
bool verifySignature(const SettingsCells &cells);

// The parameter set stored in B10 to B12; throws SettingsError when its
// digits are missing.
LayerParameters layerParameters(const SettingsCells &cells, LayerSet set);

// Restores one piece value (its pieces concatenated in cell order) with the
// inner and outer parameters of `cells`, without the signature check.
QString restorePieceValue(const SettingsCells &cells, PieceValue value);

// Characters 3 to 102 of the restored B40 text.
QString restoreSchemaVersionToken(const SettingsCells &cells);

namespace detail {
// Piece cell rows of a value, in piece order.
QList<int> pieceRows(PieceValue value);
// The pieces a value is cut into (after trimming).
QStringList splitIntoPieces(PieceValue value, const QString &text);
// Digit-group form of one piece cell and its inverse.
QString toDigitGroups(int row, const QString &scrambled);
QString fromDigitGroups(int row, const QString &digits);
// Decodes and checks that encoding gives back exactly `scrambled`, so that no
// edited character goes unnoticed.
QString strictDecode(const QString &scrambled, ScramblerPair pair);
} // namespace detail

} // namespace core
