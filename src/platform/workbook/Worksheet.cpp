/*
 * Reads and edits one sheet of a workbook: its cells, number formats, fills, notes, name and view
 * settings. Worksheet is a light handle of workbook data plus a sheet index. Its cell methods
 * check the position, load the cells and then go through WorkbookData, which finds, creates,
 * decodes and encodes them in sparse rows kept sorted by column. Zoom, active cell and tab
 * selection are instead edited as raw XML inside sheet.head. The order of calls matters:
 * ensureCells before using rows, ensureStyles before using styles, ensureSplit before using head.
 * Edits to cells, view or name raise a modified flag on the sheet or workbook.
 */
#include "workbook/Worksheet.h"

#include "ooxml/Xml.h"
#include "workbook/Error.h"
#include "workbook/detail/TextConversion.h"
#include "workbook/detail/WorkbookData.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace workbook {

using namespace Qt::StringLiterals;
using namespace ooxml;
using namespace detail;

namespace {

constexpr double k1904Offset = 1462; // days between the two date systems
// Counted in UTF-16 units, as QString::size() does. storeValue tests against this constant, while
// writeRows spells the same number out, so the two must change together.
constexpr qsizetype kMaxCellText = 32767;

// Rows and columns are 1-based here. Later code narrows the column to uint16_t and computes column
// - 1 without testing again, so public entry points call this before they touch storage.
void checkCell(const Sheet &sheet, int row, int column)
{
    if (row < 1 || row > kOoxmlRowLimit || column < 1 || column > kMaxColumns)
        throw InvalidReference(
            u"单元格位置超出范围：第%1行第%2列"_s.arg(row).arg(column), sheet.name);
}

// Picks a format by the shape of the serial, whose whole part counts days and whose fraction is
// the time of day: 0.5 gives a time, 45000 a date, 45000.25 both.
QString defaultDateFormat(double serial)
{
    if (serial >= 0 && serial < 1)
        return u"h:mm:ss"_s;
    // Negative serials skip the time-only case above, so -0.5 is formatted as date and time.
    if (serial != std::floor(serial))
        return u"yyyy/m/d h:mm:ss"_s;
    return u"yyyy/m/d;@"_s;
}

// First <sheetView> of a head: start tag [begin, end), whole element [begin, elementEnd).
struct ViewSpot
{
    // Byte offsets into the head that was scanned. Inserting into or replacing part of that head
    // makes them stale. A negative begin means no view was found.
    qsizetype begin = -1;
    qsizetype end = -1;
    qsizetype elementEnd = -1;
    // True for a self-closing tag, which has no children and must be opened up before a selection
    // can be put inside it.
    bool empty = false;
};

// Returns offsets instead of a parsed tree, so callers can splice the few bytes they change and
// leave the rest of the head as it was.
ViewSpot findSheetView(const QByteArray &head, const QString &part)
{
    XmlScanner scanner(head, part);
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            return {};
        if (t.isStart() && t.localName() == "sheetView") {
            ViewSpot spot;
            spot.begin = t.begin;
            spot.end = t.end;
            spot.empty = t.kind == XmlToken::EmptyTag;
            spot.elementEnd = scanner.skipElement(t);
            return spot;
        }
    }
}

// Callers run ensureSplit first and set headModified themselves; this function may change the head
// but does not raise the flag.
ViewSpot ensureSheetView(Sheet &sheet)
{
    ViewSpot spot = findSheetView(sheet.head, sheet.partName);
    if (spot.begin >= 0)
        return spot;
    // Insert <sheetViews> after sheetPr/dimension (or right after the root tag).
    XmlScanner scanner(sheet.head, sheet.partName);
    // Insertion point: first the end of the root's start tag, then moved past sheetPr and
    // dimension as they turn up, because the schema wants those two ahead of sheetViews.
    qsizetype at = -1;
    int depth = 0;
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            break;
        if (t.isStart()) {
            // The first start tag is the root, which is entered rather than skipped. Its children
            // are then skipped whole, so an element of the same name nested deeper cannot move the
            // insertion point.
            if (depth == 0) {
                at = t.end;
                ++depth;
                continue;
            }
            const QByteArrayView local = t.localName();
            const qsizetype end = scanner.skipElement(t);
            if (local == "sheetPr" || local == "dimension")
                at = end;
        }
    }
    // Still negative when the head held no start tag at all, so there is no root to insert into.
    if (at < 0)
        throw FormatError(u"文件已损坏，无法作为工作簿读取"_s, sheet.partName);
    const QByteArray &p = sheet.prefix;
    // The prefix goes directly in front of the element name, so when it is not empty it must
    // already end with its colon.
    sheet.head.insert(at,
        "<" + p + "sheetViews><" + p + "sheetView workbookViewId=\"0\"/></" + p + "sheetViews>");
    // Scan again, since the insertion has only now created the view and its offsets are not known
    // yet.
    return findSheetView(sheet.head, sheet.partName);
}

} // namespace

namespace detail {

// Returns null when the row or the cell does not exist. The pointer leads into the row's cell
// storage, so inserting another cell into that row can invalidate it.
const Cell *WorkbookData::findCell(const Sheet &sheet, int row, int column) const
{
    const Row *found = nullptr;
    // One-entry cache for callers that read along a row. It keeps a raw pointer to the Row, so
    // with rememberRows on, that row must stay in the map while the entry is in use.
    if (rememberRows && foundRow.sheet == &sheet && foundRow.number == row) {
        found = foundRow.row;
    } else {
        const auto it = sheet.rows.find(row);
        if (it == sheet.rows.end())
            return nullptr;
        found = &it->second;
        if (rememberRows)
            foundRow = { &sheet, row, found };
    }
    const auto &cells = found->cells;
    // Rows filled from column A hold column k at k - 1.
    if (size_t(column - 1) < cells.size() && cells[size_t(column - 1)].column == column)
        return &cells[size_t(column - 1)];
    // Rows with gaps end up here. With cells in A, B and D, a lookup of column 4 probes index 3,
    // which is past the end, and the binary search then finds D at index 2. This depends on the
    // cells being sorted by column.
    const auto c = std::lower_bound(cells.begin(), cells.end(), column,
        [](const Cell &cell, int col) { return cell.column < col; });
    return c != cells.end() && c->column == column ? &*c : nullptr;
}

// Style for a newly created cell: the row's style wins over the column's, and among column ranges
// the first that contains the column is used. Style 0 on a row counts as having none.
uint32_t WorkbookData::defaultStyle(const Sheet &sheet, const Row &row, int column)
{
    if (row.style != 0)
        return row.style;
    for (const ColumnStyle &c : sheet.columnStyles)
        if (column >= c.first && column <= c.last)
            return c.style;
    return 0;
}

// Finds or creates the cell, keeping the row sorted by column without duplicates. A new cell
// inherits the row or column style; an existing one is returned unchanged. Use the reference
// before the next insertion into the same row, which can move the cells.
Cell &WorkbookData::touchCell(Sheet &sheet, int row, int column)
{
    Row &r = sheet.rows[row];
    auto &cells = r.cells;
    // Filling from left to right always lands here, so appending needs neither a search nor a
    // shift of later cells.
    if (cells.empty() || cells.back().column < column) {
        cells.emplace_back();
        cells.back().column = uint16_t(column);
        cells.back().style = defaultStyle(sheet, r, column);
        return cells.back();
    }
    const auto c = std::lower_bound(cells.begin(), cells.end(), column,
        [](const Cell &cell, int col) { return cell.column < col; });
    if (c != cells.end() && c->column == column)
        return *c;
    Cell fresh;
    fresh.column = uint16_t(column);
    fresh.style = defaultStyle(sheet, r, column);
    return *cells.insert(c, fresh);
}

// Turns the stored form into a public value. Strings and errors are looked up through cell.index,
// numbers and booleans are read from cell.number.
CellValue WorkbookData::valueOf(const Sheet &sheet, const Cell &cell)
{
    CellKind kind = cell.kind;
    double number = cell.number;
    QString text;
    // A formula is replaced by its cached result, so the switch below treats it like a plain cell
    // of that kind. Nothing is calculated here.
    if (kind == CellKind::Formula) {
        const Formula &f = sheet.formulas[cell.index];
        kind = f.cachedKind;
        number = f.cachedNumber;
        text = f.cachedText;
    } else if (kind == CellKind::String) {
        text = cell.index < stringCount() ? stringAt(cell.index).toString() : QString();
    } else if (kind == CellKind::Error) {
        text = errorCode(cell.index);
    }
    switch (kind) {
    case CellKind::Blank:
    case CellKind::Formula:
        return {};
    case CellKind::Number:
        ensureStyles();
        // Dates are stored as ordinary numbers; only the style tells them apart. The public serial
        // uses the 1900 system, so in a 1904 workbook a stored 0 comes out as 1462.
        if (styles.isDateStyle(cell.style)) {
            const double serial = date1904 ? number + k1904Offset : number;
            return CellValue::dateTime(serial, styles.formatCode(styles.formatOfStyle(cell.style)));
        }
        return CellValue::number(number);
    case CellKind::String:
        return CellValue::text(text);
    case CellKind::Boolean:
        return CellValue::boolean(number != 0);
    case CellKind::Error:
        return CellValue::error(text);
    }
    return {};
}

// Counterpart of valueOf. It sets the kind and the one payload field that kind uses, and leaves
// the style alone except for dates.
void WorkbookData::storeValue(Sheet &sheet, Cell &cell, const CellValue &value)
{
    Q_UNUSED(sheet);
    switch (value.type()) {
    case CellType::Empty:
        cell.kind = CellKind::Blank;
        cell.number = 0;
        break;
    case CellType::Number:
        cell.kind = CellKind::Number;
        cell.number = value.toDouble();
        break;
    case CellType::Text: {
        const QString text = value.toString();
        // Tested before the cell is written, so a rejected text leaves the cell's previous kind
        // and index in place.
        if (text.size() > kMaxCellText)
            throw InvalidReference(
                u"单元格文本超过%1个字符，无法写入"_s.arg(kMaxCellText), sheet.name);
        cell.kind = CellKind::String;
        cell.index = strings.add(text);
        break;
    }
    case CellType::Boolean:
        cell.kind = CellKind::Boolean;
        cell.number = value.toBool() ? 1 : 0;
        break;
    // The style is settled in three steps: a format carried by the value wins, otherwise a date
    // style already on the cell is kept, otherwise one is chosen from the serial. Without a date
    // style the value would read back as a plain number.
    case CellType::DateTime: {
        const double serial = value.toDouble();
        ensureStyles();
        if (!value.numberFormat().isEmpty())
            cell.style = styles.styleWithFormat(cell.style, value.numberFormat());
        else if (!styles.isDateStyle(cell.style))
            cell.style = styles.styleWithFormat(cell.style, defaultDateFormat(serial));
        cell.kind = CellKind::Number;
        // Shifted only after the format was chosen from the 1900-based serial. In a 1904 workbook
        // 45000 is stored as 43538, and valueOf adds the 1462 days back.
        cell.number = date1904 ? serial - k1904Offset : serial;
        break;
    }
    case CellType::ErrorCode:
        cell.kind = CellKind::Error;
        cell.index = errorIndex(value.toString());
        break;
    }
}

// Returns the message to show, or an empty string when the name is acceptable. index0 is the
// zero-based position of the sheet being named.
QString WorkbookData::renameCheck(int index0, const QString &name) const
{
    if (name.trimmed().isEmpty())
        return u"工作表名称不能为空"_s;
    // Exactly 31 UTF-16 units still pass; 32 are refused.
    if (name.size() > 31)
        return u"工作表名称“%1”超过31个字符"_s.arg(name);
    for (const QChar ch : name)
        if (QStringView(u":\\/?*[]").contains(ch) || ch.unicode() < 0x20)
            return u"工作表名称“%1”含有不允许的字符（: \\ / ? * [ ]）"_s.arg(name);
    if (name.startsWith(u'\'') || name.endsWith(u'\''))
        return u"工作表名称“%1”不能以单引号开头或结尾"_s.arg(name);
    if (name.compare(u"History"_s, Qt::CaseInsensitive) == 0)
        return u"“History”是保留的工作表名称"_s;
    // Names are compared without regard to case. The sheet's own entry is skipped, so changing
    // just the case of its name, such as data to Data, is allowed.
    for (size_t i = 0; i < sheets.size(); ++i)
        if (int(i) != index0 && sheets[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return u"已有名为“%1”的工作表"_s.arg(name);
    return {};
}

// Falls back to 100 when there is no view, no attribute or an unusable value. The head is loaded
// if needed but never changed.
int WorkbookData::zoom(Sheet &sheet)
{
    if (readOnly || sheet.isChartSheet)
        return 100;
    ensureSplit(sheet);
    const ViewSpot spot = findSheetView(sheet.head, sheet.partName);
    if (spot.begin < 0)
        return 100;
    XmlScanner scanner(
        QByteArrayView(sheet.head).sliced(spot.begin, spot.end - spot.begin), sheet.partName);
    const auto v = attribute(scanner.next().attributes, "zoomScale");
    // toInt gives 0 for text that is not a number, and the range test below turns that into 100. A
    // stored 85 is returned as it is, a stored 5 becomes 100.
    const int z = v ? v->toInt() : 100;
    return z >= 10 && z <= 400 ? z : 100;
}

// The range is tested before the sheet kind, so a bad percentage throws even for a chart sheet,
// where a valid one is silently ignored.
void WorkbookData::setZoom(Sheet &sheet, int percent)
{
    checkWritable();
    if (percent < 10 || percent > 400)
        throw InvalidReference(u"显示比例必须在10%到400%之间：%1"_s.arg(percent), sheet.name);
    if (sheet.isChartSheet)
        return;
    ensureSplit(sheet);
    const ViewSpot spot = ensureSheetView(sheet);
    // The start tag is edited as a copy and then put back over the same byte range; the offsets
    // still hold because the head is not touched in between.
    QByteArray tag = sheet.head.mid(spot.begin, spot.end - spot.begin);
    tag = setAttribute(tag, "zoomScale", QByteArray::number(percent));
    tag = setAttribute(tag, "zoomScaleNormal", QByteArray::number(percent));
    sheet.head.replace(spot.begin, spot.end - spot.begin, tag);
    sheet.headModified = true;
}

// Answers A1 whenever the view names no readable cell, including for read-only workbooks and chart
// sheets.
CellAddress WorkbookData::activeCell(Sheet &sheet)
{
    if (readOnly || sheet.isChartSheet)
        return { 1, 1 };
    ensureSplit(sheet);
    const ViewSpot spot = findSheetView(sheet.head, sheet.partName);
    if (spot.begin < 0 || spot.empty)
        return { 1, 1 };
    // The slice runs to the end of the element, not just the start tag, because the selections are
    // its children.
    XmlScanner scanner(QByteArrayView(sheet.head).sliced(spot.begin, spot.elementEnd - spot.begin),
        sheet.partName);
    CellAddress found { 1, 1 };
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            break;
        if (t.isStart() && t.localName() == "selection") {
            if (const auto v = attribute(t.attributes, "activeCell")) {
                try {
                    // The loop does not stop at the first hit, so with several selections the last
                    // one that parses is returned. One that fails to parse leaves the earlier
                    // result standing.
                    found = CellAddress::parse(QString::fromLatin1(*v));
                } catch (const InvalidReference &) { }
            }
        }
    }
    return found;
}

// Works on a copy of the view element and writes it back in one replacement at the end. Bounds are
// not tested here; Worksheet::setActiveCell does that first.
void WorkbookData::setActiveCell(Sheet &sheet, const CellAddress &address)
{
    checkWritable();
    if (sheet.isChartSheet)
        return;
    ensureSplit(sheet);
    const ViewSpot spot = ensureSheetView(sheet);
    const QByteArray &p = sheet.prefix;
    const QByteArray ref = address.toString().toLatin1();
    QByteArray view = sheet.head.mid(spot.begin, spot.elementEnd - spot.begin);
    if (spot.empty) {
        QByteArray open = view;
        // Cuts off the slash and closing bracket of the self-closing tag, so that the tag can be
        // reopened around a new selection child and closed properly.
        open.chop(2);
        view = open + "><" + p + "selection activeCell=\"" + ref + "\" sqref=\"" + ref + "\"/></"
            + p + "sheetView>";
    } else {
        // Pick the selection of the active pane (frozen/split views) or the plain one.
        XmlScanner scanner(view, sheet.partName);
        QByteArray activePane;
        qsizetype paneEnd = -1, startEnd = -1, selBegin = -1, selEnd = -1;
        int depth = 0;
        for (;;) {
            const XmlToken t = scanner.next();
            if (t.kind == XmlToken::EndOfInput)
                break;
            if (t.isStart()) {
                // The first start tag is the view itself. Its end is remembered as the place for a
                // new selection when there is no pane.
                if (depth == 0) {
                    startEnd = t.end;
                    ++depth;
                    continue;
                }
                if (t.localName() == "pane") {
                    activePane = attribute(t.attributes, "activePane")
                                     .value_or("bottomRight")
                                     .toByteArray();
                    // A new selection has to follow the pane element in the schema's order, so the
                    // end of the whole pane is kept, not just that of its tag.
                    paneEnd = scanner.skipElement(t);
                    continue;
                }
                if (t.localName() == "selection") {
                    const QByteArray pane
                        = attribute(t.attributes, "pane").value_or("").toByteArray();
                    const qsizetype end = scanner.skipElement(t);
                    // In a split view only the selection of the active pane qualifies: with
                    // bottomLeft active, a topRight selection is passed over. Without a pane, the
                    // first selection serves until one lacking a pane attribute is met. The pane
                    // element must precede the selections, since activePane is compared as they
                    // are read.
                    if (pane == activePane || (selBegin < 0 && activePane.isEmpty())) {
                        selBegin = t.begin;
                        // For a selection with separate start and end tags, just the start tag is
                        // replaced, so its content and end tag stay in place.
                        selEnd = t.kind == XmlToken::EmptyTag ? end : t.end;
                    }
                    continue;
                }
                if (t.kind == XmlToken::StartTag)
                    ++depth;
            } else if (t.kind == XmlToken::EndTag) {
                --depth;
            }
        }
        if (selBegin >= 0) {
            QByteArray tag = view.mid(selBegin, selEnd - selBegin);
            tag = setAttribute(tag, "activeCell", ref);
            tag = setAttribute(tag, "sqref", ref);
            // This attribute is an index into the ranges of sqref. The new sqref has a single
            // range, so an old index could point past it.
            tag = removeAttribute(tag, "activeCellId");
            view.replace(selBegin, selEnd - selBegin, tag);
        } else {
            QByteArray selection = "<" + p + "selection";
            if (!activePane.isEmpty())
                selection += " pane=\"" + activePane + "\"";
            selection += " activeCell=\"" + ref + "\" sqref=\"" + ref + "\"/>";
            view.insert(paneEnd >= 0 ? paneEnd : startEnd, selection);
        }
    }
    // The offsets in spot are still valid, because only the copy has been edited since
    // ensureSheetView returned them.
    sheet.head.replace(spot.begin, spot.elementEnd - spot.begin, view);
    sheet.headModified = true;
}

// Marks or unmarks the sheet's tab as selected, raising headModified only if the tag really
// changes.
void WorkbookData::setTabSelected(Sheet &sheet, bool selected)
{
    if (sheet.isChartSheet)
        return; // chart sheets keep their own view
    ensureSplit(sheet);
    // A missing view already counts as unselected, so none is created just to remove an attribute
    // from it.
    if (!selected && findSheetView(sheet.head, sheet.partName).begin < 0)
        return;
    const ViewSpot spot = ensureSheetView(sheet);
    QByteArray tag = sheet.head.mid(spot.begin, spot.end - spot.begin);
    const QByteArray changed
        = selected ? setAttribute(tag, "tabSelected", "1") : removeAttribute(tag, "tabSelected");
    if (changed != tag) {
        sheet.head.replace(spot.begin, spot.end - spot.begin, changed);
        sheet.headModified = true;
    }
}

} // namespace detail

QString Worksheet::name() const
{
    return m_data->sheetAt(m_index).name;
}

// Giving a sheet its current name is a no-op even in a workbook that cannot be written. Any other
// name passes renameCheck before anything changes, so a refusal keeps the old one.
void Worksheet::rename(const QString &name)
{
    Sheet &sheet = m_data->sheetAt(m_index);
    if (sheet.name == name)
        return;
    m_data->checkWritable();
    const QString problem = m_data->renameCheck(m_index, name);
    if (!problem.isEmpty())
        throw InvalidSheetName(problem, name);
    sheet.name = name;
    // The flag is the workbook's rather than the sheet's, because sheet names are listed in the
    // workbook part.
    m_data->workbookModified = true;
}

int Worksheet::index() const
{
    // Stored zero-based, reported one-based: the first sheet is 1.
    return m_index + 1;
}

int Worksheet::rowLimit() const
{
    return m_data->rowLimit;
}

// Although const, this may load the sheet's cells on first use. A position without a cell gives an
// empty value, not an error.
CellValue Worksheet::cell(int row, int column) const
{
    Sheet &sheet = m_data->sheetAt(m_index);
    checkCell(sheet, row, column);
    m_data->ensureCells(sheet);
    const Cell *c = m_data->findCell(sheet, row, column);
    return c ? m_data->valueOf(sheet, *c) : CellValue();
}

CellValue Worksheet::cell(const QString &address) const
{
    const CellAddress a = CellAddress::parse(address);
    return cell(a.row, a.column);
}

// Rebuilds the formula text from the stored XML element. The result is empty for cells that hold
// no formula.
QString Worksheet::formula(int row, int column) const
{
    Sheet &sheet = m_data->sheetAt(m_index);
    checkCell(sheet, row, column);
    m_data->ensureCells(sheet);
    const Cell *c = m_data->findCell(sheet, row, column);
    if (!c || c->kind != CellKind::Formula)
        return {};
    const QByteArray &element = sheet.formulas[c->index].element;
    XmlScanner scanner(element, sheet.partName);
    const XmlToken open = scanner.next();
    if (open.kind != XmlToken::StartTag)
        return {}; // a shared-formula follower keeps no text of its own
    QString text;
    for (;;) {
        // The text may arrive in several pieces, plain and CDATA, which are decoded differently
        // and joined. The first end tag finishes it.
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::Text)
            text += unescape(t.text);
        else if (t.kind == XmlToken::CData)
            text += fromCData(t.text);
        else if (t.kind == XmlToken::EndTag || t.kind == XmlToken::EndOfInput)
            break;
    }
    // Runs on the joined text, so an escape split between two pieces is still seen whole.
    return decodeSpreadsheetEscapes(text);
}

QString Worksheet::numberFormat(int row, int column) const
{
    Sheet &sheet = m_data->sheetAt(m_index);
    checkCell(sheet, row, column);
    m_data->ensureCells(sheet);
    const Cell *c = m_data->findCell(sheet, row, column);
    m_data->ensureStyles();
    // A missing cell reports General without consulting its row or column style; a blank cell that
    // exists reports its own.
    return c ? m_data->styles.formatCode(m_data->styles.formatOfStyle(c->style)) : u"General"_s;
}

// Overwriting keeps the cell's style, except that storeValue may give it a date format.
void Worksheet::setCell(int row, int column, const CellValue &value)
{
    Sheet &sheet = m_data->sheetAt(m_index);
    m_data->checkWritable();
    checkCell(sheet, row, column);
    if (sheet.isChartSheet)
        throw InvalidReference(u"图表工作表“%1”没有单元格"_s.arg(sheet.name));
    m_data->ensureCells(sheet);
    // Clearing a cell that does not exist creates nothing and does not mark the sheet modified.
    if (value.isEmpty() && !m_data->findCell(sheet, row, column))
        return;
    Cell &c = m_data->touchCell(sheet, row, column);
    m_data->storeValue(sheet, c, value);
    sheet.cellsModified = true;
}

void Worksheet::setCell(const QString &address, const CellValue &value)
{
    const CellAddress a = CellAddress::parse(address);
    setCell(a.row, a.column, value);
}

// Takes the formula with or without its leading equals sign; a single one is stripped. The text is
// stored as a ready-made XML element, escaped so that characters like the less-than sign do not
// break it.
void Worksheet::setFormula(int row, int column, const QString &formula)
{
    Sheet &sheet = m_data->sheetAt(m_index);
    m_data->checkWritable();
    checkCell(sheet, row, column);
    m_data->ensureCells(sheet);
    QString text = formula;
    if (text.startsWith(u'='))
        text.remove(0, 1);
    Formula f;
    f.element = "<" + sheet.prefix + "f>";
    appendEscapedText(f.element, text);
    f.element += "</" + sheet.prefix + "f>";
    Cell &c = m_data->touchCell(sheet, row, column);
    c.kind = CellKind::Formula;
    // Taken before the push, so the current size is the new entry's position: with three formulas
    // stored, the new one gets index 3. Cells refer to formulas by position, so entries must not
    // be removed or reordered while cells point at them.
    c.index = uint32_t(sheet.formulas.size());
    sheet.formulas.push_back(std::move(f));
    sheet.cellsModified = true;
}

// Feeds the list to writeRows one row at a time, so both ways of writing share the same rules for
// limits, nulls and types.
void Worksheet::writeBlock(int row, int column, const QList<QVariantList> &rows)
{
    qsizetype next = 0;
    writeRows(row, column, [&](QVariantList &values) {
        if (next >= rows.size())
            return false;
        values = rows[next++];
        return true;
    });
}

// Pulls rows from nextRow until it returns false and puts them one below another from the given
// position. The result is the number of rows supplied, counting empty ones. A null clears an
// existing cell but never creates one.
int Worksheet::writeRows(int row, int column, const std::function<bool(QVariantList &)> &nextRow)
{
    Sheet &sheet = m_data->sheetAt(m_index);
    m_data->checkWritable();
    checkCell(sheet, row, column);
    m_data->ensureCells(sheet);
    QVariantList values;
    int count = 0;
    // Past the first rows a fill is large: the cells of its new rows go into the sheet's arena.
    constexpr int kLargeFill = 2000;
    std::pmr::memory_resource *memory = std::pmr::get_default_resource();
    while (nextRow(values)) {
        const int r = row + count;
        if (r > kOoxmlRowLimit)
            throw InvalidReference(u"数据行数超过工作表的最大行数"_s, sheet.name);
        // The last column used is column + size - 1: three values from column 2 end at column 4.
        if (column + values.size() - 1 > kMaxColumns)
            throw InvalidReference(u"数据列数超过工作表的最大列数"_s, sheet.name);
        if (count == kLargeFill) {
            // The arena is created once per sheet and reused by later fills. Rows built on it keep
            // a plain pointer to it, so it must outlive them.
            if (!sheet.cellArena)
                sheet.cellArena = std::make_unique<CellArena>();
            memory = sheet.cellArena.get();
        }
        // The memory resource is used only if the row is new; an existing row keeps its cells and
        // the resource it already has.
        Row &target = sheet.rows.try_emplace(r, memory).first->second;
        target.cells.reserve(target.cells.size() + size_t(values.size()));
        for (qsizetype k = 0; k < values.size(); ++k) {
            const QVariant &v = values.at(k); // at(): a row shared with the caller stays shared
            const int col = column + int(k);
            Cell *cell = nullptr;
            // Appending is the usual path in a fresh fill. Once the row has cells at or beyond
            // this column, each value is placed by binary search instead.
            if (target.cells.empty() || target.cells.back().column < col) {
                if (v.isNull())
                    continue; // nothing there to clear
                cell = &target.cells.emplace_back();
                cell->column = uint16_t(col);
                cell->style = WorkbookData::defaultStyle(sheet, target, col);
            } else {
                const auto it = std::lower_bound(target.cells.begin(), target.cells.end(), col,
                    [](const Cell &c, int wanted) { return c.column < wanted; });
                if (it != target.cells.end() && it->column == col) {
                    cell = &*it;
                } else {
                    if (v.isNull())
                        continue;
                    Cell fresh;
                    fresh.column = uint16_t(col);
                    fresh.style = WorkbookData::defaultStyle(sheet, target, col);
                    // An insertion may move the row's cells, so this pointer is good for the
                    // current value only; each pass of the loop fetches its own.
                    cell = &*target.cells.insert(it, fresh);
                }
            }
            if (v.isNull()) {
                // Only the content is cleared; the cell and its style remain.
                cell->kind = CellKind::Blank;
                continue;
            }
            // The common kinds directly; the rest through CellValue.
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Double:
                cell->kind = CellKind::Number;
                cell->number = v.toDouble();
                break;
            case QMetaType::QString: {
                // Reads the string inside the variant without copying it; the typeId test makes
                // the cast valid.
                const QString &text = *static_cast<const QString *>(v.constData());
                if (text.size() > 32767)
                    throw InvalidReference(u"单元格文本超过32767个字符，无法写入"_s, sheet.name);
                cell->kind = CellKind::String;
                cell->index = m_data->strings.add(text);
                break;
            }
            default:
                // Dates have to take this path, because storeValue also applies the 1904 shift and
                // picks a date style.
                m_data->storeValue(sheet, *cell, CellValue::fromVariant(v));
                break;
            }
        }
        ++count;
        // Each call of nextRow starts with an empty list, so a producer may append without
        // clearing it first.
        values.clear();
    }
    if (count > 0)
        sheet.cellsModified = true;
    return count;
}

// Converts text cells in the range that read as numbers, and those that read as dates in the
// listed columns. Styles are not changed, so a converted date reads back as a plain number unless
// its cell already has a date style.
void Worksheet::convertTextToNumbers(const CellRange &range, const QList<int> &dateColumns)
{
    Sheet &sheet = m_data->sheetAt(m_index);
    m_data->checkWritable();
    checkCell(sheet, range.first.row, range.first.column);
    checkCell(sheet, range.last.row, range.last.column);
    m_data->ensureCells(sheet);
    // Cells of a fill share their texts through the string pool: each text is parsed once.
    enum Parsed : uint8_t { Unknown, Numeric, Date, Neither };
    // Indexed by string pool position, and sized once because the loop below adds no strings.
    std::vector<Parsed> parsed(m_data->strings.strings.size(), Unknown);
    std::vector<double> values(parsed.size());
    // Indexed by the sheet's own 1-based column number, hence the extra slot: a range ending at
    // column 5 needs indexes 0 to 5. Listed columns beyond the range are ignored.
    std::vector<bool> isDateColumn(size_t(range.last.column) + 1, false);
    for (const int c : dateColumns)
        if (c >= 0 && c <= range.last.column)
            isDateColumn[size_t(c)] = true;
    for (auto it = sheet.rows.lower_bound(range.first.row);
         it != sheet.rows.end() && it->first <= range.last.row; ++it) {
        for (Cell &c : it->second.cells) {
            if (c.column < range.first.column || c.column > range.last.column
                || c.kind != CellKind::String)
                continue;
            Parsed &state = parsed[c.index];
            if (state == Unknown) {
                const QString &text = m_data->strings.strings[c.index];
                // Numbers are tried first, so a text that could be read both ways becomes a number
                // in any column.
                if (const auto number = parseNumericText(text)) {
                    state = Numeric;
                    values[c.index] = *number;
                } else if (const auto serial = parseDateText(text)) {
                    state = Date;
                    values[c.index] = m_data->date1904 ? *serial - k1904Offset : *serial;
                } else {
                    state = Neither;
                }
            }
            // What a text parses to is remembered per text, but whether a date is applied depends
            // on the cell's column. The same date text can become a number in a listed column and
            // stay text in another.
            if (state == Numeric || (state == Date && isDateColumn[c.column])) {
                c.kind = CellKind::Number;
                c.number = values[c.index];
                sheet.cellsModified = true;
            }
        }
    }
}

// Formats are held per cell, so missing cells in the range are created: 1000 rows by 10 columns
// can add 10,000 cells. Each new style is derived from the cell's current one.
void Worksheet::setNumberFormat(const CellRange &range, const QString &format)
{
    Sheet &sheet = m_data->sheetAt(m_index);
    m_data->checkWritable();
    checkCell(sheet, range.first.row, range.first.column);
    checkCell(sheet, range.last.row, range.last.column);
    m_data->ensureCells(sheet);
    m_data->ensureStyles();
    for (int r = range.first.row; r <= range.last.row; ++r)
        for (int col = range.first.column; col <= range.last.column; ++col) {
            Cell &c = m_data->touchCell(sheet, r, col);
            c.style = m_data->styles.styleWithFormat(c.style, format);
        }
    sheet.cellsModified = true;
}

// A missing cell is created to carry the fill, starting from its row or column style.
void Worksheet::setFillColor(int row, int column, uint32_t rgb)
{
    Sheet &sheet = m_data->sheetAt(m_index);
    m_data->checkWritable();
    checkCell(sheet, row, column);
    if (sheet.isChartSheet)
        throw InvalidReference(u"图表工作表“%1”没有单元格"_s.arg(sheet.name));
    m_data->ensureCells(sheet);
    m_data->ensureStyles();
    Cell &c = m_data->touchCell(sheet, row, column);
    c.style = m_data->styles.styleWithFill(c.style, rgb);
    sheet.cellsModified = true;
}

void Worksheet::setComment(int row, int column, const QString &text, const QString &author)
{
    Sheet &sheet = m_data->sheetAt(m_index);
    m_data->checkWritable();
    checkCell(sheet, row, column);
    if (sheet.isChartSheet)
        throw InvalidReference(u"图表工作表“%1”没有单元格"_s.arg(sheet.name));
    // Notes are kept apart from the cells, so none has to exist or be loaded at this position. A
    // second note at the same place replaces the first.
    sheet.notes[{ row, column }] = CellNote { text, author };
}

// Moves as Ctrl with an arrow key does in Excel. With rows 1 to 3 and 7 of a column filled, Down
// from 1 stops at 3, from 3 it jumps to 7, and from 7 it goes to the row limit.
CellAddress Worksheet::end(const CellAddress &from, Direction direction) const
{
    Sheet &sheet = m_data->sheetAt(m_index);
    checkCell(sheet, from.row, from.column);
    m_data->ensureCells(sheet);
    const int limit = m_data->rowLimit;
    const auto filled = [&](int r, int c) {
        const Cell *cell = m_data->findCell(sheet, r, c);
        return cell && cell->kind != CellKind::Blank;
    };
    const auto step = [&](int r, int c) -> std::pair<int, int> {
        switch (direction) {
        case Direction::Up:
            return { r - 1, c };
        case Direction::Down:
            return { r + 1, c };
        case Direction::Left:
            return { r, c - 1 };
        case Direction::Right:
            return { r, c + 1 };
        }
        return { r, c };
    };
    const auto inside
        = [&](int r, int c) { return r >= 1 && r <= limit && c >= 1 && c <= kMaxColumns; };
    // checkCell accepts rows up to the OOXML limit, which may exceed this workbook's own, so the
    // start is pulled back inside.
    int r = std::min(from.row, limit);
    int c = from.column;
    auto [nr, nc] = step(r, c);
    if (!inside(nr, nc))
        return { r, c };
    // Walking applies only when both this cell and its neighbour are filled. From a blank cell or
    // the edge of a block, the search below jumps over the gap.
    if (filled(r, c) && filled(nr, nc)) {
        // To the edge of the current block.
        while (inside(nr, nc) && filled(nr, nc)) {
            r = nr;
            c = nc;
            std::tie(nr, nc) = step(r, c);
        }
        return { r, c };
    }
    // To the next filled cell, found through the sparse storage.
    switch (direction) {
    case Direction::Up: {
        // lower_bound gives the first stored row at or below the start; stepping back from it
        // visits strictly higher rows, nearest first.
        auto it = sheet.rows.lower_bound(r);
        while (it != sheet.rows.begin()) {
            --it;
            if (filled(it->first, c))
                return { it->first, c };
        }
        return { 1, c };
    }
    case Direction::Down: {
        // upper_bound leaves out the starting row itself, and rows beyond the workbook's limit are
        // not considered.
        for (auto it = sheet.rows.upper_bound(r); it != sheet.rows.end() && it->first <= limit;
             ++it)
            if (filled(it->first, c))
                return { it->first, c };
        return { limit, c };
    }
    case Direction::Left: {
        const auto row = sheet.rows.find(r);
        // Cells are sorted by column, so the first match in reverse order is the nearest one to
        // the left.
        if (row != sheet.rows.end())
            for (auto it = row->second.cells.rbegin(); it != row->second.cells.rend(); ++it)
                if (it->column < c && it->kind != CellKind::Blank)
                    return { r, it->column };
        return { r, 1 };
    }
    case Direction::Right: {
        const auto row = sheet.rows.find(r);
        if (row != sheet.rows.end())
            for (const Cell &cell : row->second.cells)
                if (cell.column > c && cell.kind != CellKind::Blank)
                    return { r, cell.column };
        return { r, kMaxColumns };
    }
    }
    return { r, c };
}

// Searches upwards from the bottom row: with rows 2 and 9 filled the answer is 9. An empty column
// gives 1, the same as a column with only row 1 filled.
int Worksheet::lastRow(int column) const
{
    return end({ m_data->rowLimit, column }, Direction::Up).row;
}

// Returns the last row and last column with content, or 0, 0 for a sheet without any. Cells that
// carry only a style do not count.
CellAddress Worksheet::extent() const
{
    Sheet &sheet = m_data->sheetAt(m_index);
    m_data->ensureCells(sheet);
    CellAddress result { 0, 0 };
    for (const auto &[number, row] : sheet.rows)
        for (const Cell &c : row.cells)
            if (c.kind != CellKind::Blank) {
                // Rows are visited in ascending order, so the last assignment is the highest row.
                // Columns restart in each row and need the maximum.
                result.row = number;
                result.column = std::max(result.column, int(c.column));
            }
    return result;
}

void Worksheet::forEachCell(const std::function<void(int, int, const CellValue &)> &visit) const
{
    visitCells([&visit](const CellView &cell) { visit(cell.row, cell.column, cell.toValue()); });
}

// Visits non-blank cells, either streamed from the file or from loaded storage. In the loaded case
// the loop runs directly over the rows, so the visitor must not add cells to this sheet.
void Worksheet::visitCells(const std::function<void(const CellView &cell)> &visit) const
{
    Sheet &sheet = m_data->sheetAt(m_index);
    // A workbook open for editing keeps its cells: they are loaded once for all that follows.
    if (m_data->openedReadOnly && !sheet.cellsLoaded && !sheet.isChartSheet) {
        try {
            // When this returns false, control falls through and the loop below visits everything,
            // so a false result must come before any cell was handed out, or cells would be seen
            // twice.
            if (visitSheetCells(*m_data, sheet, visit))
                return;
        } catch (const std::bad_alloc &) {
            throw Error(u"内存不足，工作簿过大，无法处理"_s, sheet.partName);
        }
    }
    m_data->ensureCells(sheet);
    for (const auto &[number, row] : sheet.rows)
        for (const Cell &c : row.cells) {
            if (c.kind == CellKind::Blank)
                continue;
            const CellValue value = m_data->valueOf(sheet, c);
            // Only texts and error codes fill the text field; for other types it is left empty and
            // the visitor reads number instead.
            const QString text
                = value.type() == CellType::Text || value.type() == CellType::ErrorCode
                ? value.toString()
                : QString();
            const QString format = value.numberFormat();
            CellView view;
            view.row = number;
            view.column = c.column;
            view.type = value.type();
            view.number = value.toDouble();
            view.text = text;
            view.format = format;
            visit(view);
        }
}

int Worksheet::zoom() const
{
    return m_data->zoom(m_data->sheetAt(m_index));
}

void Worksheet::setZoom(int percent)
{
    m_data->setZoom(m_data->sheetAt(m_index), percent);
}

CellAddress Worksheet::activeCell() const
{
    return m_data->activeCell(m_data->sheetAt(m_index));
}

void Worksheet::setActiveCell(const CellAddress &address)
{
    Sheet &sheet = m_data->sheetAt(m_index);
    // The shared setter turns the address straight into XML, so the bounds have to be enforced
    // here.
    checkCell(sheet, address.row, address.column);
    m_data->setActiveCell(sheet, address);
}

// Only stores the callback; no row is produced during this call. Whatever it captures must stay
// alive until it is run, and a second call replaces the first callback.
void Worksheet::streamRowsOnSave(std::function<void(RowSink &sink)> produce)
{
    Sheet &sheet = m_data->sheetAt(m_index);
    m_data->checkWritable();
    if (sheet.isChartSheet)
        throw InvalidReference(u"图表工作表不能写入数据"_s, sheet.name);
    m_data->ensureCells(sheet);
    sheet.rowSource = std::move(produce);
    sheet.cellsModified = true;
}

} // namespace workbook
