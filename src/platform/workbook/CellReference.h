#pragma once

// Cell addresses: "B10" ↔ (row 10, column 2), column letters, ranges "B2:F120".
// Rows and columns count from 1. Malformed input throws InvalidReference.

#include <QString>

namespace workbook {

inline constexpr int kMaxColumns = 16384; // XFD
inline constexpr int kOoxmlRowLimit = 1048576;
inline constexpr int kBiffRowLimit = 65536;

// 1 → "A", 26 → "Z", 27 → "AA", 51 → "AY", 16384 → "XFD".
QString columnLetters(int column);
// "A" → 1, "ay" → 51 (case-insensitive); throws InvalidReference.
int columnNumber(const QString &letters);

struct CellAddress
{
    int row = 0;
    int column = 0;

    // "B10", "$B$10"; throws InvalidReference.
    static CellAddress parse(const QString &text);
    QString toString() const; // "B10"
    bool operator==(const CellAddress &) const = default;
};

struct CellRange
{
    CellAddress first; // top left
    CellAddress last; // bottom right

    // "B2:F120", "A1" (a single cell), "B:B" is not accepted; throws InvalidReference.
    static CellRange parse(const QString &text);
    QString toString() const;
    int rowCount() const { return last.row - first.row + 1; }
    int columnCount() const { return last.column - first.column + 1; }
};

} // namespace workbook
