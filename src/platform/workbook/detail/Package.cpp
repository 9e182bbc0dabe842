#include "ooxml/Relationships.h"
#include "ooxml/Xml.h"
#include "workbook/Error.h"
#include "workbook/detail/WorkbookData.h"

#include <QSet>

namespace workbook::detail {

using namespace Qt::StringLiterals;
using namespace ooxml;

QByteArray serializeStyles(const Styles &styles);

namespace {

const QByteArray kRelTypeBase
    = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const QByteArray kSheetType
    = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
const QByteArray kTemplateType
    = "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
const QByteArray kMacroSheetType = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
const QByteArray kMacroTemplateType = "application/vnd.ms-excel.template.macroEnabled.main+xml";
const QByteArray kWorksheetType
    = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const QByteArray kSharedStringsType
    = "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
const QByteArray kStylesType
    = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

struct Edit
{
    qsizetype from;
    qsizetype to;
    QByteArray with;
};

QByteArray applyEdits(QByteArray xml, QList<Edit> edits)
{
    std::stable_sort(
        edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.from > b.from; });
    for (const Edit &e : edits)
        xml.replace(e.from, e.to - e.from, e.with);
    return xml;
}

QByteArray prefixOf(QByteArrayView qualified)
{
    const qsizetype colon = qualified.indexOf(':');
    return colon < 0 ? QByteArray() : qualified.first(colon + 1).toByteArray();
}

// A sheet name as it appears in a reference: quoted unless a plain identifier.
QString quotedSheetName(const QString &name)
{
    bool plain = !name.isEmpty() && !name[0].isDigit();
    for (const QChar ch : name)
        plain = plain && (ch.isLetterOrNumber() || ch == u'_' || ch == u'.') && ch.unicode() < 128;
    if (plain)
        return name;
    QString escaped = name;
    escaped.replace(u"'"_s, u"''"_s);
    return u'\'' + escaped + u'\'';
}

// Points references to a renamed sheet ("Old!A1", "'Old Name'!A1") at its new name.
} // namespace

QString renameSheetInFormula(const QString &formula, const QString &oldName, const QString &newName)
{
    QString out;
    qsizetype i = 0;
    const QString quotedOld = u'\'' + QString(oldName).replace(u"'"_s, u"''"_s) + u"'!"_s;
    const QString plainOld = oldName + u'!';
    bool inString = false;
    while (i < formula.size()) {
        const QChar ch = formula[i];
        if (ch == u'"') {
            inString = !inString;
            out += ch;
            ++i;
            continue;
        }
        if (!inString) {
            const bool boundary = i == 0
                || !(formula[i - 1].isLetterOrNumber() || formula[i - 1] == u'_'
                    || formula[i - 1] == u'.' || formula[i - 1] == u'\'');
            if (boundary
                && QStringView(formula).sliced(i).startsWith(quotedOld, Qt::CaseInsensitive)) {
                out += quotedSheetName(newName) + u'!';
                i += quotedOld.size();
                continue;
            }
            if (boundary
                && QStringView(formula).sliced(i).startsWith(plainOld, Qt::CaseInsensitive)) {
                out += quotedSheetName(newName) + u'!';
                i += plainOld.size();
                continue;
            }
        }
        out += ch;
        ++i;
    }
    return out;
}

namespace {

QByteArray serializeSharedStrings(const WorkbookData &wb, const QByteArray &original)
{
    QByteArray root = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    QByteArray prefix;
    if (!original.isEmpty()) {
        XmlScanner scanner(original, wb.sharedStringsPart);
        for (;;) {
            const XmlToken t = scanner.next();
            if (t.kind == XmlToken::EndOfInput)
                break;
            if (t.isStart()) {
                root = original.mid(t.begin, t.end - t.begin);
                if (t.kind == XmlToken::EmptyTag) {
                    root.chop(2);
                    root += '>';
                }
                prefix = prefixOf(t.name);
                break;
            }
        }
    }
    const QByteArray count = QByteArray::number(qsizetype(wb.strings.strings.size()));
    root = setAttribute(removeAttribute(root, "count"), "uniqueCount", count);
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + root;
    const QByteArray siOpen = "<" + prefix + "si><" + prefix + "t";
    const QByteArray siClose = "</" + prefix + "t></" + prefix + "si>";
    for (uint32_t i = 0; i < wb.strings.strings.size(); ++i) {
        const auto rich = wb.strings.richXml.constFind(i);
        if (rich != wb.strings.richXml.constEnd()) {
            out += *rich;
            continue;
        }
        const QString &s = wb.strings.strings[i];
        out += siOpen;
        if (!s.isEmpty() && (s.front().isSpace() || s.back().isSpace() || s.contains(u'\n')))
            out += " xml:space=\"preserve\"";
        out += '>';
        appendEscapedText(out, s);
        out += siClose;
    }
    out += "</" + prefix + "sst>";
    return out;
}

} // namespace

void WorkbookData::writePackage(QIODevice *device, bool asTemplate)
{
    const QString relsPart = workbookPart.left(workbookPart.lastIndexOf(u'/') + 1) + u"_rels/"_s
        + workbookPart.mid(workbookPart.lastIndexOf(u'/') + 1) + u".rels"_s;
    const QString baseDir = workbookPart.left(workbookPart.lastIndexOf(u'/') + 1);

    bool anySheetRewritten = false;
    for (const Sheet &s : sheets)
        anySheetRewritten = anySheetRewritten || s.cellsModified || s.isNew;
    // A new part takes a name free in the package: a source may hold a
    // sharedStrings.xml or styles.xml that its relationships do not reference.
    // A part that is referenced but missing is written under its referenced name.
    const bool newSharedStrings = !strings.strings.empty() && anySheetRewritten
        && (sharedStringsPart.isEmpty() || zip->find(sharedStringsPart) < 0);
    const bool sharedStringsNeedRelationship = newSharedStrings && sharedStringsPart.isEmpty();
    if (sharedStringsNeedRelationship)
        sharedStringsPart = freePartName(baseDir, u"sharedStrings"_s);
    const bool writeSharedStrings
        = newSharedStrings || strings.strings.size() > strings.originalCount;
    const bool newStyles = styles.loaded && styles.modified && !styles.present;
    const bool stylesNeedRelationship = newStyles && stylesPart.isEmpty();
    if (stylesNeedRelationship)
        stylesPart = freePartName(baseDir, u"styles"_s);
    if (newStyles)
        styles.partName = stylesPart;

    // Relationship ids for new parts.
    const QByteArray relsXml = readPart(relsPart);
    QSet<QString> usedIds;
    {
        XmlScanner scanner(relsXml, relsPart);
        for (;;) {
            const XmlToken t = scanner.next();
            if (t.kind == XmlToken::EndOfInput)
                break;
            if (t.isStart() && t.localName() == "Relationship")
                usedIds.insert(unescape(attribute(t.attributes, "Id").value_or("")));
        }
    }
    for (const Sheet &s : sheets)
        if (!s.relationshipId.isEmpty())
            usedIds.insert(s.relationshipId);
    int nextId = 1;
    const auto newId = [&]() {
        QString id;
        do
            id = u"rId%1"_s.arg(nextId++);
        while (usedIds.contains(id));
        usedIds.insert(id);
        return id;
    };
    QByteArray newRels;
    QByteArray newOverrides;
    for (Sheet &s : sheets)
        if (s.isNew) {
            if (s.relationshipId.isEmpty())
                s.relationshipId = newId();
            newRels += "<Relationship Id=\"" + s.relationshipId.toUtf8() + "\" Type=\""
                + kRelTypeBase + "worksheet\" Target=\""
                + escapedAttribute(relativeTarget(workbookPart, s.partName)) + "\"/>";
            newOverrides += "<Override PartName=\"/" + escapedAttribute(s.partName)
                + "\" ContentType=\"" + kWorksheetType + "\"/>";
        }
    QSet<QString> addedParts; // lower case
    for (const Sheet &s : sheets)
        if (s.isNew)
            addedParts.insert(s.partName.toLower());
    if (newSharedStrings) {
        addedParts.insert(sharedStringsPart.toLower());
        newOverrides += "<Override PartName=\"/" + escapedAttribute(sharedStringsPart)
            + "\" ContentType=\"" + kSharedStringsType + "\"/>";
    }
    if (newStyles) {
        addedParts.insert(stylesPart.toLower());
        newOverrides += "<Override PartName=\"/" + escapedAttribute(stylesPart)
            + "\" ContentType=\"" + kStylesType + "\"/>";
    }
    if (sharedStringsNeedRelationship) {
        newRels += "<Relationship Id=\"" + newId().toUtf8() + "\" Type=\"" + kRelTypeBase
            + "sharedStrings\" Target=\""
            + escapedAttribute(relativeTarget(workbookPart, sharedStringsPart)) + "\"/>";
    }
    if (stylesNeedRelationship) {
        newRels += "<Relationship Id=\"" + newId().toUtf8() + "\" Type=\"" + kRelTypeBase
            + "styles\" Target=\"" + escapedAttribute(relativeTarget(workbookPart, stylesPart))
            + "\"/>";
    }

    // [Content_Types].xml
    const auto editContentTypes = [&](const QByteArray &xml) {
        QList<Edit> edits;
        XmlScanner scanner(xml, u"[Content_Types].xml"_s);
        for (;;) {
            const XmlToken t = scanner.next();
            if (t.kind == XmlToken::EndOfInput)
                break;
            if (t.isStart() && t.localName() == "Override") {
                QString part = unescape(attribute(t.attributes, "PartName").value_or(""));
                if (part.startsWith(u'/'))
                    part.remove(0, 1);
                if ((!calcChainPart.isEmpty()
                        && part.compare(calcChainPart, Qt::CaseInsensitive) == 0)
                    || addedParts.contains(part.toLower())) {
                    // Dropped, or replaced by the override of a part written anew.
                    edits.append({ t.begin, scanner.skipElement(t), {} });
                } else if (part.compare(workbookPart, Qt::CaseInsensitive) == 0) {
                    const QByteArrayView type = attribute(t.attributes, "ContentType").value_or("");
                    QByteArray wanted = type.toByteArray();
                    const bool macro = type == kMacroSheetType || type == kMacroTemplateType;
                    if (asTemplate)
                        wanted = macro ? kMacroTemplateType : kTemplateType;
                    else if (type == kTemplateType || type == kMacroTemplateType)
                        wanted = macro ? kMacroSheetType : kSheetType;
                    const QByteArray tag = xml.mid(t.begin, t.end - t.begin);
                    edits.append({ t.begin, t.end, setAttribute(tag, "ContentType", wanted) });
                }
            } else if (t.kind == XmlToken::EndTag && t.localName() == "Types") {
                edits.append({ t.begin, t.begin, newOverrides });
            }
        }
        return applyEdits(xml, edits);
    };

    const auto editRelationships = [&](const QByteArray &xml) {
        QList<Edit> edits;
        XmlScanner scanner(xml, relsPart);
        for (;;) {
            const XmlToken t = scanner.next();
            if (t.kind == XmlToken::EndOfInput)
                break;
            if (t.isStart() && t.localName() == "Relationship") {
                const QString type = unescape(attribute(t.attributes, "Type").value_or(""));
                if (type.endsWith(u"/calcChain"_s))
                    edits.append({ t.begin, scanner.skipElement(t), {} });
            } else if (t.kind == XmlToken::EndTag && t.localName() == "Relationships") {
                edits.append({ t.begin, t.begin, newRels });
            }
        }
        return applyEdits(xml, edits);
    };

    const auto editWorkbook = [&](const QByteArray &xml) {
        QList<Edit> edits;
        XmlScanner scanner(xml, workbookPart);
        QByteArray prefix;
        QByteArray idAttribute = "r:id";
        size_t sheetIndex = 0;
        int depth = 0;
        qsizetype calcPrAfter = -1, sheetsBegin = -1;
        bool sawCalcPr = false, sawBookViews = false;
        QList<std::pair<QString, QString>> renames;
        for (;;) {
            const XmlToken t = scanner.next();
            if (t.kind == XmlToken::EndOfInput)
                break;
            if (t.isStart()) {
                const QByteArrayView local = t.localName();
                if (depth == 0) {
                    prefix = prefixOf(t.name);
                    if (t.kind == XmlToken::StartTag)
                        ++depth;
                    continue;
                }
                if (local == "sheet" && sheetIndex < sheets.size()) {
                    Sheet &s = sheets[sheetIndex++];
                    QByteArray tag = xml.mid(t.begin, t.end - t.begin);
                    const QString oldName = unescape(attribute(t.attributes, "name").value_or(""));
                    // Keep the qualified name used for the relationship id.
                    {
                        qsizetype p = 0;
                        const QByteArrayView attrs = t.attributes;
                        while ((p = attrs.indexOf(":id", p)) >= 0) {
                            qsizetype b = p;
                            while (b > 0 && attrs[b - 1] != ' ' && attrs[b - 1] != '\t'
                                && attrs[b - 1] != '\n' && attrs[b - 1] != '\r')
                                --b;
                            if (p + 3 < attrs.size()
                                && (attrs[p + 3] == '=' || attrs[p + 3] == ' ')) {
                                idAttribute = attrs.sliced(b, p + 3 - b).toByteArray();
                                break;
                            }
                            p += 3;
                        }
                    }
                    if (oldName != s.name) {
                        tag = setAttribute(tag, "name", escapedAttribute(s.name));
                        renames.append({ oldName, s.name });
                        edits.append({ t.begin, t.end, tag });
                    }
                } else if (local == "workbookView" && !sawBookViews) {
                    sawBookViews = true;
                    QByteArray tag = xml.mid(t.begin, t.end - t.begin);
                    tag = setAttribute(tag, "activeTab", QByteArray::number(activeSheet));
                    const auto first = attribute(t.attributes, "firstSheet");
                    if (first && first->toInt() > activeSheet)
                        tag = setAttribute(tag, "firstSheet", QByteArray::number(activeSheet));
                    edits.append({ t.begin, t.end, tag });
                } else if (local == "sheets" && depth == 1) {
                    sheetsBegin = t.begin;
                } else if (local == "calcPr" && depth == 1) {
                    sawCalcPr = true;
                    QByteArray tag = xml.mid(t.begin, t.end - t.begin);
                    edits.append({ t.begin, t.end, setAttribute(tag, "fullCalcOnLoad", "1") });
                }
                if (depth == 1
                    && (local == "functionGroups" || local == "externalReferences"
                        || local == "definedNames" || local == "sheets")) {
                    if (local != "sheets") {
                        calcPrAfter = scanner.skipElement(t);
                        continue;
                    }
                }
                if (t.kind == XmlToken::StartTag)
                    ++depth;
            } else if (t.kind == XmlToken::EndTag) {
                --depth;
                if (depth == 1 && t.localName() == "sheets") {
                    QByteArray added;
                    for (const Sheet &s : sheets)
                        if (s.isNew)
                            added += "<" + prefix + "sheet name=\"" + escapedAttribute(s.name)
                                + "\" sheetId=\"" + QByteArray::number(s.sheetId) + "\" "
                                + idAttribute + "=\"" + s.relationshipId.toUtf8() + "\"/>";
                    edits.append({ t.begin, t.begin, added });
                    calcPrAfter = t.end;
                }
            }
        }
        if (!sawBookViews && sheetsBegin >= 0)
            edits.append({ sheetsBegin, sheetsBegin,
                "<" + prefix + "bookViews><" + prefix + "workbookView activeTab=\""
                    + QByteArray::number(activeSheet) + "\"/></" + prefix + "bookViews>" });
        if (!sawCalcPr && calcPrAfter >= 0)
            edits.append(
                { calcPrAfter, calcPrAfter, "<" + prefix + "calcPr fullCalcOnLoad=\"1\"/>" });
        QByteArray result = applyEdits(xml, edits);
        if (!renames.isEmpty()) {
            // Defined names refer to sheets by name.
            QList<Edit> nameEdits;
            XmlScanner names(result, workbookPart);
            bool inName = false;
            for (;;) {
                const XmlToken t = names.next();
                if (t.kind == XmlToken::EndOfInput)
                    break;
                if (t.kind == XmlToken::StartTag && t.localName() == "definedName")
                    inName = true;
                else if (t.kind == XmlToken::EndTag)
                    inName = false;
                else if (t.kind == XmlToken::Text && inName) {
                    QString formula = unescape(t.text);
                    for (const auto &[from, to] : renames)
                        formula = renameSheetInFormula(formula, from, to);
                    QByteArray escaped;
                    appendEscapedText(escaped, formula);
                    nameEdits.append({ t.begin, t.end, escaped });
                }
            }
            result = applyEdits(result, nameEdits);
        }
        return result;
    };

    // Formulas name sheets: a renamed sheet is renamed in them too.
    renames.clear();
    for (const Sheet &s : sheets)
        if (!s.isNew && s.originalName != s.name)
            renames.append({ s.originalName, s.name });
    if (!renames.isEmpty()) {
        for (Sheet &s : sheets) {
            if (s.isChartSheet)
                continue;
            ensureSplit(s);
            if (s.cellsLoaded) {
                for (Formula &f : s.formulas)
                    f.element = renameInFormulaElement(f.element, s.partName, renames);
                if (!s.formulas.empty())
                    s.headModified = true;
            } else if (containsFormulas(s.rawSheetData)) {
                s.renameInFormulas = true;
                s.headModified = true;
            }
        }
    }

    // Once values changed, cached formula results anywhere may be stale: drop them
    // so that every reader computes them (the viewer is also asked to recalculate).
    bool anyCellsModified = false;
    for (const Sheet &s : sheets)
        anyCellsModified = anyCellsModified || s.cellsModified;
    if (anyCellsModified) {
        for (Sheet &s : sheets) {
            if (s.isChartSheet || s.isNew || s.cellsModified)
                continue;
            ensureSplit(s);
            if (s.cellsLoaded ? !s.formulas.empty() : containsFormulas(s.rawSheetData)) {
                s.stripCachedValues = true;
                s.headModified = true;
            }
        }
    }

    ZipWriter writer(device);
    QSet<QString> rewrittenSheets;
    for (const Sheet &s : sheets)
        if (!s.isNew && (s.cellsModified || s.headModified))
            rewrittenSheets.insert(s.partName.toLower());
    QSet<QString> copied;
    for (const ZipEntry &entry : zip->entries()) {
        // A name repeated in the source is read as its first entry; so is it kept.
        if (copied.contains(entry.name))
            continue;
        copied.insert(entry.name);
        const QString lower = entry.name.toLower();
        if (!calcChainPart.isEmpty() && lower == calcChainPart.toLower())
            continue;
        if (lower == u"[content_types].xml"_s) {
            writer.add(entry.name, editContentTypes(zip->read(entry)));
        } else if (lower == workbookPart.toLower()) {
            writer.add(entry.name, editWorkbook(zip->read(entry)));
        } else if (lower == relsPart.toLower()) {
            writer.add(entry.name, editRelationships(zip->read(entry)));
        } else if (writeSharedStrings && !newSharedStrings
            && lower == sharedStringsPart.toLower()) {
            writer.add(entry.name, serializeSharedStrings(*this, zip->read(entry)));
        } else if (styles.loaded && styles.modified && !newStyles
            && lower == stylesPart.toLower()) {
            writer.add(entry.name, serializeStyles(styles));
        } else if (rewrittenSheets.contains(lower)) {
            for (Sheet &s : sheets)
                if (s.partName.toLower() == lower) {
                    writeSheet(*this, s, writer);
                    break;
                }
        } else {
            writer.addRaw(entry, zip->raw(entry));
        }
    }
    for (Sheet &s : sheets)
        if (s.isNew)
            writeSheet(*this, s, writer);
    if (newSharedStrings)
        writer.add(sharedStringsPart, serializeSharedStrings(*this, {}));
    if (newStyles)
        writer.add(stylesPart, serializeStyles(styles));
    writer.finish();
}

} // namespace workbook::detail
