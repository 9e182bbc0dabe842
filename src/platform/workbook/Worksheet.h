#pragma once

// One worksheet of a Workbook: typed cells, block writes, the fill fix-ups,
// number formats, the spreadsheet's "End" moves, zoom and the name.
//
// A Worksheet is a small handle: copy it freely; it stays valid as long as
// the Workbook that gave it out lives (and is not moved from). Rows and
// columns count from 1. Failures throw workbook::Error subclasses
// (InvalidReference, InvalidSheetName, ReadOnly).

#include "workbook/CellReference.h"
#include "workbook/CellValue.h"
#include "workbook/CellView.h"
#include "workbook/RowSink.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>

namespace workbook {

namespace detail {
struct WorkbookData;
}

// Directions of the spreadsheet's End key (Ctrl+arrow).
enum class Direction { Up, Down, Left, Right };

class Worksheet
{
public:
    QString name() const;
    // Renames the worksheet; throws InvalidSheetName for a name the
    // spreadsheet refuses (see Error.h) or one another worksheet already has
    // (compared case-insensitively). Renaming to its own name is a no-op.
    // Defined names and cell formulas that name the sheet follow on save;
    // references inside charts and pivot caches are left as they are.
    void rename(const QString &name);
    int index() const; // 1-based position in the workbook
    int rowLimit() const; // 65536 for a legacy source, 1048576 otherwise

    CellValue cell(int row, int column) const;
    CellValue cell(const QString &address) const;
    // The formula of a cell without the leading "=" (empty when none). A
    // formula cell's value() is its cached result as read from the file.
    QString formula(int row, int column) const;
    // The number format code of a cell ("General" when none is set).
    QString numberFormat(int row, int column) const;

    // Writes one value. An empty CellValue clears the cell (keeping its style).
    // A DateTime value without a format gets "yyyy/m/d;@" (with " h:mm:ss" when
    // it has a time of day) unless the cell already shows a date format.
    void setCell(int row, int column, const CellValue &value);
    void setCell(const QString &address, const CellValue &value);
    // Stores a formula (without "="); the viewer computes it on load.
    void setFormula(int row, int column, const QString &formula);

    // Block write of a result set with its top-left cell at (row, column),
    // one QVariantList per row, as CellValue::fromVariant converts: strings
    // stay text (also when they look like numbers), numbers stay numbers,
    // NULL leaves the cell empty (clearing what was there). New cells take the
    // row's or column's format as in the spreadsheet. No heading row is written.
    void writeBlock(int row, int column, const QList<QVariantList> &rows);
    // The same, pulling rows one at a time until `nextRow` returns false, so a
    // large result set never sits in memory twice. Returns the number of rows.
    int writeRows(int row, int column, const std::function<bool(QVariantList &)> &nextRow);

    // The text-to-number pass after a fill: in `range`, every text cell whose
    // text is a number ("12", " 3.5 ", "-1,234.5", "1e3", "12%") becomes that
    // number; a text that is a date or date/time ("2023-01-05", "2023/1/5 8:30")
    // becomes its date serial only when its column is in `dateColumns`. Every
    // other cell (empty, boolean, formula, other texts) is left as it is.
    void convertTextToNumbers(const CellRange &range, const QList<int> &dateColumns = {});
    // Sets the number format of every cell of `range`, e.g. "yyyy/m/d;@". Cells
    // that share a style before share one afterwards.
    void setNumberFormat(const CellRange &range, const QString &format);

    // The spreadsheet's End move from `from`: to the edge of the current
    // block of non-empty cells, or to the next non-empty cell, or to the
    // sheet's edge (row 1 / rowLimit(), column 1 / 16384) when there is none.
    CellAddress end(const CellAddress &from, Direction direction) const;
    // Row reached going up from rowLimit() in `column` (1 when the column is empty).
    int lastRow(int column) const;
    // Largest row and column holding a value or formula (0, 0 when empty).
    CellAddress extent() const;
    // Calls `visit` for every cell holding a value or formula, row by row, left
    // to right (a sparse walk: cost follows the cells stored, not the extent).
    void forEachCell(
        const std::function<void(int row, int column, const CellValue &value)> &visit) const;
    // The same walk handing each cell as a CellView (no copy of its text). In a
    // workbook opened with OpenMode::ReadOnly whose worksheet's cells are not
    // loaded yet, they are read straight from the file as it inflates and not
    // kept (cell(), extent() and the others load them on their own when
    // asked); a damaged sheet then throws FormatError, possibly after some
    // cells were visited. forEachCell walks the same way.
    void visitCells(const std::function<void(const CellView &cell)> &visit) const;

    // Width of a column (1-based) in characters, as the spreadsheet's column
    // width: 0…255; throws InvalidReference outside those. Other columns keep
    // their widths and formats (a range of columns sharing one entry is split).
    void setColumnWidth(int column, double width);
    // The width set for a column, none when it has the sheet's default width.
    std::optional<double> columnWidth(int column) const;

    // Zoom in percent (10…400; 100 when the file sets none).
    int zoom() const;
    void setZoom(int percent);
    // The selected cell of the worksheet's view.
    CellAddress activeCell() const;
    void setActiveCell(const CellAddress &address);

    // Marks for a reader (both keep the cell's value):
    // Fills the cell with the solid colour `rgb` (0xRRGGBB); its number
    // format, font, borders and alignment stay. Cells of one style and colour
    // share one new style.
    void setFillColor(int row, int column, uint32_t rgb);
    // Gives the cell a comment (the spreadsheet's note, shown when the pointer
    // rests on the cell), replacing one it has; comments the worksheet already
    // holds are kept. Saved as a comments part with the legacy drawing that
    // spreadsheets need to show it.
    void setComment(int row, int column, const QString &text, const QString &author);

    // For results too large to hold in memory: `produce` is called while the
    // workbook is saved (at every save) and hands rows to the sink, which
    // writes them straight into the saved sheet; none of them stays in
    // memory. A streamed row replaces the cells of that row at the columns it
    // covers, keeping their formats (new cells take the row's or column's, as
    // writeRows does); the sheet's other cells are saved as they are. An
    // exception thrown by `produce` (or by the sink) ends the save with it,
    // and nothing is written to the file. Replaces an earlier producer.
    void streamRowsOnSave(std::function<void(RowSink &sink)> produce);

private:
    friend class Workbook;
    Worksheet(detail::WorkbookData *data, int index)
        : m_data(data)
        , m_index(index)
    { }
    detail::WorkbookData *m_data = nullptr;
    int m_index = 0; // 0-based
};

} // namespace workbook
