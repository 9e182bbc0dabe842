#pragma once

// The in-memory state behind Workbook and Worksheet handles.

#include "ooxml/Zip.h"
#include "workbook/CellReference.h"
#include "workbook/CellValue.h"
#include "workbook/CellView.h"
#include "workbook/RowSink.h"
#include "workbook/Workbook.h"
#include "workbook/detail/CellArena.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <vector>

namespace workbook::detail {

enum class CellKind : uint8_t { Blank, Number, String, Boolean, Error, Formula };

// 16 bytes per cell: large fills stay small.
struct Cell
{
    uint32_t style = 0;
    uint16_t column = 0; // 1-based
    CellKind kind = CellKind::Blank;
    union {
        double number;
        uint32_t index; // string pool, error code or formula index
    };
    Cell()
        : number(0)
    { }
};

struct Formula
{
    QByteArray element; // the whole <f …>…</f> element as read, or built
    CellKind cachedKind = CellKind::Blank;
    double cachedNumber = 0;
    QString cachedText; // string result or error code
};

struct Row
{
    Row() = default;
    // A row whose cells live in `cells` (a sheet's CellArena for large fills).
    explicit Row(std::pmr::memory_resource *memory)
        : cells(memory)
    { }
    QByteArray attributes; // raw attributes of <row> other than r and spans
    std::pmr::vector<Cell> cells; // sorted by column
    uint32_t style = 0; // the row's own format (customFormat="1"), given to new cells
};

struct ColumnStyle
{
    int first = 0;
    int last = 0;
    uint32_t style = 0;
};

// A comment (note) set on a cell, written on save (Comments.cpp).
struct CellNote
{
    QString text;
    QString author;
};

struct Sheet
{
    QString name;
    QString originalName; // as in the source package
    QString partName; // "xl/worksheets/sheet1.xml"
    QString relationshipId;
    uint32_t sheetId = 0;
    bool isChartSheet = false;
    bool isNew = false;

    // Split XML: head (before <sheetData>), tail (after it). Filled on first access.
    bool split = false;
    QByteArray head;
    QByteArray tail;
    QByteArray rawSheetData; // the original sheetData element, while cells are not parsed
    QByteArray prefix; // namespace prefix of the sheet's elements ("" or "x:")
    bool cellsLoaded = false;
    bool cellsModified = false;
    bool headModified = false;
    bool stripCachedValues = false; // rewrite formula cells without their cached results
    bool renameInFormulas = false; // rewrite formula cells that name a renamed sheet

    // Cells of large fills (see Worksheet::writeRows); declared before the rows, which
    // give their cells back to it when they go.
    std::unique_ptr<CellArena> cellArena;
    std::map<int, Row> rows;
    std::vector<Formula> formulas;
    std::vector<ColumnStyle> columnStyles; // from <cols>, given to new cells
    std::map<std::pair<int, int>, CellNote> notes; // (row, column) → comment set since loading
    bool stringsRenumbered = false; // loaded cells whose shared string indices a save changed
    std::function<void(RowSink &)> rowSource; // rows streamed into the sheet on save
};

struct StringPool
{
    std::vector<QString> strings;
    QHash<uint32_t, QByteArray> richXml; // raw <si> content of rich entries read from the file
    uint32_t originalCount = 0;
    // Index by content, built on first write: open addressing over entry
    // number + 1 (0 is a free bucket), with each entry's hash kept so that most
    // probes compare no text.
    std::vector<uint32_t> buckets;
    std::vector<uint32_t> hashes; // per entry, while the index is built
    bool lookupBuilt = false;
    uint32_t add(const QString &text);
    void dropLookup();
    bool compacted = false; // strings were dropped: the source's part no longer matches the pool
};

// The shared strings of a workbook opened with OpenMode::ReadOnly: all texts
// back to back in one buffer with the start of each, instead of a QString per
// entry. Moved into the StringPool on the workbook's first change.
struct CompactStrings
{
    bool active = false;
    std::vector<char16_t> text;
    std::vector<qsizetype> starts { 0 }; // entry i is [starts[i], starts[i + 1])
    uint32_t size() const { return uint32_t(starts.size() - 1); }
    QStringView at(uint32_t index) const
    {
        return QStringView(text.data() + starts[index], starts[index + 1] - starts[index]);
    }
    uint32_t append(QStringView value);
    // Room for `characters` more at the end (returned), to be closed by finish(used).
    char16_t *extend(qsizetype characters);
    uint32_t finish(qsizetype used);
    void truncate(uint32_t count);
};

struct Styles
{
    bool loaded = false;
    bool modified = false;
    bool present = false; // the package has a styles part
    QString partName;
    QByteArray xml;
    QMap<int, QString> customFormats; // numFmtId → code
    std::vector<QByteArray> xfs; // raw <xf …/> elements of cellXfs
    std::vector<int> xfFormat; // numFmtId per xf
    size_t originalXfCount = 0;
    QList<int> newFormatIds;
    QHash<uint64_t, uint32_t> derived; // (base xf << 32 | numFmtId) → xf
    std::vector<int8_t> dateCache; // per xf: -1 unknown, 0 no, 1 yes

    QString formatCode(int numFmtId) const;
    bool isDateStyle(uint32_t xf);
    int formatOfStyle(uint32_t xf) const;
    uint32_t styleWithFormat(uint32_t baseXf, const QString &code);
    // `baseXf`, or xf 0 when out of range (made when the part has none).
    uint32_t validBaseXf(uint32_t baseXf);
    // The base xf with one attribute set and its apply flag on; an identical
    // xf is reused, else one is appended with number format `numberFormat`.
    uint32_t xfWithAttribute(uint32_t baseXf, const char *attribute, const QByteArray &value,
        const char *applyAttribute, int numberFormat);

    // Solid fills (Fills.cpp): the base xf with a solid fill of `rgb`
    // (0xRRGGBB), everything else of the xf kept.
    uint32_t styleWithFill(uint32_t baseXf, uint32_t rgb);
    int fillCount = -1; // <fill> elements in the part, counted on first use
    std::vector<QByteArray> newFills; // <fill> elements appended on save
    QHash<uint64_t, uint32_t> filled; // (base xf << 32 | rgb) → xf
};
// The styles XML with the new fills appended to <fills> (Fills.cpp).
QByteArray appendNewFills(const Styles &styles, QByteArray xml);

bool isDateFormatCode(const QString &code);
QString builtinFormatCode(int id);

struct WorkbookData
{
    FileFormat sourceFormat = FileFormat::Ooxml;
    bool readOnly = false;
    bool openedReadOnly = false; // OpenMode::ReadOnly: shared strings held compact
    bool isTemplate = false;
    bool encrypted = false;
    bool date1904 = false;
    int rowLimit = kOoxmlRowLimit;
    QString filePath;

    QByteArray package; // the source zip (empty for new workbooks)
    QByteArray legacySource; // a legacy workbook opened for editing, until converted
    std::unique_ptr<ooxml::ZipReader> zip;
    QString workbookPart; // "xl/workbook.xml"
    QString workbookContentType;
    QString sharedStringsPart;
    QString calcChainPart;
    QString stylesPart;

    std::vector<Sheet> sheets;
    int activeSheet = 0; // 0-based
    bool workbookModified = false; // names, order, active tab
    StringPool strings;
    CompactStrings compactStrings; // instead of `strings` until the first change
    Styles styles;

    // The shared strings as read, from whichever holds them.
    uint32_t stringCount() const
    {
        return compactStrings.active ? compactStrings.size() : uint32_t(strings.strings.size());
    }
    QStringView stringAt(uint32_t index) const
    {
        return compactStrings.active ? compactStrings.at(index)
                                     : QStringView(strings.strings[index]);
    }
    // A text read from a cell of a sheet (inline, formula result) into the pool.
    uint32_t addReadString(const QString &text);
    // Drops strings added since the pool held `count`.
    void truncateStrings(uint32_t count);
    // Moves the compact strings into the StringPool (before a change).
    void expandStrings();

    QByteArray readPart(const QString &name) const;

    // Sheet access: loads the XML split and cells on demand.
    void ensureSplit(Sheet &sheet);
    void ensureCells(Sheet &sheet);
    Sheet &sheetAt(int index0);
    void ensureStyles();
    // Throws ReadOnly; a legacy workbook opened for editing is converted
    // here, on its first change (the sheets keep their addresses).
    void checkWritable();
    void convertLegacy();

    // Cell level.
    const Cell *findCell(const Sheet &sheet, int row, int column) const;
    // The row findCell found last, so reading along a row looks it up once.
    // Rows are only added while nothing asked to change the workbook: the
    // first checkWritable() ends the shortcut for good.
    struct FoundRow
    {
        const Sheet *sheet = nullptr;
        int number = 0;
        const Row *row = nullptr;
    };
    mutable FoundRow foundRow;
    bool rememberRows = true;
    Cell &touchCell(Sheet &sheet, int row, int column);
    // The format a new cell takes, as in the spreadsheet: the row's, else the column's.
    static uint32_t defaultStyle(const Sheet &sheet, const Row &row, int column);
    CellValue valueOf(const Sheet &sheet, const Cell &cell);
    void storeValue(Sheet &sheet, Cell &cell, const CellValue &value);

    // Views (in the sheet's head).
    int zoom(Sheet &sheet);
    void setZoom(Sheet &sheet, int percent);
    CellAddress activeCell(Sheet &sheet);
    void setActiveCell(Sheet &sheet, const CellAddress &address);
    void setTabSelected(Sheet &sheet, bool selected);

    QString renameCheck(int index0, const QString &name) const;

    // Names for new parts: free in the source package and among the parts
    // this workbook adds, compared case-insensitively as packages demand.
    bool partNameUsed(const QString &part) const;
    // directory + stem + ".xml", or stem2.xml, stem3.xml, … when taken.
    QString freePartName(const QString &directory, const QString &stem, int first = 1) const;

    // Saving.
    void writePackage(QIODevice *device, bool asTemplate);
};

// Parsing and writing of sheet data (SheetData.cpp).
void parseSheetData(WorkbookData &wb, Sheet &sheet, QByteArrayView sheetData);
// Reads a sheet part not split yet while it inflates, so the part is never
// held whole: head and tail kept, rows parsed piece by piece. False when the
// package has no such part.
bool streamSheet(WorkbookData &wb, Sheet &sheet);
// Calls `visit` for each cell of a sheet whose cells are not loaded, read
// straight from its part (or its raw sheet data) without storing them. False
// when it cannot (no part, no sheet data found): the caller loads the cells.
bool visitSheetCells(
    WorkbookData &wb, Sheet &sheet, const std::function<void(const CellView &)> &visit);
void parseColumnStyles(Sheet &sheet);
void splitSheet(Sheet &sheet, QByteArray xml);
using SheetRenames = QList<std::pair<QString, QString>>; // old name → new name
// Writes a sheet part; formulas of rewritten raw sheet data follow the renames.
void writeSheet(
    WorkbookData &wb, Sheet &sheet, ooxml::ZipWriter &writer, const SheetRenames &renames);
bool containsFormulas(QByteArrayView sheetData);
// Rewrites the formula cells of raw sheet data: without cached values when
// `dropValues`, with references to renamed sheets updated.
QByteArray rewriteFormulaCells(QByteArrayView sheetData, const QString &partName, bool dropValues,
    const SheetRenames &renames);
// A formula element (<f …>text</f>) with references to renamed sheets updated.
QByteArray renameInFormulaElement(
    const QByteArray &element, const QString &partName, const SheetRenames &renames);
// "Old!A1", "'Old Name'!A1" → the new name, quoted when it must be.
QString renameSheetInFormula(
    const QString &formula, const QString &oldName, const QString &newName);

// Comments set on cells (Comments.cpp): what a save writes for them. Planned
// before the parts are copied: sheets that gain comments get their
// <legacyDrawing> in the tail (and headModified).
struct CommentParts
{
    QHash<QString, QByteArray> replaced; // lower-case name of a source part → new content
    QList<std::pair<QString, QByteArray>> added; // new parts
    QList<QString> newCommentParts; // need a content-type override
    bool needVmlDefault = false; // some new part ends in .vml
    // [Content_Types].xml with what the new parts need.
    QByteArray editContentTypes(const QByteArray &xml) const;
};
CommentParts planCommentParts(WorkbookData &wb);

// Legacy workbooks (Legacy.cpp): values read by the BIFF reader; the
// converter makes an OOXML package of them when they are to be changed.
void loadLegacy(
    WorkbookData &wb, const QByteArray &content, const QString &fileName, const QString &password);
QByteArray convertLegacyToOoxml(const QByteArray &content, const QString &fileName);
bool legacyConverterInstalled();

// Error codes stored in Cell::index.
QString errorCode(uint32_t index);
uint32_t errorIndex(const QString &code);

} // namespace workbook::detail
