#include "ooxml/Xml.h"
#include "workbook/Error.h"
#include "workbook/detail/WorkbookData.h"

namespace workbook::detail {

using namespace Qt::StringLiterals;
using namespace ooxml;

QString builtinFormatCode(int id)
{
    switch (id) {
    case 0:
        return u"General"_s;
    case 1:
        return u"0"_s;
    case 2:
        return u"0.00"_s;
    case 3:
        return u"#,##0"_s;
    case 4:
        return u"#,##0.00"_s;
    case 9:
        return u"0%"_s;
    case 10:
        return u"0.00%"_s;
    case 11:
        return u"0.00E+00"_s;
    case 12:
        return u"# ?/?"_s;
    case 13:
        return u"# ?\?/?\?"_s;
    case 14:
        return u"yyyy/m/d"_s; // shown in the reader's short date form
    case 15:
        return u"d-mmm-yy"_s;
    case 16:
        return u"d-mmm"_s;
    case 17:
        return u"mmm-yy"_s;
    case 18:
        return u"h:mm AM/PM"_s;
    case 19:
        return u"h:mm:ss AM/PM"_s;
    case 20:
        return u"h:mm"_s;
    case 21:
        return u"h:mm:ss"_s;
    case 22:
        return u"yyyy/m/d h:mm"_s;
    case 27:
    case 36:
    case 50:
    case 57:
        return u"yyyy\"年\"m\"月\""_s;
    case 28:
    case 29:
    case 54:
    case 56:
        return u"m\"月\"d\"日\""_s;
    case 30:
        return u"m-d-yy"_s;
    case 31:
    case 58:
        return u"yyyy\"年\"m\"月\"d\"日\""_s;
    case 32:
    case 55:
        return u"h\"时\"mm\"分\""_s;
    case 33:
        return u"h\"时\"mm\"分\"ss\"秒\""_s;
    case 34:
    case 51:
        return u"上午/下午h\"时\"mm\"分\""_s;
    case 35:
    case 52:
    case 53:
        return u"上午/下午h\"时\"mm\"分\"ss\"秒\""_s;
    case 37:
        return u"#,##0 ;(#,##0)"_s;
    case 38:
        return u"#,##0 ;[Red](#,##0)"_s;
    case 39:
        return u"#,##0.00;(#,##0.00)"_s;
    case 40:
        return u"#,##0.00;[Red](#,##0.00)"_s;
    case 45:
        return u"mm:ss"_s;
    case 46:
        return u"[h]:mm:ss"_s;
    case 47:
        return u"mmss.0"_s;
    case 48:
        return u"##0.0E+0"_s;
    case 49:
        return u"@"_s;
    default:
        return {};
    }
}

bool isDateFormatCode(const QString &code)
{
    // Only the first section decides; quoted text, escaped characters and
    // bracketed colours/conditions do not count, elapsed [h] [m] [s] do.
    bool inQuote = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code[i];
        if (inQuote) {
            if (ch == u'"')
                inQuote = false;
            continue;
        }
        switch (ch.unicode()) {
        case u'"':
            inQuote = true;
            continue;
        case u'\\':
        case u'_':
        case u'*':
            ++i;
            continue;
        case u';':
            return false;
        case u'[': {
            const qsizetype close = code.indexOf(u']', i);
            if (close < 0)
                return false;
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            if (!inner.isEmpty() && (inner[0] == u'h' || inner[0] == u'm' || inner[0] == u's')
                && inner.count(inner[0]) == inner.size())
                return true;
            i = close;
            continue;
        }
        default:
            break;
        }
        const char16_t c = ch.toLower().unicode();
        if (c == u'y' || c == u'd' || c == u'h' || c == u's' || c == u'm')
            return !code.startsWith(u"General"_s, Qt::CaseInsensitive);
    }
    return false;
}

QString Styles::formatCode(int numFmtId) const
{
    const auto it = customFormats.constFind(numFmtId);
    if (it != customFormats.constEnd())
        return *it;
    const QString builtin = builtinFormatCode(numFmtId);
    return builtin.isEmpty() ? u"General"_s : builtin;
}

int Styles::formatOfStyle(uint32_t xf) const
{
    return xf < xfFormat.size() ? xfFormat[xf] : 0;
}

bool Styles::isDateStyle(uint32_t xf)
{
    if (xf >= xfFormat.size())
        return false;
    if (dateCache.size() < xfFormat.size())
        dateCache.resize(xfFormat.size(), -1);
    int8_t &cached = dateCache[xf];
    if (cached < 0) {
        const int id = xfFormat[xf];
        bool date = false;
        if (customFormats.contains(id))
            date = isDateFormatCode(customFormats.value(id));
        else
            date = (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47)
                || (id >= 50 && id <= 58);
        cached = date ? 1 : 0;
    }
    return cached == 1;
}

uint32_t Styles::styleWithFormat(uint32_t baseXf, const QString &code)
{
    int id = -1;
    for (auto it = customFormats.constBegin(); it != customFormats.constEnd(); ++it)
        if (*it == code) {
            id = it.key();
            break;
        }
    if (id < 0)
        for (int b = 0; b <= 49 && id < 0; ++b)
            if (b != 14 && b != 22 && builtinFormatCode(b) == code)
                id = b;
    if (id < 0) {
        id = 164;
        for (auto it = customFormats.constBegin(); it != customFormats.constEnd(); ++it)
            id = std::max(id, it.key() + 1);
        customFormats.insert(id, code);
        newFormatIds.append(id);
        modified = true;
    }
    baseXf = validBaseXf(baseXf);
    if (xfFormat[baseXf] == id)
        return baseXf;
    const uint64_t key = (uint64_t(baseXf) << 32) | uint32_t(id);
    const auto found = derived.constFind(key);
    if (found != derived.constEnd())
        return *found;
    const uint32_t result
        = xfWithAttribute(baseXf, "numFmtId", QByteArray::number(id), "applyNumberFormat", id);
    derived.insert(key, result);
    return result;
}

uint32_t Styles::validBaseXf(uint32_t baseXf)
{
    if (xfs.empty()) {
        xfs.push_back("<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>");
        xfFormat.push_back(0);
        modified = true;
    }
    return baseXf < xfs.size() ? baseXf : 0;
}

uint32_t Styles::xfWithAttribute(uint32_t baseXf, const char *attribute, const QByteArray &value,
    const char *applyAttribute, int numberFormat)
{
    // Change the start tag only; children such as <alignment> stay as they are.
    const QByteArray &base = xfs[baseXf];
    XmlScanner scanner(base, partName);
    const XmlToken start = scanner.next();
    QByteArray xf = setAttribute(base.left(start.end), attribute, value);
    xf = setAttribute(xf, applyAttribute, "1") + base.mid(start.end);
    for (size_t i = 0; i < xfs.size(); ++i)
        if (xfs[i] == xf)
            return uint32_t(i);
    xfs.push_back(xf);
    xfFormat.push_back(numberFormat);
    modified = true;
    return uint32_t(xfs.size() - 1);
}

namespace {

const char kDefaultStyles[]
    = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"宋体\"/><family val=\"2\"/>"
      "<charset val=\"134\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
      "</cellStyleXfs>"
      "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
      "xfId=\"0\"/>"
      "</cellXfs>"
      "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
      "</styleSheet>";

} // namespace

void WorkbookData::ensureStyles()
{
    if (styles.loaded)
        return;
    styles.loaded = true;
    styles.partName = stylesPart;
    styles.present = !stylesPart.isEmpty() && zip && zip->find(stylesPart) >= 0;
    styles.xml = styles.present ? readPart(stylesPart) : QByteArray(kDefaultStyles);
    XmlScanner scanner(styles.xml, stylesPart.isEmpty() ? u"styles"_s : stylesPart);
    int depth = 0;
    bool inCellXfs = false;
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            break;
        if (t.kind == XmlToken::StartTag || t.kind == XmlToken::EmptyTag) {
            const QByteArrayView local = t.localName();
            if (depth == 2 && local == "numFmt") {
                const auto id = attribute(t.attributes, "numFmtId");
                const auto code = attribute(t.attributes, "formatCode");
                if (id && code)
                    styles.customFormats.insert(id->toInt(), unescape(*code));
            } else if (depth == 1 && local == "cellXfs") {
                inCellXfs = t.kind == XmlToken::StartTag;
            } else if (depth == 2 && inCellXfs && local == "xf") {
                const qsizetype end = scanner.skipElement(t);
                styles.xfs.push_back(styles.xml.mid(t.begin, end - t.begin));
                const auto id = attribute(t.attributes, "numFmtId");
                styles.xfFormat.push_back(id ? id->toInt() : 0);
                continue;
            }
            if (t.kind == XmlToken::StartTag)
                ++depth;
        } else if (t.kind == XmlToken::EndTag) {
            --depth;
            if (depth == 1 && t.localName() == "cellXfs")
                inCellXfs = false;
        }
    }
    styles.originalXfCount = styles.xfs.size();
    if (!styles.present)
        styles.modified = true; // a new workbook writes its styles part
}

// Rebuilds numFmts and cellXfs in the styles XML; everything else stays as read.
QByteArray serializeStyles(const Styles &styles)
{
    XmlScanner scanner(styles.xml, styles.partName);
    QByteArray prefix;
    qsizetype rootEnd = -1, numFmtsBegin = -1, numFmtsEnd = -1, xfsBegin = -1, xfsEnd = -1;
    int depth = 0;
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            break;
        if (t.isStart()) {
            if (depth == 0) {
                rootEnd = t.end;
                const qsizetype colon = t.name.indexOf(':');
                if (colon >= 0)
                    prefix = t.name.first(colon + 1).toByteArray();
            } else if (depth == 1 && (t.localName() == "numFmts" || t.localName() == "cellXfs")) {
                const qsizetype end = scanner.skipElement(t);
                if (t.localName() == "numFmts") {
                    numFmtsBegin = t.begin;
                    numFmtsEnd = end;
                } else {
                    xfsBegin = t.begin;
                    xfsEnd = end;
                }
                continue;
            }
            if (t.kind == XmlToken::StartTag)
                ++depth;
        } else if (t.kind == XmlToken::EndTag) {
            --depth;
        }
    }
    if (rootEnd < 0)
        throw FormatError(u"文件已损坏，无法作为工作簿读取"_s, styles.partName);
    QByteArray numFmts;
    if (!styles.customFormats.isEmpty()) {
        numFmts = "<" + prefix + "numFmts count=\""
            + QByteArray::number(styles.customFormats.size()) + "\">";
        for (auto it = styles.customFormats.constBegin(); it != styles.customFormats.constEnd();
             ++it) {
            numFmts += "<" + prefix + "numFmt numFmtId=\"" + QByteArray::number(it.key())
                + "\" formatCode=\"";
            appendEscapedAttribute(numFmts, *it);
            numFmts += "\"/>";
        }
        numFmts += "</" + prefix + "numFmts>";
    }
    QByteArray cellXfs = "<" + prefix + "cellXfs count=\""
        + QByteArray::number(qsizetype(styles.xfs.size())) + "\">";
    for (const QByteArray &xf : styles.xfs)
        cellXfs += xf;
    cellXfs += "</" + prefix + "cellXfs>";

    // Splice from the back so earlier offsets stay valid.
    struct Edit
    {
        qsizetype from, to;
        QByteArray with;
    };
    QList<Edit> edits;
    if (numFmtsBegin >= 0)
        edits.append({ numFmtsBegin, numFmtsEnd, numFmts });
    else if (!numFmts.isEmpty())
        edits.append({ rootEnd, rootEnd, numFmts });
    if (xfsBegin >= 0)
        edits.append({ xfsBegin, xfsEnd, cellXfs });
    else
        throw FormatError(u"文件已损坏，无法作为工作簿读取"_s, styles.partName + u": no cellXfs"_s);
    std::sort(
        edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.from > b.from; });
    QByteArray out = styles.xml;
    for (const Edit &e : edits)
        out.replace(e.from, e.to - e.from, e.with);
    return appendNewFills(styles, std::move(out));
}

} // namespace workbook::detail
