/*
 * Turns a worksheet's XML into stored cells and back, keeping whatever it does not model as raw
 * bytes. splitSheet and streamSheetPart cut the part into a head, the sheetData and a tail;
 * RowReader then turns the sheetData into rows, formulas and pool strings, or hands the cells to a
 * visitor. On saving, writeSheet emits head, sheet data and tail in that order, taking the middle
 * from the raw bytes, from the stored rows, or from a row source that StreamingSink merges with
 * the stored rows. Row numbers, and columns within a row, must strictly ascend, because the merge
 * and the extent in the dimension element both rely on it.
 */
#include "ooxml/Xml.h"
#include "workbook/Error.h"
#include "workbook/detail/WorkbookData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace workbook::detail {

using namespace Qt::StringLiterals;
using namespace ooxml;

namespace {

// Comparisons for the hot loop: length first, then the bytes, no library call.
template <qsizetype N> inline bool is(QByteArrayView v, const char (&literal)[N])
{
    // N counts the literal's terminating zero, so "row" has N = 4 and matches exactly three bytes.
    if (v.size() != N - 1)
        return false;
    for (qsizetype i = 0; i < N - 1; ++i)
        if (v[i] != literal[i])
            return false;
    return true;
}

// Tests for `what` at an offset without slicing first. The length is checked before any byte is
// read, so an offset near the end of the data, or a negative one from a failed search, gives false
// instead of an access out of range.
inline bool startsWithAt(QByteArrayView data, qsizetype at, const QByteArray &what)
{
    if (at < 0 || data.size() - at < what.size())
        return false;
    for (qsizetype i = 0; i < what.size(); ++i)
        if (data[at + i] != what[i])
            return false;
    return true;
}

// Children of <worksheet> that come before <sheetData>.
bool precedesSheetData(QByteArrayView local)
{
    // splitSheet uses this list to find where a missing sheetData belongs: the schema fixes the
    // order of the children, so it has to follow the last of these.
    return local == "sheetPr" || local == "dimension" || local == "sheetViews"
        || local == "sheetFormatPr" || local == "cols";
}

// Reads a number independent of the locale and accepts it only when the whole trimmed text is
// consumed: " 12.5 " gives 12.5, while "12x" or an empty text sets *ok to false and returns 0.
// Callers that ignore *ok therefore see 0 for unreadable text.
double parseDouble(QByteArrayView text, bool *ok)
{
    while (!text.isEmpty()
        && (text.front() == ' ' || text.front() == '\n' || text.front() == '\t'
            || text.front() == '\r'))
        text = text.sliced(1);
    while (!text.isEmpty()
        && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t'
            || text.back() == '\r'))
        text.chop(1);
    // std::from_chars does not accept a leading plus sign, so it is removed here.
    if (!text.isEmpty() && text.front() == '+')
        text = text.sliced(1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    *ok = result.ec == std::errc() && result.ptr == text.data() + text.size() && !text.isEmpty();
    return *ok ? value : 0;
}

// Whether a row's attributes are r="…" and spans="…" at most (the usual
// case: nothing of the row is kept beyond its number).
bool onlyReferenceAndSpans(QByteArrayView a)
{
    qsizetype p = 0;
    for (;;) {
        while (p < a.size() && (a[p] == ' ' || a[p] == '\t' || a[p] == '\n' || a[p] == '\r'))
            ++p;
        if (p >= a.size())
            return true;
        const qsizetype nameStart = p;
        // A name ends at '=' or at a blank, so blanks between the name and '=' are tolerated; the
        // next loop moves on to the opening quote, which may be of either kind.
        while (p < a.size() && a[p] != '=' && a[p] != ' ')
            ++p;
        const QByteArrayView name = a.sliced(nameStart, p - nameStart);
        if (!is(name, "r") && !is(name, "spans"))
            return false;
        while (p < a.size() && a[p] != '"' && a[p] != '\'')
            ++p;
        // Attributes this scan cannot follow count as "more than r and spans", which sends the row
        // through the slower path that keeps them.
        if (p >= a.size())
            return false;
        const char quote = a[p++];
        while (p < a.size() && a[p] != quote)
            ++p;
        if (p >= a.size())
            return false;
        ++p;
    }
}

// "AB12" → (12, 28); false when malformed.
bool parseAddress(QByteArrayView ref, int &row, int &column)
{
    qsizetype i = 0;
    column = 0;
    while (
        i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        // Letters are digits of a base 26 number without a zero: for "AB", A gives 1 and B gives 1
        // * 26 + 2 = 28. OR with 0x20 folds upper case to lower case. Checking the limit after
        // each letter stops long input before the int can overflow.
        column = column * 26 + ((ref[i] | 0x20) - 'a' + 1);
        if (column > kMaxColumns)
            return false;
        ++i;
    }
    // Both parts are required: "12" has no letters and "AB" has no digits.
    if (i == 0 || i == ref.size())
        return false;
    row = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9')
            return false;
        row = row * 10 + (ref[i] - '0');
        if (row > kOoxmlRowLimit)
            return false;
    }
    // Row numbers start at 1, so "A0" is refused here. The upper limit was checked digit by digit
    // above.
    return row >= 1;
}

// Text of an <is> or rich <si>: the <t> elements outside phonetic runs.
QString collectText(XmlScanner &scanner, const XmlToken &start)
{
    if (start.kind == XmlToken::EmptyTag)
        return {};
    QString text;
    // The start tag has already been read, so counting begins at 1 and the element's own end tag
    // brings it to 0. The scanner is then just behind the element, where the caller continues.
    int depth = 1;
    int skipDepth = 0; // inside <rPh>/<phoneticPr>
    bool inT = false;
    for (;;) {
        const XmlToken t = scanner.next();
        switch (t.kind) {
        case XmlToken::StartTag:
            ++depth;
            // The depth of the outermost phonetic run is remembered, and <t> elements are ignored
            // until the end tag at that same depth resets it. Without this the reading aid would
            // be mixed into the cell's text.
            if (t.localName() == "rPh" && !skipDepth)
                skipDepth = depth;
            else if (t.localName() == "t" && !skipDepth)
                inT = true;
            break;
        case XmlToken::EmptyTag:
            break;
        case XmlToken::EndTag:
            if (depth == skipDepth)
                skipDepth = 0;
            if (t.localName() == "t")
                inT = false;
            // Spreadsheet escapes are decoded once, over the joined text, after the XML entities
            // of the single pieces. Callers must not decode the result again.
            if (--depth == 0)
                return decodeSpreadsheetEscapes(text);
            break;
        case XmlToken::Text:
            if (inT)
                text += unescape(t.text);
            break;
        case XmlToken::CData:
            if (inT)
                text += fromCData(t.text);
            break;
        case XmlToken::EndOfInput:
            scanner.fail("element not closed");
        default:
            break;
        }
    }
}

} // namespace

// Rebuilds the column styles from the <col> elements in sheet.head, so the sheet must have been
// split before. The list is cleared first, which makes a repeated call harmless.
void parseColumnStyles(Sheet &sheet)
{
    sheet.columnStyles.clear();
    XmlScanner scanner(sheet.head, sheet.partName);
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            break;
        if (!t.isStart() || t.localName() != "col")
            continue;
        ColumnStyle c;
        c.first = attribute(t.attributes, "min").value_or("0").toInt();
        c.last = attribute(t.attributes, "max").value_or("0").toInt();
        c.style = attribute(t.attributes, "style").value_or("0").toUInt();
        // A missing attribute reads as 0, so a <col> without min, max or style is dropped here, as
        // is a reversed range. Style 0 is dropped too, so a column without an entry and one with
        // style 0 look the same to users of the list.
        if (c.style != 0 && c.first >= 1 && c.last >= c.first)
            sheet.columnStyles.push_back(c);
    }
}

// Splits a whole part so that head + rawSheetData + tail gives the original bytes again, which
// lets an untouched sheet be written back unchanged. Takes the part by value because the array
// itself becomes rawSheetData. Throws FormatError when no root element with an end tag or a
// sheetData is found.
void splitSheet(Sheet &sheet, QByteArray xml)
{
    XmlScanner scanner(xml, sheet.partName);
    int depth = 0;
    qsizetype lastBefore = -1;
    qsizetype rootEnd = -1;
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            break;
        if (t.isStart()) {
            if (depth == 0) {
                rootEnd = t.end;
                const qsizetype colon = t.name.indexOf(':');
                // The prefix keeps its colon, as in "x:", and is empty without one, so tags can be
                // built as "<" + prefix + name in both cases.
                sheet.prefix = colon >= 0 ? t.name.first(colon + 1).toByteArray() : QByteArray();
                if (t.kind == XmlToken::EmptyTag)
                    break;
                ++depth;
                continue;
            }
            if (depth == 1) {
                const QByteArrayView local = t.localName();
                qsizetype end = -1;
                if (local == "sheetData" && t.kind == XmlToken::StartTag) {
                    // The sheet's bulk: find its end tag without tokenizing every cell
                    // (sheetData does not nest; the last end tag is the one).
                    const QByteArray close = "</" + t.name.toByteArray() + ">";
                    const qsizetype at = xml.lastIndexOf(close);
                    // This covers both a missing end tag, where the search gives -1, and a match
                    // that lies before the start tag's end.
                    if (at < t.end)
                        scanner.fail("sheetData not closed");
                    end = at + close.size();
                } else {
                    end = scanner.skipElement(t);
                }
                if (local == "sheetData") {
                    // Head and tail are copied out before xml is cut, because begin and end are
                    // offsets into the uncut part. For the same reason the end is truncated first:
                    // removing the front would shift `end`. The scanner must not be used after
                    // this, as the bytes it reads have moved.
                    sheet.head = xml.left(t.begin);
                    sheet.tail = xml.mid(end);
                    // Cut the part down to its sheetData in place: no second copy of a large sheet.
                    xml.truncate(end);
                    xml.remove(0, t.begin);
                    sheet.rawSheetData = std::move(xml);
                    sheet.split = true;
                    return;
                }
                // Remembers the end of the latest element that must stay in front of sheetData;
                // later children such as mergeCells leave it alone.
                if (precedesSheetData(local))
                    lastBefore = end;
                continue;
            }
            if (t.kind == XmlToken::StartTag)
                ++depth;
        } else if (t.kind == XmlToken::EndTag) {
            --depth;
            if (depth == 0) {
                // No sheetData: it goes after the elements that precede it.
                const qsizetype at = lastBefore >= 0 ? lastBefore : rootEnd;
                sheet.head = xml.left(at);
                sheet.tail = xml.mid(at);
                sheet.split = true;
                return;
            }
        }
    }
    throw FormatError(u"文件已损坏，无法作为工作簿读取"_s, sheet.partName + u": no worksheet"_s);
}

namespace {

// Reads the children of one <sheetData> (rows, and cells a producer wrote
// outside rows) into the sheet, from one piece or from consecutive pieces that
// each end between two rows.
//
// sheetData -> (row | c)* ; row -> c* ; c -> (f? v? | is)
//
// With a visitor the cells are handed to it as they are read and nothing is
// stored in the sheet.
class RowReader
{
public:
    using Visitor = std::function<void(const CellView &)>;
    // A null visitor means that cells are stored. The prefix must be the one used by the sheetData
    // tag, colon included, because the two byte patterns for the fast path are built from it once
    // instead of for each cell.
    RowReader(WorkbookData &book, Sheet &target, const QByteArray &prefix,
        const Visitor *visitor = nullptr)
        : wb(book)
        , sheet(target)
        , poolSize(book.stringCount())
        , vOpen("<" + prefix + "v>")
        , vcClose("</" + prefix + "v></" + prefix + "c>")
        , visit(visitor)
    { }
    // True when `data` held the end tag of sheetData, false when it ended before.
    bool read(QByteArrayView data);

private:
    // Hands one cell to the visitor, as WorkbookData::valueOf would give it.
    void deliver(uint32_t style, CellKind kind, double number, uint32_t index, const QString &text,
        bool formula, bool shared);
    // Returns the format code of a style, looked up once per style and then cached. The view
    // refers to the cached string, which stays in the hash as long as the reader lives.
    QStringView dateFormat(uint32_t style);

    WorkbookData &wb;
    Sheet &sheet;
    // Taken once at construction: shared string indexes are checked against the pool as it stood
    // when reading began, not against strings added while reading.
    const uint32_t poolSize;
    const QByteArray vOpen;
    const QByteArray vcClose;
    const Visitor *visit;
    // Number of the last row begun. Together with `column` and `row` it survives from one read()
    // call to the next, so a sheet fed in several pieces continues its numbering and its order
    // checks.
    int rowNumber = 0;
    size_t lastRowSize = 0;
    // Null between rows. While storing it points into sheet.rows, a std::map, so adding further
    // rows does not move the row it refers to.
    Row *row = nullptr;
    Row visitedRow; // the current row while visiting: never holds cells
    int column = 0;
    QHash<uint32_t, QString> dateFormats; // style → its date format, while visiting
};

QStringView RowReader::dateFormat(uint32_t style)
{
    auto it = dateFormats.find(style);
    if (it == dateFormats.end())
        it = dateFormats.insert(style, wb.styles.formatCode(wb.styles.formatOfStyle(style)));
    return *it;
}

// Called after read() has settled the cell's position in rowNumber and column. `index` means a
// pool index for shared strings and an error index for errors; `text` is used for strings that are
// not shared.
void RowReader::deliver(uint32_t style, CellKind kind, double number, uint32_t index,
    const QString &text, bool formula, bool shared)
{
    constexpr double k1904Offset = 1462; // days between the two date systems
    CellView view;
    view.row = rowNumber;
    view.column = column;
    // Lives outside the switch so that an error's text still exists when the visitor is called
    // after it.
    QString code;
    switch (kind) {
    case CellKind::Blank:
    case CellKind::Formula:
        // Cells without value and formula are not reported at all, so a visitor cannot count on
        // seeing each cell of a row.
        if (!formula)
            return;
        break; // a formula without a cached result: an empty value
    case CellKind::Number:
        // Styles are loaded on demand, and whether a number is a date depends on its style alone,
        // so they have to be present before the question is asked.
        wb.ensureStyles();
        if (wb.styles.isDateStyle(style)) {
            view.type = CellType::DateTime;
            // Visitors get serials of the 1900 date system whatever the workbook uses: serial 0 of
            // the 1904 system becomes 1462, which is 1 January 1904 in both readings.
            view.number = wb.date1904 ? number + k1904Offset : number;
            view.format = dateFormat(style);
        } else {
            view.type = CellType::Number;
            view.number = number;
        }
        break;
    case CellKind::String:
        view.type = CellType::Text;
        if (!shared)
            view.text = text;
        else if (index < wb.stringCount())
            view.text = wb.stringAt(index);
        break;
    case CellKind::Boolean:
        view.type = CellType::Boolean;
        view.number = number != 0 ? 1 : 0;
        break;
    case CellKind::Error:
        view.type = CellType::ErrorCode;
        code = errorCode(index);
        view.text = code;
        break;
    }
    (*visit)(view);
}

QByteArray prefixOfName(QByteArrayView qualified)
{
    const qsizetype colon = qualified.indexOf(':');
    return colon < 0 ? QByteArray() : qualified.first(colon + 1).toByteArray();
}

// The data may start between two rows, but it must not end inside one: a cell's tags have to be
// complete in the piece for the fast path and the formula slice. A false result means only that
// the data ran out; the caller decides whether more follows or the part is broken.
bool RowReader::read(QByteArrayView data)
{
    XmlScanner scanner(data, sheet.partName);
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            return false;
        if (t.kind == XmlToken::EndTag) {
            const QByteArrayView local = t.localName();
            if (is(local, "sheetData"))
                return true;
            // Clearing the pointer makes a cell that follows outside any row start a row of its
            // own instead of joining the one just closed.
            if (is(local, "row"))
                row = nullptr;
            continue;
        }
        if (!t.isStart())
            continue;
        const QByteArrayView local = t.localName();
        if (is(local, "row")) {
            const auto r = attribute(t.attributes, "r");
            // A row without r follows its predecessor: after row 7 it becomes row 8. An explicit
            // number may leave gaps but must be greater than the previous one, so a duplicate or a
            // step back fails.
            int n = rowNumber + 1;
            if (r) {
                bool ok = false;
                n = QByteArray(r->data(), r->size()).toInt(&ok);
                if (!ok || n <= rowNumber || n > kOoxmlRowLimit)
                    scanner.fail("bad row number");
            }
            if (n > kOoxmlRowLimit)
                scanner.fail("bad row number");
            rowNumber = n;
            column = 0;
            if (visit) {
                // An empty row has no end tag that would reset the pointer, so it is set to null
                // at once; the storing branch does the same below.
                row = t.kind == XmlToken::EmptyTag ? nullptr : &visitedRow;
                continue;
            }
            const size_t previous = row ? row->cells.size() : lastRowSize;
            row = &sheet.rows[n];
            row->cells.reserve(previous);
            // The remaining attributes, such as a height, are kept as text for writing back. r is
            // removed because writeRowStart produces it from the row's number, and spans is not
            // kept.
            if (!onlyReferenceAndSpans(t.attributes)) {
                QByteArray tag = "<row" + t.attributes.toByteArray() + ">";
                tag = removeAttribute(removeAttribute(tag, "r"), "spans");
                // The attributes were wrapped in a tag because removeAttribute works on one; this
                // takes off the 4 bytes "<row" and the final ">". For `<row ht="20">` of 13 bytes,
                // mid(4, 8) leaves ` ht="20"`.
                row->attributes = tag.mid(4, tag.size() - 5).trimmed();
                // The row's s attribute counts as its style only when customFormat is set;
                // otherwise row->style keeps its default.
                if (attribute(t.attributes, "customFormat").value_or("0") == "1"
                    || attribute(t.attributes, "customFormat").value_or("") == "true")
                    row->style = attribute(t.attributes, "s").value_or("0").toUInt();
                if (!row->attributes.isEmpty())
                    row->attributes.prepend(' ');
            }
            column = 0;
            if (t.kind == XmlToken::EmptyTag)
                row = nullptr;
            continue;
        }
        if (!is(local, "c")) {
            scanner.skipElement(t);
            continue;
        }
        // A cell outside a row opens the next row number. Cells following it share that row until
        // a row tag comes, since the pointer then stays set.
        if (!row) {
            if (rowNumber >= kOoxmlRowLimit)
                scanner.fail("cell outside a row");
            ++rowNumber;
            row = visit ? &visitedRow : &sheet.rows[rowNumber];
            column = 0;
        }
        Cell cell;
        // One pass over the attributes: r, s and t are all a cell has.
        std::optional<QByteArrayView> refAttr, styleAttr, type;
        {
            const QByteArrayView a = t.attributes;
            qsizetype p = 0;
            while (p < a.size()) {
                while (
                    p < a.size() && (a[p] == ' ' || a[p] == '\t' || a[p] == '\n' || a[p] == '\r'))
                    ++p;
                const qsizetype nameStart = p;
                while (p < a.size() && a[p] != '=' && a[p] != ' ')
                    ++p;
                const QByteArrayView name = a.sliced(nameStart, p - nameStart);
                while (p < a.size() && a[p] != '"' && a[p] != '\'')
                    ++p;
                // No further quote means that no attribute is left, for instance after trailing
                // blanks. A quote that is opened but not closed is an error instead.
                if (p >= a.size())
                    break;
                const char quote = a[p++];
                const qsizetype valueStart = p;
                while (p < a.size() && a[p] != quote)
                    ++p;
                if (p >= a.size())
                    scanner.fail("bad attribute");
                const QByteArrayView value = a.sliced(valueStart, p - valueStart);
                ++p;
                if (is(name, "r"))
                    refAttr = value;
                else if (is(name, "s"))
                    styleAttr = value;
                else if (is(name, "t"))
                    type = value;
            }
        }
        if (const auto &r = refAttr) {
            int cellRow = 0, cellColumn = 0;
            // The reference must name the current row and lie to the right of the previous cell.
            // This keeps row->cells sorted and free of duplicates, which StreamingSink::writeRow
            // needs for merging and headForWriting for taking the last cell as the widest.
            if (!parseAddress(*r, cellRow, cellColumn) || cellRow != rowNumber
                || cellColumn <= column)
                scanner.fail("bad cell reference");
            column = cellColumn;
        } else {
            // Without a reference the cell takes the column after the previous one, so the limit
            // is checked before counting up.
            if (column >= kMaxColumns)
                scanner.fail("too many cells");
            ++column;
        }
        cell.column = uint16_t(column);
        if (styleAttr) {
            uint32_t style = 0;
            for (const char ch : *styleAttr) {
                // The size check comes before the multiplication: at most 100000000 * 10 + 9 =
                // 1000000009 is reached, which fits in 32 bits.
                if (ch < '0' || ch > '9' || style > 100000000)
                    scanner.fail("bad style index");
                style = style * 10 + uint32_t(ch - '0');
            }
            cell.style = style;
        }
        // A cell without t holds a number, which is type "n".
        const QByteArrayView typeName = type ? *type : QByteArrayView("n");
        QByteArrayView valueText;
        // Stays null while valueText can be used as it is in the data; it is set for entities,
        // CDATA and inline text. Later steps test isNull() to tell which of the two holds the
        // value, so plain numbers need no conversion to a QString.
        QString valueString;
        bool haveValue = false;
        bool haveInline = false;
        QByteArray formulaElement;
        // Fast path for the common <c …><v>text</v></c>.
        bool done = false;
        if (t.kind == XmlToken::StartTag) {
            const qsizetype at = scanner.position();
            // Applies only when <v> without attributes follows the cell's start tag directly and
            // </v></c> follows its text without a gap. Cells with a formula, inline text or extra
            // blanks fail one of the two comparisons and take the general loop below, with the
            // scanner still in place.
            if (startsWithAt(data, at, vOpen)) {
                const qsizetype textStart = at + vOpen.size();
                const qsizetype lt = data.indexOf('<', textStart);
                if (lt > 0 && startsWithAt(data, lt, vcClose)) {
                    valueText = data.sliced(textStart, lt - textStart);
                    if (valueText.contains('&'))
                        valueString = unescape(valueText);
                    haveValue = true;
                    // Moves the scanner behind </c>, so the outer loop continues with the next
                    // cell and does not see this one's end tag.
                    scanner.seek(lt + vcClose.size());
                    done = true;
                }
            }
        }
        if (t.kind == XmlToken::StartTag && !done) {
            for (;;) {
                const XmlToken child = scanner.next();
                // Each child is consumed up to its own end tag below, so an end tag that appears
                // here belongs to the cell.
                if (child.kind == XmlToken::EndTag)
                    break; // </c>
                if (child.kind == XmlToken::EndOfInput)
                    scanner.fail("cell not closed");
                if (!child.isStart())
                    continue;
                const QByteArrayView childName = child.localName();
                if (childName == "v") {
                    if (child.kind == XmlToken::StartTag) {
                        const XmlToken text = scanner.next();
                        // For <v></v> the next token is the end tag itself: the value counts as
                        // present but its text stays empty, as it does for <v/>.
                        if (text.kind == XmlToken::Text || text.kind == XmlToken::CData) {
                            valueText = text.text;
                            if (text.kind == XmlToken::CData || text.text.contains('&'))
                                valueString = text.kind == XmlToken::CData ? fromCData(text.text)
                                                                           : unescape(text.text);
                            const XmlToken close = scanner.next();
                            if (close.kind != XmlToken::EndTag)
                                scanner.fail("bad value");
                        } else if (text.kind != XmlToken::EndTag) {
                            scanner.fail("bad value");
                        }
                    }
                    haveValue = true;
                } else if (childName == "f") {
                    const qsizetype end = scanner.skipElement(child);
                    // The formula is kept as its raw element, tags and attributes included, so
                    // shared and array formulas are written back as they were read.
                    formulaElement = data.sliced(child.begin, end - child.begin).toByteArray();
                } else if (childName == "is") {
                    valueString = collectText(scanner, child);
                    haveInline = true;
                } else {
                    scanner.skipElement(child);
                }
            }
        }
        // Gives the value as a string with entities decoded first and spreadsheet escapes second.
        // valueString has had its entities decoded already, so unescape is applied to valueText
        // alone; a second pass would change text that contains "&amp;lt;".
        const auto textOf = [&]() {
            return valueString.isNull() ? decodeSpreadsheetEscapes(unescape(valueText))
                                        : decodeSpreadsheetEscapes(valueString);
        };
        CellKind kind = CellKind::Blank;
        double number = 0;
        uint32_t index = 0;
        QString text;
        // An <is> child decides even when t says something else. Its text comes from collectText
        // fully decoded and is taken over without textOf.
        if (is(typeName, "inlineStr") || haveInline) {
            kind = CellKind::String;
            text = valueString;
        } else if (!haveValue
            || (valueString.isNull() && !is(typeName, "str") && valueText.trimmed().isEmpty())) {
            // No value, or an empty one (<v/>) as some producers write: an empty
            // cell, as other readers take it.
            kind = CellKind::Blank;
        } else if (is(typeName, "s")) {
            // Plain digits, as written; anything else goes through the general number reading.
            uint64_t digits = 0;
            // Up to 10 digits fit easily in 64 bits and are exact as a double. "42" is read by the
            // loop; " 42" stops at the blank and is read again by parseDouble, so the digits
            // gathered so far are not used.
            bool plain = !valueText.isEmpty() && valueText.size() <= 10 && valueString.isNull();
            for (const char ch : valueText) {
                if (!plain)
                    break;
                plain = ch >= '0' && ch <= '9';
                digits = digits * 10 + uint64_t(ch - '0');
            }
            double v = double(digits);
            bool ok = plain;
            if (!plain)
                v = parseDouble(valueText, &ok);
            // The index must be a whole number inside the pool. The range is checked as a double,
            // before the conversion to 32 bits, where a value outside it would not be defined.
            if (!ok || v < 0 || v >= poolSize || v != std::floor(v))
                scanner.fail("bad shared string index");
            kind = CellKind::String;
            index = uint32_t(v);
        } else if (is(typeName, "str")) {
            // An empty string result stays text here: the blank test above leaves type "str" out.
            kind = CellKind::String;
            text = textOf();
        } else if (is(typeName, "b")) {
            kind = CellKind::Boolean;
            bool ok = false;
            // A nonzero number is true; text that cannot be read parses as 0 and so becomes false.
            number = parseDouble(valueText, &ok) != 0 ? 1 : 0;
        } else if (is(typeName, "e")) {
            kind = CellKind::Error;
            // Errors are stored as an index; errorCode turns it back into text for visitors,
            // cached results and writing.
            index = errorIndex(textOf().trimmed());
        } else if (is(typeName, "d")) {
            // An ISO date becomes a serial number, so such a cell is stored like other dates, as a
            // number whose style makes it one. A date that cannot be read leaves the cell blank.
            const QDateTime dt = QDateTime::fromString(textOf().trimmed(), Qt::ISODateWithMs);
            if (dt.isValid()) {
                kind = CellKind::Number;
                number = CellValue::serialFromDateTime(dt);
            }
        } else {
            bool ok = false;
            number = parseDouble(valueText, &ok);
            // Also reached for unknown types: the text counts as a number if it reads as one, and
            // as blank otherwise.
            kind = ok ? CellKind::Number : CellKind::Blank;
        }
        // Visiting ends here, before anything is added to the formulas, the pool or the row.
        if (visit) {
            deliver(cell.style, kind, number, index, text, !formulaElement.isEmpty(),
                is(typeName, "s"));
            continue;
        }
        // A formula cell stores only a position in sheet.formulas. The value read above becomes
        // the cached result there, with strings and errors resolved to text.
        if (!formulaElement.isEmpty()) {
            Formula f;
            f.element = formulaElement;
            f.cachedKind = kind;
            f.cachedNumber = number;
            if (kind == CellKind::String)
                f.cachedText = type && is(typeName, "s") ? wb.stringAt(index).toString() : text;
            else if (kind == CellKind::Error)
                f.cachedText = errorCode(index);
            cell.kind = CellKind::Formula;
            cell.index = uint32_t(sheet.formulas.size());
            sheet.formulas.push_back(std::move(f));
        } else {
            cell.kind = kind;
            if (kind == CellKind::Number || kind == CellKind::Boolean)
                cell.number = number;
            else if (kind == CellKind::String && (typeName != "s"))
                cell.index = wb.addReadString(text);
            else
                cell.index = index;
        }
        row->cells.push_back(cell);
    }
}

} // namespace

namespace {

// Where the start tag of <sheetData> begins in the first bytes of a sheet part
// ([begin, end) of the tag, and whether it is empty), once they hold it.
struct SheetDataTag
{
    // A negative begin tells the caller that the tag was not found or is not complete yet.
    qsizetype begin = -1;
    qsizetype end = -1;
    bool empty = false;
    QByteArray prefix;
};

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
        || c == '-' || c == '.';
}

// Searches raw bytes because the head may end anywhere, even inside a tag. In `<a><x:sheetData>`
// the name is found at 6, stepping back over "x:" gives 4, and the '<' at 3 becomes begin; end is
// 16 and the prefix "x:".
SheetDataTag findSheetDataTag(QByteArrayView head)
{
    SheetDataTag tag;
    for (qsizetype at = head.indexOf("sheetData"); at >= 0;
         at = head.indexOf("sheetData", at + 1)) {
        // 9 is the length of "sheetData". The byte behind it has to be there as well, to tell the
        // tag from a longer name that starts the same way.
        const qsizetype after = at + 9;
        if (after >= head.size())
            return tag; // the tag is cut: wait for more
        const char next = head[after];
        if (next != '>' && next != '/' && next != ' ' && next != '\t' && next != '\n'
            && next != '\r')
            continue;
        qsizetype begin = at;
        if (begin > 0 && head[begin - 1] == ':') {
            --begin;
            while (begin > 0 && isNameCharacter(head[begin - 1]))
                --begin;
        }
        // The '<' directly in front of the name rules out end tags, where a '/' stands there, and
        // the word inside text or attribute values.
        if (begin == 0 || head[begin - 1] != '<')
            continue;
        const qsizetype close = head.indexOf('>', after);
        // The name is there but the '>' is not: the result still says "not found", and the search
        // is repeated once more bytes have come.
        if (close < 0)
            return tag;
        tag.begin = begin - 1;
        tag.end = close + 1;
        tag.empty = head[close - 1] == '/';
        tag.prefix = head.sliced(begin, at - begin).toByteArray();
        return tag;
    }
    return tag;
}

// The namespace prefix of the root element ("" or "x:").
QByteArray rootPrefix(QByteArrayView head)
{
    for (qsizetype at = head.indexOf('<'); at >= 0; at = head.indexOf('<', at + 1)) {
        // Skips the XML declaration, comments and a doctype, so the first element's name decides.
        if (at + 1 < head.size() && (head[at + 1] == '?' || head[at + 1] == '!'))
            continue;
        qsizetype end = at + 1;
        while (end < head.size() && (isNameCharacter(head[end]) || head[end] == ':'))
            ++end;
        return prefixOfName(head.sliced(at + 1, end - at - 1));
    }
    return {};
}

} // namespace

namespace {

// What streamSheetPart found in a sheet part.
enum class PartRead { NoPart, NoSheetData, Read };

// Inflates the sheet's part piece by piece and hands the children of its
// sheetData to a RowReader (storing the cells, or visiting them), so the part
// is never held whole. `head` gets the bytes before sheetData (with
// NoSheetData: the whole part), `tail` those after it (when not null).
PartRead streamSheetPart(WorkbookData &wb, Sheet &sheet, const RowReader::Visitor *visit,
    QByteArray &head, QByteArray *tail)
{
    // Without an archive, or without the part in it, the index stays negative and neither head nor
    // tail is touched.
    const int index = wb.zip ? wb.zip->find(sheet.partName) : -1;
    if (index < 0)
        return PartRead::NoPart;
    // The phases run in this order and never go back. Head collects bytes until the sheetData tag
    // is complete, Rows parses, and Tail passes on what follows.
    enum class Phase { Head, Rows, Tail } phase = Phase::Head;
    QByteArray pending;
    std::optional<RowReader> reader;
    QByteArray closeRow;
    QByteArray closeData;
    const auto consume = [&](QByteArrayView piece) {
        if (phase == Phase::Tail) {
            if (tail)
                *tail += piece;
            return;
        }
        pending += piece;
        if (phase == Phase::Head) {
            const SheetDataTag tag = findSheetDataTag(pending);
            if (tag.begin < 0)
                return;
            // The cut is made as soon as the tag is complete, so after it pending holds bytes of
            // the current piece only.
            head = pending.left(tag.begin);
            if (tag.empty) {
                if (tail)
                    *tail = pending.mid(tag.end);
                pending.clear();
                phase = Phase::Tail;
                return;
            }
            pending.remove(0, tag.end);
            // Built only now because the prefix is known from the tag. This one reader serves the
            // remaining pieces and carries the row number between them.
            reader.emplace(wb, sheet, tag.prefix, visit);
            closeRow = "</" + tag.prefix + "row>";
            closeData = "</" + tag.prefix + "sheetData>";
            phase = Phase::Rows;
        }
        // Parse up to the last complete row; the rest waits for the next piece. What came
        // before this piece was searched already (but for a tag cut at its end).
        const qsizetype close = pending.indexOf(
            closeData, std::max<qsizetype>(0, pending.size() - piece.size() - closeData.size()));
        if (close >= 0) {
            const qsizetype end = close + closeData.size();
            if (!reader->read(QByteArrayView(pending).first(end)))
                throw FormatError(u"文件已损坏，无法作为工作簿读取"_s,
                    sheet.partName + u": sheetData not closed"_s);
            if (tail)
                *tail = pending.mid(end);
            pending = QByteArray();
            phase = Phase::Tail;
            return;
        }
        // The cut after a complete row keeps the rule of RowReader::read that a piece does not end
        // inside a row. Without a complete row the bytes simply gather, so memory use depends on
        // the longest row and not on the part.
        const qsizetype lastRow = pending.lastIndexOf(closeRow);
        if (lastRow < 0)
            return;
        const qsizetype cut = lastRow + closeRow.size();
        reader->read(QByteArrayView(pending).first(cut));
        // The bytes go only after read() has returned, since its tokens refer to them directly.
        pending.remove(0, cut);
    };
    // A large part inflates on the second core while this one parses.
    wb.zip->readPieces(wb.zip->entries()[index], consume);
    // The input ended between the start and the end tag of sheetData. Rows parsed so far have been
    // stored or visited by then, so the failure has to be reported.
    if (phase == Phase::Rows)
        throw FormatError(
            u"文件已损坏，无法作为工作簿读取"_s, sheet.partName + u": sheetData not closed"_s);
    if (phase == Phase::Head) {
        head = std::move(pending);
        return PartRead::NoSheetData;
    }
    return PartRead::Read;
}

} // namespace

// Loads a sheet's cells into sheet.rows straight from the archive, without filling rawSheetData,
// and sets head, tail and prefix as splitSheet would. Returns false, with the sheet unchanged,
// when the archive does not hold the part.
bool streamSheet(WorkbookData &wb, Sheet &sheet)
{
    QByteArray head;
    switch (streamSheetPart(wb, sheet, nullptr, head, &sheet.tail)) {
    case PartRead::NoPart:
        return false;
    case PartRead::NoSheetData:
        // Here head is the whole part. splitSheet finds the place where sheetData would go, or
        // throws if this is no worksheet.
        splitSheet(sheet, std::move(head)); // a small part
        break;
    case PartRead::Read:
        // The prefix comes from the root element, as in splitSheet, and is the one used for the
        // tags generated on saving.
        sheet.prefix = rootPrefix(head);
        sheet.head = std::move(head);
        break;
    }
    sheet.split = true;
    return true;
}

// Hands the cells to `visit` in document order and stores none of them. A sheet that is already
// split is read from rawSheetData, any other directly from the archive, where head is only a
// placeholder for bytes not needed here.
bool visitSheetCells(
    WorkbookData &wb, Sheet &sheet, const std::function<void(const CellView &)> &visit)
{
    if (sheet.split) {
        if (sheet.rawSheetData.isEmpty())
            return true; // no sheetData
        XmlScanner scanner(sheet.rawSheetData, sheet.partName);
        const XmlToken t = scanner.next();
        if (!t.isStart() || t.localName() != "sheetData")
            return false;
        if (t.kind == XmlToken::EmptyTag)
            return true;
        RowReader reader(wb, sheet, prefixOfName(t.name), &visit);
        // The reader starts behind the start tag, because it expects the children of sheetData and
        // the closing tag.
        if (!reader.read(QByteArrayView(sheet.rawSheetData).sliced(t.end)))
            scanner.fail("sheetData not closed");
        return true;
    }
    QByteArray head;
    return streamSheetPart(wb, sheet, &visit, head, nullptr) == PartRead::Read;
}

// Takes one sheetData element, start tag included, and stores its cells in the sheet. Empty input
// means a sheet without rows and is accepted; anything else in front of the element fails.
void parseSheetData(WorkbookData &wb, Sheet &sheet, QByteArrayView data)
{
    XmlScanner scanner(data, sheet.partName);
    const XmlToken t = scanner.next();
    if (!t.isStart() || t.localName() != "sheetData") {
        if (t.kind == XmlToken::EndOfInput)
            return;
        scanner.fail("sheetData expected");
    }
    if (t.kind == XmlToken::EmptyTag)
        return;
    RowReader reader(wb, sheet, prefixOfName(t.name));
    if (!reader.read(data.sliced(t.end)))
        scanner.fail("sheetData not closed");
}

namespace {

// Output buffer for generated sheet data: plain byte copies, flushed to the
// zip stream in chunks of about 1 MiB.
class SheetOutput
{
public:
    explicit SheetOutput(ZipWriter &writer)
        : m_writer(writer)
    {
        // The 4096 bytes beyond the chunk size take the rest of a row that crosses the mark, so
        // the flush usually happens between rows in flushIfFull and not inside reserve.
        m_buffer.resize(kChunk + 4096);
    }
    void put(const char *data, qsizetype n)
    {
        reserve(n);
        std::memcpy(m_buffer.data() + m_used, data, size_t(n));
        m_used += n;
    }
    void put(const QByteArray &bytes) { put(bytes.constData(), bytes.size()); }
    template <size_t N> void literal(const char (&text)[N]) { put(text, qsizetype(N - 1)); }
    void character(char c)
    {
        reserve(1);
        m_buffer.data()[m_used++] = c;
    }
    void integer(long long value)
    {
        // 24 bytes hold any 64 bit integer; the longest takes 20 characters with its sign.
        reserve(24);
        char *at = m_buffer.data() + m_used;
        m_used += std::to_chars(at, at + 24, value).ptr - at;
    }
    void number(double value)
    {
        reserve(32);
        m_used = writeNumber(m_buffer.data() + m_used, value) - m_buffer.data();
    }
    // The same, written at `at` where 32 bytes are reserved; returns the end.
    static char *writeNumber(char *at, double value)
    {
        // Infinity and NaN have no form in a cell's number, so 0 is written.
        if (!std::isfinite(value)) {
            *at = '0';
            return at + 1;
        }
        // Most numbers of a report are integers or have a few decimals: written from an integer,
        // they cost a fraction of the general shortest form. n / 10^k == value in double
        // arithmetic (one correctly rounded division) means the text "n with k decimals" reads
        // back as exactly `value`.
        constexpr double kExactLimit = 9007199254740992.0; // 2^53
        // Below 2^53 the conversion to an integer is exact, so 5.0 is written as "5". Negative
        // zero is left to the general form, because an integer would lose its sign.
        if (std::abs(value) < kExactLimit && value == std::trunc(value)
            && (value != 0 || !std::signbit(value)))
            return std::to_chars(at, at + 32, static_cast<long long>(value)).ptr; // an integer
        // Tries one to four decimals: 0.25 gives 2.5, which is not whole, then 25, and since 25 /
        // 100 == 0.25 the text is "0.25". Values that need more decimals end in the general form.
        double scale = 10;
        for (int decimals = 1; decimals <= 4; ++decimals, scale *= 10) {
            const double scaled = value * scale;
            if (!(std::abs(scaled) < kExactLimit) || scaled != std::trunc(scaled))
                continue;
            const long long n = static_cast<long long>(scaled);
            // The multiplication may round to a whole number that does not stand for the value;
            // dividing back exposes this, and such a candidate is passed over.
            if (static_cast<double>(n) / scale != value)
                continue;
            if (n == 0 && std::signbit(value))
                break; // -0: the general form keeps the sign
            return at + writeFixed(at, n, decimals);
        }
        return std::to_chars(at, at + 32, value).ptr;
    }
    // Raw writing: room for `n` bytes at the returned place, then commit() with the end.
    char *raw(qsizetype n)
    {
        reserve(n);
        return m_buffer.data() + m_used;
    }
    void commit(const char *end) { m_used = end - m_buffer.constData(); }
    static char *copy(char *at, const QByteArray &bytes)
    {
        std::memcpy(at, bytes.constData(), size_t(bytes.size()));
        return at + bytes.size();
    }
    template <size_t N> static char *copy(char *at, const char (&text)[N])
    {
        std::memcpy(at, text, N - 1);
        return at + (N - 1);
    }
    // Column letters of a cell reference ("A" … "XFD"); 3 bytes of room.
    static char *columnLetters(char *at, int column)
    {
        // Each letter is computed from the column alone: 28 gives A from (1 / 26) % 26 = 0 and B
        // from 27 % 26 = 1, so "AB"; 703 gives 0 in all three places, so "AAA". The limits 26 and
        // 702 are the last columns with one and two letters.
        if (column > 702)
            *at++ = char('A' + (column - 703) / 676);
        if (column > 26)
            *at++ = char('A' + ((column - 27) / 26) % 26);
        *at++ = char('A' + (column - 1) % 26);
        return at;
    }
    // The row number of a cell reference: cells of one row repeat it, so its digits are kept.
    char *rowNumber(char *at, int row)
    {
        // m_row starts at -1, which no written row has, so the first call always fills the digits.
        if (row != m_row) {
            m_row = row;
            m_rowLength
                = int(std::to_chars(m_rowText, m_rowText + sizeof m_rowText, row).ptr - m_rowText);
        }
        std::memcpy(at, m_rowText, size_t(m_rowLength));
        return at + m_rowLength;
    }
    void flushIfFull()
    {
        if (m_used >= kChunk)
            flush();
    }
    // Hands the buffer to the writer and continues in memory it gives back.
    void flush()
    {
        if (m_used == 0)
            return;
        // The old size is restored after the exchange, because the buffer was shortened to its
        // used bytes for the writer and the one given back may have any size.
        const qsizetype size = m_buffer.size();
        m_buffer.resize(m_used);
        m_writer.write(std::move(m_buffer));
        m_buffer = m_writer.takeBuffer();
        m_buffer.resize(size);
        m_used = 0;
    }

private:
    // "-123.45" from n = -12345, decimals = 2; returns the length.
    static qsizetype writeFixed(char *at, long long n, int decimals)
    {
        char digits[24];
        const bool negative = n < 0;
        // The magnitude is formed in unsigned arithmetic, where negation cannot overflow.
        unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(n)
                                        : static_cast<unsigned long long>(n);
        int count = 0;
        // Digits come out lowest first, and the loop goes on until one digit stands before the
        // point: n = 5 with 2 decimals collects 5, 0, 0 and is written as "0.05".
        do {
            digits[count++] = char('0' + u % 10);
            u /= 10;
        } while (u != 0 || count <= decimals);
        char *p = at;
        if (negative)
            *p++ = '-';
        for (int i = count - 1; i >= 0; --i) {
            *p++ = digits[i];
            if (i == decimals && decimals > 0)
                *p++ = '.';
        }
        return p - at;
    }
    static constexpr qsizetype kChunk = 1 << 20;
    void reserve(qsizetype n)
    {
        if (m_used + n <= m_buffer.size())
            return;
        // Flushing comes first, so a request that is still too large can grow an empty buffer
        // without copying old content.
        flush();
        if (n > m_buffer.size())
            m_buffer.resize(n);
    }
    ZipWriter &m_writer;
    QByteArray m_buffer;
    qsizetype m_used = 0;
    int m_row = -1;
    char m_rowText[12] = {};
    int m_rowLength = 0;
};

} // namespace

// A quick test on raw bytes, without tokenizing, that stops at the first hit. The byte before and
// the byte after the letter are both checked, so names like <foo> or <xf> do not count.
bool containsFormulas(QByteArrayView sheetData)
{
    qsizetype at = 0;
    while ((at = sheetData.indexOf("f", at)) >= 0) {
        // "<f>", "<f ", "<x:f>", "<x:f " are formula elements.
        if (at > 0 && (sheetData[at - 1] == '<' || sheetData[at - 1] == ':')
            && at + 1 < sheetData.size()
            && (sheetData[at + 1] == '>' || sheetData[at + 1] == ' ' || sheetData[at + 1] == '/'))
            return true;
        ++at;
    }
    return false;
}

QByteArray renameInFormulaElement(
    const QByteArray &element, const QString &partName, const SheetRenames &renames)
{
    if (renames.isEmpty())
        return element;
    XmlScanner scanner(element, partName);
    const XmlToken open = scanner.next();
    // An empty <f/>, as a cell in a shared formula may have, contains no text to rename.
    if (open.kind != XmlToken::StartTag)
        return element;
    QString text;
    qsizetype closeAt = -1;
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::Text)
            text += unescape(t.text);
        else if (t.kind == XmlToken::CData)
            text += fromCData(t.text);
        else if (t.kind == XmlToken::EndTag) {
            closeAt = t.begin;
            break;
        } else if (t.kind == XmlToken::EndOfInput) {
            return element;
        }
    }
    QString renamed = text;
    for (const auto &[from, to] : renames)
        renamed = renameSheetInFormula(renamed, from, to);
    // Unchanged formulas are returned byte for byte, so their original escaping or CDATA form is
    // kept. Otherwise the content between the two tags is replaced by newly escaped text, while
    // the start tag and its attributes stay.
    if (renamed == text)
        return element;
    QByteArray out = element.left(open.end);
    appendEscapedText(out, renamed);
    out += element.mid(closeAt);
    return out;
}

// Rewrites only cells that contain a formula and copies all other bytes as they are. dropValues
// removes their cached results, and a non-empty `renames` updates the sheet names in them.
QByteArray rewriteFormulaCells(
    QByteArrayView data, const QString &partName, bool dropValues, const SheetRenames &renames)
{
    QByteArray out;
    out.reserve(data.size());
    XmlScanner scanner(data, partName);
    // Everything in front of this offset is already in `out`. A cell without a formula does not
    // move it, so whole stretches of such cells are copied at once.
    qsizetype copied = 0;
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            break;
        if (t.kind != XmlToken::StartTag || t.localName() != "c")
            continue;
        const qsizetype end = scanner.skipElement(t);
        const QByteArrayView cell = data.sliced(t.begin, end - t.begin);
        // Children of the cell; drop <v> when there is an <f>.
        XmlScanner inner(cell, partName);
        inner.next();
        bool hasFormula = false;
        // Ranges of the <v> elements, relative to the cell. They are collected first, because
        // whether they go depends on a formula being present.
        QList<std::pair<qsizetype, qsizetype>> values;
        for (;;) {
            const XmlToken c = inner.next();
            if (c.kind == XmlToken::EndOfInput || c.kind == XmlToken::EndTag)
                break;
            if (!c.isStart())
                continue;
            const qsizetype childEnd = inner.skipElement(c);
            if (c.localName() == "f")
                hasFormula = true;
            else if (c.localName() == "v")
                values.append({ c.begin, childEnd });
        }
        if (!hasFormula)
            continue;
        out.append(data.sliced(copied, t.begin - copied));
        QByteArray rewritten;
        if (dropValues) {
            // t describes the type of the cached value and goes with it. Offsets below refer to
            // the original cell, so `from` starts at the old tag's length and not at that of the
            // shortened one.
            rewritten = removeAttribute(cell.first(t.end - t.begin), "t");
            qsizetype from = t.end - t.begin;
            for (const auto &[b, e] : values) {
                rewritten.append(cell.sliced(from, b - from));
                from = e;
            }
            rewritten.append(cell.sliced(from));
        } else {
            rewritten = cell.toByteArray();
        }
        if (!renames.isEmpty()) {
            // The text may have changed above, so the formula's position is found again in the
            // rewritten cell.
            XmlScanner again(rewritten, partName);
            again.next();
            for (;;) {
                const XmlToken c = again.next();
                if (c.kind == XmlToken::EndOfInput || c.kind == XmlToken::EndTag)
                    break;
                if (!c.isStart())
                    continue;
                const qsizetype childEnd = again.skipElement(c);
                if (c.localName() == "f") {
                    const QByteArray f = rewritten.mid(c.begin, childEnd - c.begin);
                    // The replacement changes the array the scanner is reading, so the loop has to
                    // end right after it.
                    rewritten.replace(
                        c.begin, childEnd - c.begin, renameInFormulaElement(f, partName, renames));
                    break;
                }
            }
        }
        out.append(rewritten);
        copied = end;
    }
    out.append(data.sliced(copied));
    return out;
}

namespace {

// The tags of generated sheet data, in the sheet's own namespace prefix.
struct SheetTags
{
    // Builds the tags once per sheet, so that writing a cell is only copying bytes. inlineOpen
    // leaves its <t tag open, so that writeText can still add xml:space.
    explicit SheetTags(const QByteArray &p)
        : rowOpen("<" + p + "row r=\"")
        , rowClose("</" + p + "row>")
        , cOpen("<" + p + "c r=\"")
        , cClose("</" + p + "c>")
        , vOpen("<" + p + "v>")
        , vClose("</" + p + "v>")
        , inlineOpen(" t=\"inlineStr\"><" + p + "is><" + p + "t")
        , inlineClose("</" + p + "t></" + p + "is>")
    { }
    QByteArray rowOpen, rowClose, cOpen, cClose, vOpen, vClose, inlineOpen, inlineClose;
};

// Room for a cell's start: the open tag, the reference and a style attribute.
qsizetype cellStartRoom(const SheetTags &tags)
{
    // 3 column letters, up to 11 characters for the row, 6 for the closing quote, ` s="` and its
    // quote, and up to 11 for the style number. Adding to writeCellStart means raising this sum,
    // since that function writes without checks.
    return tags.cOpen.size() + 3 + 11 + 6 + 11;
}

// Leaves the start tag open, so the caller adds a type, '>' or "/>". The caller must have reserved
// cellStartRoom bytes at `at`; `out` serves only for its cached row digits and its buffer is not
// touched.
char *writeCellStart(
    char *at, SheetOutput &out, const SheetTags &tags, int number, const Cell &cell)
{
    at = SheetOutput::copy(at, tags.cOpen);
    at = SheetOutput::columnLetters(at, cell.column);
    at = out.rowNumber(at, number);
    *at++ = '"';
    if (cell.style != 0) {
        at = SheetOutput::copy(at, " s=\"");
        at = std::to_chars(at, at + 11, cell.style).ptr;
        *at++ = '"';
    }
    return at;
}

void writeCellStart(SheetOutput &out, const SheetTags &tags, int number, const Cell &cell)
{
    char *at = out.raw(cellStartRoom(tags));
    out.commit(writeCellStart(at, out, tags, number, cell));
}

void writeStoredCell(
    SheetOutput &out, const SheetTags &tags, const Sheet &sheet, int number, const Cell &cell)
{
    // The common kinds in one reservation.
    if (cell.kind == CellKind::Number || cell.kind == CellKind::String
        || cell.kind == CellKind::Blank) {
        // On top of the cell's start, 8 bytes cover ` t="s">` or the shorter endings, and 32 the
        // number or pool index.
        char *at = out.raw(cellStartRoom(tags) + 8 + tags.vOpen.size() + 32 + tags.vClose.size()
            + tags.cClose.size());
        at = writeCellStart(at, out, tags, number, cell);
        if (cell.kind == CellKind::Blank) {
            out.commit(SheetOutput::copy(at, "/>"));
            return;
        }
        if (cell.kind == CellKind::Number) {
            *at++ = '>';
            at = SheetOutput::copy(at, tags.vOpen);
            at = SheetOutput::writeNumber(at, cell.number);
        } else {
            at = SheetOutput::copy(at, " t=\"s\">");
            at = SheetOutput::copy(at, tags.vOpen);
            at = std::to_chars(at, at + 11, cell.index).ptr;
        }
        at = SheetOutput::copy(at, tags.vClose);
        out.commit(SheetOutput::copy(at, tags.cClose));
        return;
    }
    writeCellStart(out, tags, number, cell);
    switch (cell.kind) {
    case CellKind::Blank:
    case CellKind::Number:
    case CellKind::String:
        break; // written above
    case CellKind::Boolean:
        out.literal(" t=\"b\">");
        out.put(tags.vOpen);
        out.character(cell.number != 0 ? '1' : '0');
        out.put(tags.vClose);
        break;
    case CellKind::Error: {
        out.literal(" t=\"e\">");
        out.put(tags.vOpen);
        QByteArray code;
        appendEscapedText(code, errorCode(cell.index));
        out.put(code);
        out.put(tags.vClose);
        break;
    }
    case CellKind::Formula:
        // No cached value: the viewer recalculates on load.
        out.character('>');
        // Writes the stored element as it is; cell.index is its position in sheet.formulas.
        out.put(sheet.formulas[cell.index].element);
        break;
    }
    out.put(tags.cClose);
}

void writeRowStart(
    SheetOutput &out, const SheetTags &tags, int number, const QByteArray &attributes)
{
    out.put(tags.rowOpen);
    out.integer(number);
    out.character('"');
    out.put(attributes);
}

void writeStoredRow(
    SheetOutput &out, const SheetTags &tags, const Sheet &sheet, int number, const Row &row)
{
    // A row without cells and attributes carries no information and is left out. One with
    // attributes alone, such as a height, is written as an empty element.
    if (row.cells.empty() && row.attributes.isEmpty())
        return;
    writeRowStart(out, tags, number, row.attributes);
    if (row.cells.empty()) {
        out.literal("/>");
        return;
    }
    out.character('>');
    for (const Cell &cell : row.cells)
        writeStoredCell(out, tags, sheet, number, cell);
    out.put(tags.rowClose);
    out.flushIfFull();
}

// Rows streamed at save time, merged with the rows the sheet holds.
class StreamingSink final : public RowSink
{
public:
    StreamingSink(WorkbookData &wb, Sheet &sheet, SheetOutput &out, const SheetTags &tags)
        : m_wb(wb)
        , m_sheet(sheet)
        , m_out(out)
        , m_tags(tags)
        , m_stored(sheet.rows.begin())
    { }

    // Merges one streamed row with the stored row of the same number, if there is one. Stored
    // cells left and right of the values are kept, and those in their range are replaced but lend
    // their style. The checks come before any output for this row.
    void writeRow(int row, int column, const QVariantList &values) override
    {
        // m_lastRow starts at 0, so this also refuses row numbers below 1. Rows already written
        // cannot be changed, hence the strict order.
        if (row <= m_lastRow || row > kOoxmlRowLimit || column < 1)
            throw InvalidReference(u"数据行的顺序或位置不对，无法写入"_s,
                m_sheet.name + u" row %1 after %2"_s.arg(row).arg(m_lastRow));
        if (column + values.size() - 1 > kMaxColumns)
            throw InvalidReference(u"数据列数超过工作表的最大列数"_s, m_sheet.name);
        m_lastRow = row;
        ++m_count;
        // Null values count toward the width too, even where no cell is written for them.
        m_maxColumn = std::max(m_maxColumn, column + int(values.size()) - 1);
        writeStoredRowsBefore(row);
        // Stands for a stored row that does not exist, so the code below needs no null checks: it
        // has no attributes and no cells.
        static const Row noRow;
        const Row *stored
            = m_stored != m_sheet.rows.end() && m_stored->first == row ? &m_stored->second : &noRow;
        writeRowStart(m_out, m_tags, row, stored->attributes);
        m_out.character('>');
        const int last = column + int(values.size()) - 1;
        auto kept = stored->cells.begin();
        const auto keptEnd = stored->cells.end();
        for (; kept != keptEnd && kept->column < column; ++kept)
            writeStoredCell(m_out, m_tags, m_sheet, row, *kept);
        for (int k = 0; k < values.size(); ++k) {
            const int col = column + k;
            Cell cell;
            cell.column = uint16_t(col);
            bool existed = false;
            if (kept != keptEnd && kept->column == col) {
                cell.style = kept->style;
                existed = true;
                ++kept;
            } else {
                // A new cell gets the style a cell at this place would have by default, derived
                // from its row and sheet.
                cell.style = WorkbookData::defaultStyle(m_sheet, *stored, col);
            }
            writeValue(row, cell, values[k], existed);
        }
        for (; kept != keptEnd; ++kept)
            if (kept->column > last)
                writeStoredCell(m_out, m_tags, m_sheet, row, *kept);
        m_out.put(m_tags.rowClose);
        // Moves past the merged row; otherwise the next call or finish() would write it a second
        // time.
        if (stored != &noRow)
            ++m_stored;
        m_out.flushIfFull();
    }

    int rowCount() const override { return m_count; }
    int lastRow() const { return m_lastRow; }
    int maxColumn() const { return m_maxColumn; }

    // The stored rows below the last streamed one.
    void finish() { writeStoredRowsBefore(kOoxmlRowLimit + 1); }

private:
    // Writes the stored rows in front of `row` and advances past them, so each stored row is
    // written once. finish() passes a number beyond the row limit to take the rest.
    void writeStoredRowsBefore(int row)
    {
        for (; m_stored != m_sheet.rows.end() && m_stored->first < row; ++m_stored)
            writeStoredRow(m_out, m_tags, m_sheet, m_stored->first, m_stored->second);
    }

    void writeValue(int row, Cell &cell, const QVariant &v, bool existed)
    {
        if (v.isNull()) {
            // Null clears a stored cell but keeps its formatting as an empty element; where
            // nothing was stored, nothing is written.
            if (existed) {
                writeCellStart(m_out, m_tags, row, cell);
                m_out.literal("/>");
            }
            return;
        }
        // The frequent types are written directly, without going through a CellValue. Other types
        // are converted and then stored and written like an ordinary cell.
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
            writeCellStart(m_out, m_tags, row, cell);
            m_out.character('>');
            m_out.put(m_tags.vOpen);
            m_out.number(v.toDouble());
            m_out.put(m_tags.vClose);
            m_out.put(m_tags.cClose);
            return;
        case QMetaType::QString:
            // The type was just checked, so the string can be used in place without copying it out
            // of the variant.
            writeText(row, cell, *static_cast<const QString *>(v.constData()));
            return;
        default:
            break;
        }
        const CellValue value = CellValue::fromVariant(v);
        if (value.type() == CellType::Text) {
            writeText(row, cell, value.toString());
            return;
        }
        // Numbers, dates, booleans, errors: as a stored cell would be written.
        m_wb.storeValue(m_sheet, cell, value);
        if (cell.kind == CellKind::Blank && !existed)
            return;
        writeStoredCell(m_out, m_tags, m_sheet, row, cell);
    }

    void writeText(int row, const Cell &cell, const QString &text)
    {
        // The length is counted in UTF-16 units, before escaping.
        if (text.size() > kMaxText)
            throw InvalidReference(u"单元格文本超过32767个字符，无法写入"_s, m_sheet.name);
        writeCellStart(m_out, m_tags, row, cell);
        // Streamed text is written inline, so it needs no entry in the shared string pool.
        m_out.put(m_tags.inlineOpen);
        // XML readers may drop blanks at the edges of the text unless the element asks for them to
        // be preserved.
        if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
            m_out.literal(" xml:space=\"preserve\"");
        m_out.character('>');
        m_scratch.clear();
        appendEscapedText(m_scratch, text);
        m_out.put(m_scratch);
        m_out.put(m_tags.inlineClose);
        m_out.put(m_tags.cClose);
    }

    static constexpr qsizetype kMaxText = 32767;
    WorkbookData &m_wb;
    Sheet &m_sheet;
    SheetOutput &m_out;
    const SheetTags &m_tags;
    std::map<int, Row>::const_iterator m_stored;
    int m_lastRow = 0;
    int m_count = 0;
    int m_maxColumn = 0;
    QByteArray m_scratch;
};

// The head of a sheet with a truthful <dimension>, taking in the extent of streamed rows.
QByteArray headForWriting(const Sheet &sheet, int maxRow = 0, int maxColumn = 0)
{
    QByteArray head = sheet.head;
    // Without loaded cells the rows say nothing about the extent, so the dimension is left as it
    // was read.
    if (!sheet.cellsLoaded)
        return head;
    for (const auto &[number, row] : sheet.rows)
        if (!row.cells.empty()) {
            maxRow = std::max(maxRow, number);
            // Cells are sorted by column, so the last one is the row's widest.
            maxColumn = std::max(maxColumn, int(row.cells.back().column));
        }
    XmlScanner scanner(head, sheet.partName);
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            break;
        if (t.isStart() && t.localName() == "dimension") {
            // Row 12 and column 28 give "A1:AB12"; a sheet without cells gets "A1". A head without
            // a dimension element is returned unchanged.
            const QByteArray ref = maxRow == 0
                ? QByteArray("A1")
                : "A1:" + columnLetters(maxColumn).toLatin1() + QByteArray::number(maxRow);
            head.replace(t.begin, t.end - t.begin,
                setAttribute(head.mid(t.begin, t.end - t.begin), "ref", ref));
            // The head was changed under the scanner, so scanning must stop here.
            break;
        }
    }
    return head;
}

// A sheet whose rows are produced now: its sheet data is compressed as it comes, and the head,
// whose <dimension> needs the extent, is put before it at the end.
void writeStreamedSheet(WorkbookData &wb, Sheet &sheet, ZipWriter &writer)
{
    const SheetTags tags(sheet.prefix);
    writer.beginWithPrefixLater(sheet.partName, 1, true);
    SheetOutput out(writer);
    out.put("<" + sheet.prefix + "sheetData>");
    StreamingSink sink(wb, sheet, out, tags);
    sheet.rowSource(sink);
    // Must follow the row source: stored rows below the last streamed one would otherwise be
    // missing.
    sink.finish();
    out.put("</" + sheet.prefix + "sheetData>");
    out.put(sheet.tail);
    // The buffer has to reach the writer before the entry is completed, or its last bytes would be
    // lost. The head comes last because the sink knows the extent only now.
    out.flush();
    writer.endWithPrefix(headForWriting(sheet, sink.lastRow(), sink.maxColumn()));
}

} // namespace

void writeSheet(WorkbookData &wb, Sheet &sheet, ZipWriter &writer, const SheetRenames &renames)
{
    // Makes sure that head, tail and prefix are there; each of the ways of writing below uses
    // them.
    wb.ensureSplit(sheet);
    const QByteArray &p = sheet.prefix;
    if (sheet.rowSource) {
        writeStreamedSheet(wb, sheet, writer);
        return;
    }
    // Sheets of some megabytes are compressed on worker threads, the largest at the fastest
    // level; small ones on this thread.
    const bool huge = sheet.cellsLoaded && sheet.rows.size() > 20000;
    // Counts rows when the cells are loaded, more than 2000 being large; otherwise the raw bytes
    // decide, from 4 << 20 = 4194304 upward.
    const bool large = huge || (sheet.cellsLoaded && sheet.rows.size() > 2000)
        || sheet.rawSheetData.size() > (qsizetype(4) << 20);
    writer.begin(sheet.partName, huge ? 1 : 6, large);
    writer.write(headForWriting(sheet));
    if (!sheet.cellsLoaded) {
        // An empty rawSheetData means that the part had no sheetData, so an empty element is put
        // where splitSheet made its cut.
        if (sheet.rawSheetData.isEmpty())
            writer.write(QByteArray("<" + p + "sheetData/>"));
        else if (sheet.stripCachedValues || sheet.renameInFormulas)
            writer.write(rewriteFormulaCells(
                sheet.rawSheetData, sheet.partName, sheet.stripCachedValues, renames));
        else
            writer.write(sheet.rawSheetData);
    } else {
        const SheetTags tags(p);
        SheetOutput out(writer);
        out.put("<" + p + "sheetData>");
        for (const auto &[number, row] : sheet.rows)
            writeStoredRow(out, tags, sheet, number, row);
        out.put("</" + p + "sheetData>");
        // The tail goes to the writer directly, so the buffered rows must be flushed first to stay
        // in front of it.
        out.flush();
    }
    writer.write(sheet.tail);
    writer.end();
}

} // namespace workbook::detail
