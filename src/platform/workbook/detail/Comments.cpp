#include "ooxml/Relationships.h"
#include "ooxml/Xml.h"
#include "workbook/Error.h"
#include "workbook/detail/WorkbookData.h"

#include <QRegularExpression>
#include <QSet>

namespace workbook::detail {

using namespace Qt::StringLiterals;
using namespace ooxml;

namespace {

const char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const QByteArray kRelTypeBase
    = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const QByteArray kCommentsType
    = "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";
const QByteArray kVmlType = "application/vnd.openxmlformats-officedocument.vmlDrawing";

// Children of <worksheet> that come after <legacyDrawing>.
bool followsLegacyDrawing(QByteArrayView local)
{
    return local == "legacyDrawingHF" || local == "drawingHF" || local == "picture"
        || local == "oleObjects" || local == "controls" || local == "webPublishItems"
        || local == "tableParts" || local == "extLst";
}

QByteArray cellName(int row, int column)
{
    return columnLetters(column).toLatin1() + QByteArray::number(row);
}

// A part's XML with `with` inserted before the end tag of its root element.
QByteArray insertBeforeRootEnd(const QByteArray &xml, const QByteArray &with, const QString &part)
{
    XmlScanner scanner(xml, part);
    int depth = 0;
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            throw FormatError(u"文件已损坏，无法作为工作簿读取"_s, part + u": not closed"_s);
        if (t.kind == XmlToken::StartTag)
            ++depth;
        else if (t.kind == XmlToken::EndTag && --depth == 0)
            return xml.left(t.begin) + with + xml.mid(t.begin);
    }
}

// The r:id of the sheet's <legacyDrawing>, empty when it has none. The tail
// holds what follows <sheetData>, up to the end tag of <worksheet>.
QString legacyDrawingId(const QByteArray &tail, const QString &part)
{
    XmlScanner scanner(tail, part);
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            return {};
        if (t.isStart() && t.localName() == "legacyDrawing")
            return unescape(attributeLocal(t.attributes, "id").value_or(""));
    }
}

// The tail with <legacyDrawing> inserted where the worksheet's element order puts it.
QByteArray withLegacyDrawing(const Sheet &sheet, const QString &id)
{
    const bool rDeclared = sheet.head.contains(QByteArray(QByteArray("xmlns:r=\"") + kRelNs + '"'));
    QByteArray element = "<" + sheet.prefix + "legacyDrawing r:id=\"" + escapedAttribute(id) + "\"";
    if (!rDeclared)
        element += QByteArray(" xmlns:r=\"") + kRelNs + "\"";
    element += "/>";
    XmlScanner scanner(sheet.tail, sheet.partName);
    int depth = 0;
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            return sheet.tail + element; // the scanner found no root end: keep the order we know
        if (t.isStart()) {
            if (depth == 0 && followsLegacyDrawing(t.localName()))
                return sheet.tail.left(t.begin) + element + sheet.tail.mid(t.begin);
            if (t.kind == XmlToken::StartTag)
                ++depth;
        } else if (t.kind == XmlToken::EndTag) {
            if (depth == 0) // </worksheet>
                return sheet.tail.left(t.begin) + element + sheet.tail.mid(t.begin);
            --depth;
        }
    }
}

// <comment> of one cell, author by index.
QByteArray commentElement(
    const QByteArray &p, const QByteArray &ref, int author, const QString &text)
{
    QByteArray out = "<" + p + "comment ref=\"" + ref + "\" authorId=\""
        + QByteArray::number(author) + "\"><" + p + "text><" + p + "t xml:space=\"preserve\">";
    appendEscapedText(out, text);
    out += "</" + p + "t></" + p + "text></" + p + "comment>";
    return out;
}

// A comments part with the sheet's new notes: an existing part keeps its
// comments (those of cells given a new note are replaced) and authors.
QByteArray commentsXml(const QByteArray &existing, const Sheet &sheet, const QString &part)
{
    QByteArray xml = existing;
    if (xml.isEmpty())
        xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<comments xmlns=\""
            + QByteArray(kMainNs) + "\"><authors></authors><commentList></commentList></comments>";
    QSet<QByteArray> newRefs;
    for (const auto &[at, note] : sheet.notes)
        newRefs.insert(cellName(at.first, at.second));

    // Authors and comments as they are.
    QStringList authors;
    QByteArray prefix;
    qsizetype authorsEnd = -1, listEnd = -1, rootStartEnd = -1;
    struct Cut
    {
        qsizetype from, to;
    };
    QList<Cut> cuts;
    XmlScanner scanner(xml, part);
    int depth = 0;
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            break;
        if (t.isStart()) {
            const QByteArrayView local = t.localName();
            if (depth == 0) {
                const qsizetype colon = t.name.indexOf(':');
                prefix = colon >= 0 ? t.name.first(colon + 1).toByteArray() : QByteArray();
                rootStartEnd = t.end;
            } else if (depth == 2 && local == "author") {
                const qsizetype end = scanner.skipElement(t);
                XmlScanner inner(QByteArrayView(xml).sliced(t.begin, end - t.begin), part);
                QString name;
                for (XmlToken a = inner.next(); a.kind != XmlToken::EndOfInput; a = inner.next())
                    if (a.kind == XmlToken::Text)
                        name += unescape(a.text);
                authors << name;
                continue;
            } else if (depth == 2 && local == "comment") {
                const qsizetype end = scanner.skipElement(t);
                const QByteArray ref = attribute(t.attributes, "ref").value_or("").toByteArray();
                if (newRefs.contains(ref.toUpper()))
                    cuts.append({ t.begin, end });
                continue;
            } else if (depth == 1 && t.kind == XmlToken::EmptyTag) {
                // <authors/> or <commentList/>: opened up below.
                if (local == "authors")
                    authorsEnd = -2 - t.begin;
                else if (local == "commentList")
                    listEnd = -2 - t.begin;
            }
            if (t.kind == XmlToken::StartTag)
                ++depth;
        } else if (t.kind == XmlToken::EndTag) {
            --depth;
            if (depth == 1 && t.localName() == "authors")
                authorsEnd = t.begin;
            else if (depth == 1 && t.localName() == "commentList")
                listEnd = t.begin;
        }
    }
    if (rootStartEnd < 0)
        throw FormatError(u"文件已损坏，无法作为工作簿读取"_s, part + u": no comments"_s);

    QByteArray newAuthors;
    QByteArray newComments;
    for (const auto &[at, note] : sheet.notes) {
        qsizetype author = authors.indexOf(note.author);
        if (author < 0) {
            author = authors.size();
            authors << note.author;
            newAuthors += "<" + prefix + "author>";
            appendEscapedText(newAuthors, note.author);
            newAuthors += "</" + prefix + "author>";
        }
        newComments
            += commentElement(prefix, cellName(at.first, at.second), int(author), note.text);
    }

    // Edits from the back, so the offsets before them stay valid.
    struct Edit
    {
        qsizetype from, to;
        QByteArray with;
    };
    QList<Edit> edits;
    for (const Cut &c : cuts)
        edits.append({ c.from, c.to, {} });
    const auto openUp = [&](qsizetype marker, const char *name, const QByteArray &content) {
        // An empty element <x/> at -2 - marker becomes <x>content</x>.
        const qsizetype at = -2 - marker;
        XmlScanner s(QByteArrayView(xml).sliced(at), part);
        const XmlToken t = s.next();
        edits.append(
            { at, at + t.end, "<" + prefix + name + ">" + content + "</" + prefix + name + ">" });
    };
    if (authorsEnd >= 0)
        edits.append({ authorsEnd, authorsEnd, newAuthors });
    else if (authorsEnd < -1)
        openUp(authorsEnd, "authors", newAuthors);
    else
        edits.append({ rootStartEnd, rootStartEnd,
            "<" + prefix + "authors>" + newAuthors + "</" + prefix + "authors>" });
    if (listEnd >= 0)
        edits.append({ listEnd, listEnd, newComments });
    else if (listEnd < -1)
        openUp(listEnd, "commentList", newComments);
    else
        return insertBeforeRootEnd(
            [&] {
                QByteArray out = xml;
                std::stable_sort(edits.begin(), edits.end(),
                    [](const Edit &a, const Edit &b) { return a.from > b.from; });
                for (const Edit &e : edits)
                    out.replace(e.from, e.to - e.from, e.with);
                return out;
            }(),
            "<" + prefix + "commentList>" + newComments + "</" + prefix + "commentList>", part);
    std::stable_sort(
        edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.from > b.from; });
    for (const Edit &e : edits)
        xml.replace(e.from, e.to - e.from, e.with);
    return xml;
}

// The legacy drawing shape that shows one note (hidden until the pointer is on the cell).
QByteArray noteShape(int shapeId, int row, int column)
{
    const QByteArray r = QByteArray::number(row - 1);
    const QByteArray c = QByteArray::number(column - 1);
    const QByteArray anchor = QByteArray::number(column) + ", 15, "
        + QByteArray::number(std::max(0, row - 2)) + ", 10, " + QByteArray::number(column + 2)
        + ", 15, " + QByteArray::number(row + 2) + ", 4";
    return "<v:shape id=\"_x0000_s" + QByteArray::number(shapeId)
        + "\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:59.25pt;"
          "margin-top:1.5pt;width:144pt;height:60pt;z-index:"
        + QByteArray::number(shapeId % 1024)
        + ";visibility:hidden\" fillcolor=\"#ffffe1\" o:insetmode=\"auto\">"
          "<v:fill color2=\"#ffffe1\"/><v:shadow on=\"t\" color=\"black\" obscured=\"t\"/>"
          "<v:path o:connecttype=\"none\"/><v:textbox style=\"mso-direction-alt:auto\">"
          "<div style=\"text-align:left\"></div></v:textbox>"
          "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/><x:Anchor>"
        + anchor + "</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>" + r + "</x:Row><x:Column>" + c
        + "</x:Column></x:ClientData></v:shape>";
}

const char kNoteShapeType[]
    = "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
      "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/>"
      "<v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype>";

// A new legacy drawing holding the notes' shapes; `block` is its shape id
// block (shape ids block × 1024 + 1 …), distinct per drawing of the package.
QByteArray newVml(const Sheet &sheet, int block)
{
    QByteArray out = "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" "
                     "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                     "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
                     "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\""
        + QByteArray::number(block) + "\"/></o:shapelayout>" + kNoteShapeType;
    int id = block * 1024 + 1;
    for (const auto &[at, note] : sheet.notes)
        out += noteShape(id++, at.first, at.second);
    out += "</xml>";
    return out;
}

// An existing legacy drawing with shapes for the new notes appended (shapes
// of cells that had a note are left; the comments part decides the text).
QByteArray extendVml(const QByteArray &vml, const Sheet &sheet)
{
    static const QRegularExpression shapeId(u"_x0000_s(\\d+)"_s);
    int last = 1024;
    const QString text = QString::fromUtf8(vml);
    for (auto it = shapeId.globalMatch(text); it.hasNext();)
        last = std::max(last, it.next().captured(1).toInt());
    QSet<std::pair<int, int>> shown;
    static const QRegularExpression rowColumn(
        u"<x:Row>\\s*(\\d+)\\s*</x:Row>\\s*<x:Column>\\s*(\\d+)\\s*</x:Column>"_s);
    for (auto it = rowColumn.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        shown.insert({ m.captured(1).toInt() + 1, m.captured(2).toInt() + 1 });
    }
    QByteArray shapes;
    if (!vml.contains("_x0000_t202"))
        shapes += kNoteShapeType;
    for (const auto &[at, note] : sheet.notes)
        if (!shown.contains(at))
            shapes += noteShape(++last, at.first, at.second);
    const qsizetype close = vml.lastIndexOf("</xml>");
    if (close < 0)
        throw FormatError(u"文件已损坏，无法作为工作簿读取"_s, u"legacy drawing not closed"_s);
    return vml.left(close) + shapes + vml.mid(close);
}

QByteArray relationshipElement(const QString &id, const char *type, const QString &target)
{
    return "<Relationship Id=\"" + escapedAttribute(id) + "\" Type=\"" + kRelTypeBase + type
        + "\" Target=\"" + escapedAttribute(target) + "\"/>";
}

} // namespace

CommentParts planCommentParts(WorkbookData &wb)
{
    CommentParts parts;
    QSet<QString> taken; // lower-case names of the parts this save adds
    const auto freeName
        = [&](const QString &directory, const QString &stem, const QString &suffix) {
              for (int n = 1;; ++n) {
                  const QString name = directory + stem + QString::number(n) + suffix;
                  if (!taken.contains(name.toLower()) && !wb.partNameUsed(name)) {
                      taken.insert(name.toLower());
                      return name;
                  }
              }
          };
    // Shape id blocks in use by the package's legacy drawings.
    int block = 0;
    if (wb.zip)
        for (const ZipEntry &e : wb.zip->entries())
            if (e.name.endsWith(u".vml"_s, Qt::CaseInsensitive))
                ++block;
    const QString baseDir = partDirectory(wb.workbookPart);

    for (Sheet &sheet : wb.sheets) {
        if (sheet.notes.empty() || sheet.isChartSheet)
            continue;
        wb.ensureSplit(sheet);
        const QString relsPart = relsPartOf(sheet.partName);
        const QByteArray relsXml = wb.readPart(relsPart);
        const QList<Relationship> rels = relsXml.isEmpty()
            ? QList<Relationship>()
            : parseRelationships(relsXml, sheet.partName, relsPart);
        QSet<QString> ids;
        QString commentsPart;
        for (const Relationship &r : rels) {
            ids.insert(r.id);
            if (!r.external && relationshipTypeIs(r.type, u"comments")
                && wb.zip->find(r.target) >= 0)
                commentsPart = wb.zip->entries()[wb.zip->find(r.target)].name;
        }
        const auto newId = [&]() {
            for (int n = 1;; ++n)
                if (const QString id = u"rId%1"_s.arg(n); !ids.contains(id)) {
                    ids.insert(id);
                    return id;
                }
        };
        QByteArray addedRels;

        // The comments part: extended, or new.
        if (!commentsPart.isEmpty()) {
            parts.replaced.insert(commentsPart.toLower(),
                commentsXml(wb.readPart(commentsPart), sheet, commentsPart));
        } else {
            commentsPart = freeName(baseDir, u"comments"_s, u".xml"_s);
            parts.added.append({ commentsPart, commentsXml({}, sheet, commentsPart) });
            parts.newCommentParts.append(commentsPart);
            addedRels += relationshipElement(
                newId(), "comments", relativeTarget(sheet.partName, commentsPart));
        }

        // The legacy drawing that shows them: the sheet's own, extended, or new.
        QString vmlPart;
        const QString drawingId = legacyDrawingId(sheet.tail, sheet.partName);
        for (const Relationship &r : rels)
            if (!drawingId.isEmpty() && r.id == drawingId && !r.external
                && wb.zip->find(r.target) >= 0)
                vmlPart = wb.zip->entries()[wb.zip->find(r.target)].name;
        if (!vmlPart.isEmpty()) {
            parts.replaced.insert(vmlPart.toLower(), extendVml(wb.readPart(vmlPart), sheet));
        } else {
            vmlPart = freeName(baseDir + u"drawings/"_s, u"vmlDrawing"_s, u".vml"_s);
            parts.added.append({ vmlPart, newVml(sheet, ++block) });
            parts.needVmlDefault = true;
            const QString id = newId();
            addedRels
                += relationshipElement(id, "vmlDrawing", relativeTarget(sheet.partName, vmlPart));
            if (drawingId.isEmpty()) {
                sheet.tail = withLegacyDrawing(sheet, id);
            } else {
                // A <legacyDrawing> whose part is missing: pointed at the new drawing.
                static const QRegularExpression idAttribute(u"(legacyDrawing[^>]*:id=\")[^\"]*"_s);
                QString tail = QString::fromUtf8(sheet.tail);
                tail.replace(idAttribute, u"\\1"_s + id);
                sheet.tail = tail.toUtf8();
            }
            sheet.headModified = true;
        }

        if (!addedRels.isEmpty()) {
            if (relsXml.isEmpty())
                parts.added.append({ relsPart,
                    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<Relationships "
                    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        + addedRels + "</Relationships>" });
            else
                parts.replaced.insert(
                    relsPart.toLower(), insertBeforeRootEnd(relsXml, addedRels, relsPart));
        }
    }
    return parts;
}

QByteArray CommentParts::editContentTypes(const QByteArray &xml) const
{
    QByteArray more;
    for (const QString &part : newCommentParts)
        more += "<Override PartName=\"/" + escapedAttribute(part) + "\" ContentType=\""
            + kCommentsType + "\"/>";
    if (needVmlDefault) {
        bool known = false;
        XmlScanner scanner(xml, u"[Content_Types].xml"_s);
        for (;;) {
            const XmlToken t = scanner.next();
            if (t.kind == XmlToken::EndOfInput)
                break;
            if (t.isStart() && t.localName() == "Default"
                && attribute(t.attributes, "Extension").value_or("").toByteArray().toLower()
                    == "vml")
                known = true;
        }
        if (!known)
            more += "<Default Extension=\"vml\" ContentType=\"" + kVmlType + "\"/>";
    }
    if (more.isEmpty())
        return xml;
    return insertBeforeRootEnd(xml, more, u"[Content_Types].xml"_s);
}

} // namespace workbook::detail
