#pragma once

#include "platform/sql/Backend.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

namespace workbook {
class Worksheet;
}

namespace data {

// How one upload reads its worksheet: the datatable row's settings and the
// limits of the target table.
struct UploadSheetSettings
{
    // 一次上传最大行数 (NULL counts as 100).
    int maxRows = 100;
    // 设置日期格式的列 and 设置数值格式的列 as stored ("B,C"); letters name grid
    // columns, A being 序号, so sheet column k is tested with letter k + 1.
    QString dateColumns;
    QString numberColumns;
    // Characters a data column holds (字段1 … 字段50 are nvarchar(50)).
    int cellLength = 50;
    // The backend decides how long a caption may be and whether names are
    // compared case-insensitively.
    sql::Backend backend = sql::Backend::Sqlite;
};

// A cell that cannot be uploaded, with the message that names it.
struct BadCell
{
    int row = 0; // sheet row (2 = first data row)
    int column = 0; // sheet column (1 = A)
    QString value; // the trimmed cell as shown in the message
    QString message;
};

// The pre-check of an upload: reads the caption row and every data cell of the
// worksheet once, checks them all and builds the rows to insert in memory, so
// that nothing is written when anything is wrong.
//
// Captions (row 1, columns A … AX) become column names only after these
// checks, in this order: no repeated caption (compared case-insensitively, the
// caption 序号 counts as repeated), none of the special characters, at least
// one caption, captions side by side from column A, no blank inside a caption,
// not an audit column name, not longer than the backend's identifier, a
// caption beginning with "字段" only as its own column's default name (and no
// other caption after it). The first failure is the refusal.
//
// Cells: every row from 2 to the last row that holds a value in columns 1 to
// 50, at most maxRows rows, columns 1 to the column count (the last caption).
// Date columns take date cells and texts that read as dates ("2023-01-05",
// "2023/1/5", "2023年1月5日") as "yyyy-MM-dd"; number columns take numbers
// and numeric texts, an empty cell as "0"; other columns take the cell as
// shown, text exactly as typed. Every cell that breaks its column's rule or
// is longer than cellLength is collected (the first kMaxBadCells of them, in
// row and column order).
class UploadSheet
{
public:
    static constexpr int kMaxColumns = 50;
    static constexpr int kMaxBadCells = 1000;

    enum class CaptionCheck {
        Passed,
        Duplicate, // captionMessage empty: the caller shows the stored text
        SpecialCharacter, // captionMessage names the character
        Refused, // captionMessage says why
    };

    // Reads `sheet`. Never throws for content; workbook::Error only when the
    // worksheet cannot be read at all.
    static UploadSheet read(const workbook::Worksheet &sheet, const UploadSheetSettings &settings);

    CaptionCheck captionCheck() const { return m_captionCheck; }
    const QString &captionMessage() const { return m_captionMessage; }
    // The sheet column (row 1) of the caption a failed check names: the
    // repeated one, the first holding a special character, the empty one of a
    // gap, … (1 = A; column A when there is no caption at all).
    int captionColumn() const { return m_captionColumn; }
    // Row 1, columns A … AX, trimmed, as read.
    const QStringList &captions() const { return m_captions; }

    // "/序号/" + caption (or "字段k") + "/" for k = 1 … 50.
    const QString &captionList() const { return m_captionList; }
    // Caption k, or "字段k" for an empty one (k = 1 … 50).
    const QStringList &headerNames() const { return m_headerNames; }
    // "序号," + the non-empty captions joined by ",": the new 查询字段.
    const QString &newFieldList() const { return m_newFieldList; }
    // Columns read: the last caption's column, at most 50.
    int columnCount() const { return m_columnCount; }

    // Data rows read (rows 2 … 1 + rowCount()).
    int rowCount() const { return m_rowCount; }
    // The first sheet row with data that was not read because of maxRows (0: none).
    int firstRowBeyondCap() const { return m_firstRowBeyondCap; }
    // Value k (0-based) of data row i (0-based): the text bound for that cell
    // (empty: ""). The view lives as long as this UploadSheet.
    QStringView value(int row, int column) const
    {
        const Span span = m_rows[std::size_t(row)
            >> kRowBlockBits][(std::size_t(row) & (kRowBlockSize - 1)) * std::size_t(m_columnCount)
            + std::size_t(column)];
        if (span.length == 0)
            return QStringView(u"", 0);
        return QStringView(
            m_blocks[span.start >> kBlockBits].get() + (span.start & (kBlockSize - 1)),
            qsizetype(span.length));
    }

    bool hasBadCells() const { return !m_badCells.isEmpty(); }
    const QList<BadCell> &badCells() const { return m_badCells; }
    // Every bad cell found, also beyond kMaxBadCells.
    int badCellCount() const { return m_badCellCount; }

    // The spreadsheet letters of column `column` (1 = A, 27 = AA).
    static QString columnLetters(int column);
    // The 51 characters captions may not hold.
    static bool isSpecialCharacter(QChar character);
    // Whether `caption` fits a column name of the backend (PostgreSQL: 63
    // bytes of UTF-8, SQL Server: 128 characters, SQLite: no limit).
    static bool fitsIdentifier(const QString &caption, sql::Backend backend);

private:
    class CellPass;
    void readCaptions(const QStringList &captions, const UploadSheetSettings &settings);
    void checkCaptions(const QStringList &captions, const UploadSheetSettings &settings);

    CaptionCheck m_captionCheck = CaptionCheck::Passed;
    QString m_captionMessage;
    int m_captionColumn = 0;
    QStringList m_captions;
    QString m_captionList;
    QStringList m_headerNames;
    QString m_newFieldList;
    int m_columnCount = 0;
    int m_rowCount = 0;
    int m_firstRowBeyondCap = 0;
    // The values' texts lie back to back in blocks that never move; a value
    // is its place there. A QString per cell would cost a heap block each.
    struct Span
    {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
    };
    static constexpr int kBlockBits = 20;
    static constexpr std::uint32_t kBlockSize = std::uint32_t(1) << kBlockBits; // characters
    // Spans of kRowBlockSize rows at a time: the table grows without copying.
    static constexpr int kRowBlockBits = 12;
    static constexpr std::size_t kRowBlockSize = std::size_t(1) << kRowBlockBits;
    Span &spanAt(int row, int column); // 0-based; the row's block is made when missing
    void store(int row, int column, QStringView text);
    std::vector<std::unique_ptr<Span[]>> m_rows;
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    std::uint32_t m_used = 0; // where the next text goes
    QList<BadCell> m_badCells;
    int m_badCellCount = 0;
};

} // namespace data
