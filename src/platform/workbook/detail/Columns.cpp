// Column widths: the <cols> element of a worksheet's head (the part before
// sheetData). A worksheet's children come in a fixed order (sheetPr,
// dimension, sheetViews, sheetFormatPr, cols, sheetData, …), so a new <cols>
// goes after the last of the four that precede it. Each <col> covers a range
// min…max; setting one column's width splits a range that covers more
// columns, and the other columns keep their width, style and flags.

#include "ooxml/Xml.h"
#include "workbook/Error.h"
#include "workbook/Worksheet.h"
#include "workbook/detail/WorkbookData.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace workbook {

using namespace Qt::StringLiterals;
using namespace ooxml;
using namespace detail;

namespace {

constexpr double kMaxColumnWidth = 255; // the spreadsheet's widest column, in characters

struct ColumnRange
{
    int first = 0;
    int last = 0;
    QByteArray tag; // the whole <col …/> tag as read (or built)
};

struct ColsSpot
{
    qsizetype begin = -1; // the whole <cols> element [begin, end)
    qsizetype end = -1;
    qsizetype insertAt = -1; // where a missing <cols> goes
    std::vector<ColumnRange> ranges;
};

ColsSpot findCols(const Sheet &sheet)
{
    ColsSpot spot;
    XmlScanner scanner(sheet.head, sheet.partName);
    int depth = 0;
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            break;
        if (!t.isStart()) {
            if (t.kind == XmlToken::EndTag)
                --depth;
            continue;
        }
        if (depth == 0) {
            spot.insertAt = t.end;
            if (t.kind == XmlToken::StartTag)
                ++depth;
            continue;
        }
        const QByteArrayView local = t.localName();
        if (local == "cols") {
            spot.begin = t.begin;
            if (t.kind == XmlToken::EmptyTag) {
                spot.end = t.end;
                return spot;
            }
            for (;;) {
                const XmlToken c = scanner.next();
                if (c.kind == XmlToken::EndOfInput)
                    scanner.fail("cols not closed");
                if (c.kind == XmlToken::EndTag) {
                    spot.end = c.end;
                    return spot;
                }
                if (!c.isStart())
                    continue;
                scanner.skipElement(c);
                if (c.localName() != "col")
                    continue;
                ColumnRange range;
                range.first = attribute(c.attributes, "min").value_or("0").toInt();
                range.last = attribute(c.attributes, "max").value_or("0").toInt();
                // <col> has no content: kept as an empty tag.
                range.tag
                    = QByteArrayView(sheet.head).sliced(c.begin, c.end - c.begin).toByteArray();
                if (c.kind == XmlToken::StartTag)
                    range.tag.insert(range.tag.size() - 1, '/');
                if (range.first >= 1 && range.last >= range.first)
                    spot.ranges.push_back(std::move(range));
            }
        }
        const qsizetype end = scanner.skipElement(t);
        if (local == "sheetPr" || local == "dimension" || local == "sheetViews"
            || local == "sheetFormatPr")
            spot.insertAt = end;
    }
    return spot;
}

QByteArray withRange(const QByteArray &tag, int first, int last)
{
    return setAttribute(
        setAttribute(tag, "min", QByteArray::number(first)), "max", QByteArray::number(last));
}

} // namespace

void Worksheet::setColumnWidth(int column, double width)
{
    m_data->checkWritable();
    Sheet &sheet = m_data->sheetAt(m_index);
    if (column < 1 || column > kMaxColumns)
        throw InvalidReference(u"列号超出范围：%1"_s.arg(column), sheet.name);
    if (!std::isfinite(width) || width < 0 || width > kMaxColumnWidth)
        throw InvalidReference(u"列宽必须在0到255之间：%1"_s.arg(width), sheet.name);
    if (sheet.isChartSheet)
        return;
    m_data->ensureSplit(sheet);
    ColsSpot spot = findCols(sheet);
    if (spot.insertAt < 0)
        throw FormatError(u"文件已损坏，无法作为工作簿读取"_s, sheet.partName);

    const QByteArray &p = sheet.prefix;
    const QByteArray widthText = QByteArray::number(width, 'g', 15);
    std::vector<ColumnRange> ranges;
    bool covered = false;
    for (const ColumnRange &range : spot.ranges) {
        if (column < range.first || column > range.last) {
            ranges.push_back(range);
            continue;
        }
        covered = true;
        if (range.first < column)
            ranges.push_back(
                { range.first, column - 1, withRange(range.tag, range.first, column - 1) });
        QByteArray own = withRange(range.tag, column, column);
        own = setAttribute(setAttribute(own, "width", widthText), "customWidth", "1");
        own = removeAttribute(own, "bestFit");
        ranges.push_back({ column, column, own });
        if (range.last > column)
            ranges.push_back(
                { column + 1, range.last, withRange(range.tag, column + 1, range.last) });
    }
    if (!covered)
        ranges.push_back({ column, column,
            "<" + p + "col min=\"" + QByteArray::number(column) + "\" max=\""
                + QByteArray::number(column) + "\" width=\"" + widthText
                + "\" customWidth=\"1\"/>" });
    std::stable_sort(ranges.begin(), ranges.end(),
        [](const ColumnRange &a, const ColumnRange &b) { return a.first < b.first; });

    QByteArray cols = "<" + p + "cols>";
    for (const ColumnRange &range : ranges)
        cols += range.tag;
    cols += "</" + p + "cols>";
    if (spot.begin >= 0)
        sheet.head.replace(spot.begin, spot.end - spot.begin, cols);
    else
        sheet.head.insert(spot.insertAt, cols);
    parseColumnStyles(sheet);
    sheet.headModified = true;
}

std::optional<double> Worksheet::columnWidth(int column) const
{
    Sheet &sheet = m_data->sheetAt(m_index);
    if (sheet.isChartSheet)
        return std::nullopt;
    m_data->ensureSplit(sheet);
    for (const ColumnRange &range : findCols(sheet).ranges) {
        if (column < range.first || column > range.last)
            continue;
        XmlScanner scanner(range.tag, sheet.partName);
        const auto value = attribute(scanner.next().attributes, "width");
        if (!value)
            return std::nullopt;
        bool ok = false;
        const double width = value->toDouble(&ok);
        return ok ? std::optional<double>(width) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace workbook
