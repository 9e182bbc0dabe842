#include "ooxml/Xml.h"
#include "workbook/Error.h"
#include "workbook/detail/WorkbookData.h"

namespace workbook::detail {

using namespace Qt::StringLiterals;
using namespace ooxml;

namespace {

// Where the <fills> element of a styles part lies, and how many <fill> it holds.
struct FillsSpot
{
    qsizetype begin = -1; // start tag
    qsizetype startEnd = -1; // after the start tag
    qsizetype closeBegin = -1; // the end tag (-1 for an empty <fills/>)
    qsizetype end = -1; // after the element
    qsizetype insertAt = -1; // where a missing <fills> goes
    int count = 0;
    QByteArray prefix;
};

// styleSheet -> numFmts? fonts? fills? borders? cellStyleXfs? cellXfs? …
FillsSpot findFills(const QByteArray &xml, const QString &partName)
{
    FillsSpot spot;
    XmlScanner scanner(xml, partName);
    int depth = 0;
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            break;
        if (t.isStart()) {
            if (depth == 0) {
                const qsizetype colon = t.name.indexOf(':');
                if (colon >= 0)
                    spot.prefix = t.name.first(colon + 1).toByteArray();
                spot.insertAt = t.end;
                if (t.kind == XmlToken::StartTag)
                    ++depth;
                continue;
            }
            const QByteArrayView local = t.localName();
            if (depth == 1 && local == "fills") {
                spot.begin = t.begin;
                spot.startEnd = t.end;
                if (t.kind == XmlToken::EmptyTag) {
                    spot.end = t.end;
                    return spot;
                }
                // Count the <fill> children.
                int inner = 0;
                for (;;) {
                    const XmlToken c = scanner.next();
                    if (c.kind == XmlToken::EndOfInput)
                        scanner.fail("fills not closed");
                    if (c.isStart()) {
                        if (inner == 0 && c.localName() == "fill")
                            ++spot.count;
                        if (c.kind == XmlToken::StartTag)
                            ++inner;
                    } else if (c.kind == XmlToken::EndTag) {
                        if (inner == 0) {
                            spot.closeBegin = c.begin;
                            spot.end = c.end;
                            return spot;
                        }
                        --inner;
                    }
                }
            }
            const qsizetype end = scanner.skipElement(t);
            // A missing <fills> follows numFmts and fonts.
            if (depth == 1 && (local == "numFmts" || local == "fonts"))
                spot.insertAt = end;
            continue;
        }
        if (t.kind == XmlToken::EndTag)
            --depth;
    }
    return spot;
}

QByteArray solidFill(const QByteArray &prefix, uint32_t rgb)
{
    const QByteArray argb
        = "FF" + QByteArray::number(rgb & 0xFFFFFF, 16).rightJustified(6, '0').toUpper();
    return "<" + prefix + "fill><" + prefix + "patternFill patternType=\"solid\"><" + prefix
        + "fgColor rgb=\"" + argb + "\"/><" + prefix + "bgColor indexed=\"64\"/></" + prefix
        + "patternFill></" + prefix + "fill>";
}

} // namespace

uint32_t Styles::styleWithFill(uint32_t baseXf, uint32_t rgb)
{
    rgb &= 0xFFFFFF;
    baseXf = validBaseXf(baseXf);
    const uint64_t key = (uint64_t(baseXf) << 32) | rgb;
    const auto found = filled.constFind(key);
    if (found != filled.constEnd())
        return *found;

    const FillsSpot spot = findFills(xml, partName);
    if (fillCount < 0)
        // Without a <fills> element the two reserved fills (none, gray125) are written first.
        fillCount = spot.begin >= 0 ? spot.count : 2;
    // One new fill per colour.
    const QByteArray fill = solidFill(spot.prefix, rgb);
    int fillId = -1;
    for (size_t i = 0; i < newFills.size(); ++i)
        if (newFills[i] == fill)
            fillId = fillCount + int(i);
    if (fillId < 0) {
        fillId = fillCount + int(newFills.size());
        newFills.push_back(fill);
    }

    const uint32_t result = xfWithAttribute(
        baseXf, "fillId", QByteArray::number(fillId), "applyFill", xfFormat[baseXf]);
    modified = true; // the new fills are written too
    filled.insert(key, result);
    return result;
}

QByteArray appendNewFills(const Styles &styles, QByteArray xml)
{
    if (styles.newFills.empty())
        return xml;
    const FillsSpot spot = findFills(xml, styles.partName);
    QByteArray fills;
    for (const QByteArray &fill : styles.newFills)
        fills += fill;
    const QByteArray count
        = QByteArray::number(styles.fillCount + qsizetype(styles.newFills.size()));
    const QByteArray &p = spot.prefix;
    if (spot.begin < 0) {
        if (spot.insertAt < 0)
            throw FormatError(u"文件已损坏，无法作为工作簿读取"_s, styles.partName);
        xml.insert(spot.insertAt,
            QByteArray("<" + p + "fills count=\"" + count + "\"><" + p + "fill><" + p
                + "patternFill patternType=\"none\"/></" + p + "fill><" + p + "fill><" + p
                + "patternFill patternType=\"gray125\"/></" + p + "fill>" + fills + "</" + p
                + "fills>"));
        return xml;
    }
    if (spot.closeBegin < 0) {
        // <fills/>: nothing to keep.
        xml.replace(spot.begin, spot.end - spot.begin,
            QByteArray("<" + p + "fills count=\"" + count + "\">" + fills + "</" + p + "fills>"));
        return xml;
    }
    xml.insert(spot.closeBegin, fills);
    const QByteArray tag = xml.mid(spot.begin, spot.startEnd - spot.begin);
    xml.replace(spot.begin, spot.startEnd - spot.begin, setAttribute(tag, "count", count));
    return xml;
}

} // namespace workbook::detail
