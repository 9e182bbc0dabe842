#include "ooxml/Relationships.h"
#include "ooxml/Xml.h"
#include "workbook/Error.h"
#include "workbook/detail/WorkbookData.h"

#include <optional>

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

} // namespace

// Points references to a renamed sheet ("Old!A1", "'Old Name'!A1") at its new name.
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

// Whether raw sheet data refers to shared strings (t="s" on some cell).
bool referencesSharedStrings(QByteArrayView sheetData)
{
    return sheetData.contains("t=\"s\"") || sheetData.contains("t='s'");
}

// Once cells were rewritten, strings no cell refers to any more are dropped from the pool (the
// settings workbook would otherwise carry every earlier value). Every sheet whose raw data refers
// to shared strings is loaded first, so that no index in the package is left pointing at a moved
// string; loaded sheets whose indices change are marked to be written anew.
void compactSharedStrings(WorkbookData &wb)
{
    bool anyCellsModified = false;
    for (const Sheet &s : wb.sheets)
        anyCellsModified = anyCellsModified || s.cellsModified;
    if (!anyCellsModified || wb.strings.strings.empty())
        return;
    for (Sheet &s : wb.sheets) {
        if (s.isChartSheet || s.cellsLoaded)
            continue;
        wb.ensureSplit(s);
        if (!referencesSharedStrings(s.rawSheetData))
            continue;
        try {
            wb.ensureCells(s);
        } catch (const FormatError &) {
            // A sheet we cannot read is copied as it is, so every string stays where it is.
            return;
        }
    }
    StringPool &pool = wb.strings;
    constexpr uint32_t kUnused = UINT32_MAX;
    std::vector<uint32_t> newIndex(pool.strings.size(), kUnused);
    for (const Sheet &s : wb.sheets)
        for (const auto &[number, row] : s.rows)
            for (const Cell &cell : row.cells)
                if (cell.kind == CellKind::String && cell.index < newIndex.size())
                    newIndex[cell.index] = 0;
    uint32_t next = 0;
    for (uint32_t i = 0; i < newIndex.size(); ++i)
        if (newIndex[i] != kUnused)
            newIndex[i] = next++;
    if (next == newIndex.size())
        return;
    for (Sheet &s : wb.sheets) {
        bool changed = false;
        for (auto &[number, row] : s.rows)
            for (Cell &cell : row.cells)
                if (cell.kind == CellKind::String && cell.index < newIndex.size()
                    && newIndex[cell.index] != cell.index) {
                    cell.index = newIndex[cell.index];
                    changed = true;
                }
        s.stringsRenumbered = s.stringsRenumbered || changed;
    }
    std::vector<QString> kept;
    kept.reserve(next);
    QHash<uint32_t, QByteArray> rich;
    for (uint32_t i = 0; i < newIndex.size(); ++i) {
        if (newIndex[i] == kUnused)
            continue;
        kept.push_back(std::move(pool.strings[i]));
        const auto it = pool.richXml.constFind(i);
        if (it != pool.richXml.constEnd())
            rich.insert(newIndex[i], *it);
    }
    pool.strings = std::move(kept);
    pool.richXml = std::move(rich);
    pool.dropLookup();
    pool.originalCount = std::min<uint32_t>(pool.originalCount, next);
    pool.compacted = true;
}

// What a save adds to the package besides the parts it rewrites.
struct NewParts
{
    QString relationshipsPart; // of the workbook part
    bool sharedStrings = false; // written anew: the source has none
    bool rewriteSharedStrings = false; // the source's part gains strings
    bool styles = false; // written anew
    QByteArray relationships; // appended to the workbook's relationships
    QByteArray overrides; // appended to [Content_Types].xml
    QSet<QString> names; // lower case
};

QString relationshipsPartOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + u"_rels/"_s + part.mid(slash + 1) + u".rels"_s;
}

QByteArray relationshipElement(const QString &id, const char *type, const QString &target)
{
    return "<Relationship Id=\"" + id.toUtf8() + "\" Type=\"" + kRelTypeBase + type + "\" Target=\""
        + escapedAttribute(target) + "\"/>";
}

QByteArray overrideElement(const QString &part, const QByteArray &contentType)
{
    return "<Override PartName=\"/" + escapedAttribute(part) + "\" ContentType=\"" + contentType
        + "\"/>";
}

// Decides the names, relationship ids and content types of the parts a save adds.
// A new part takes a name free in the package: a source may hold a sharedStrings.xml or
// styles.xml that its relationships do not reference. A part that is referenced but missing is
// written under its referenced name.
NewParts planNewParts(WorkbookData &wb)
{
    NewParts added;
    added.relationshipsPart = relationshipsPartOf(wb.workbookPart);
    const QString baseDir = wb.workbookPart.left(wb.workbookPart.lastIndexOf(u'/') + 1);

    bool anySheetRewritten = false;
    for (const Sheet &s : wb.sheets)
        anySheetRewritten = anySheetRewritten || s.cellsModified || s.isNew;
    added.sharedStrings = !wb.strings.strings.empty() && anySheetRewritten
        && (wb.sharedStringsPart.isEmpty() || wb.zip->find(wb.sharedStringsPart) < 0);
    const bool sharedStringsNeedRelationship
        = added.sharedStrings && wb.sharedStringsPart.isEmpty();
    if (sharedStringsNeedRelationship)
        wb.sharedStringsPart = wb.freePartName(baseDir, u"sharedStrings"_s);
    added.rewriteSharedStrings = !added.sharedStrings
        && (wb.strings.compacted || wb.strings.strings.size() > wb.strings.originalCount);
    added.styles = wb.styles.loaded && wb.styles.modified && !wb.styles.present;
    const bool stylesNeedRelationship = added.styles && wb.stylesPart.isEmpty();
    if (stylesNeedRelationship)
        wb.stylesPart = wb.freePartName(baseDir, u"styles"_s);
    if (added.styles)
        wb.styles.partName = wb.stylesPart;

    QSet<QString> usedIds;
    {
        const QByteArray relsXml = wb.readPart(added.relationshipsPart);
        XmlScanner scanner(relsXml, added.relationshipsPart);
        for (;;) {
            const XmlToken t = scanner.next();
            if (t.kind == XmlToken::EndOfInput)
                break;
            if (t.isStart() && t.localName() == "Relationship")
                usedIds.insert(unescape(attribute(t.attributes, "Id").value_or("")));
        }
    }
    for (const Sheet &s : wb.sheets)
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

    for (Sheet &s : wb.sheets)
        if (s.isNew) {
            if (s.relationshipId.isEmpty())
                s.relationshipId = newId();
            added.relationships += relationshipElement(
                s.relationshipId, "worksheet", relativeTarget(wb.workbookPart, s.partName));
            added.overrides += overrideElement(s.partName, kWorksheetType);
            added.names.insert(s.partName.toLower());
        }
    if (added.sharedStrings) {
        added.names.insert(wb.sharedStringsPart.toLower());
        added.overrides += overrideElement(wb.sharedStringsPart, kSharedStringsType);
    }
    if (added.styles) {
        added.names.insert(wb.stylesPart.toLower());
        added.overrides += overrideElement(wb.stylesPart, kStylesType);
    }
    if (sharedStringsNeedRelationship)
        added.relationships += relationshipElement(
            newId(), "sharedStrings", relativeTarget(wb.workbookPart, wb.sharedStringsPart));
    if (stylesNeedRelationship)
        added.relationships += relationshipElement(
            newId(), "styles", relativeTarget(wb.workbookPart, wb.stylesPart));
    return added;
}

// [Content_Types].xml: overrides of the added parts, none for the dropped calculation chain,
// the workbook's type as a template or as a workbook.
QByteArray editContentTypes(
    const QByteArray &xml, const WorkbookData &wb, const NewParts &added, bool asTemplate)
{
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
            if ((!wb.calcChainPart.isEmpty()
                    && part.compare(wb.calcChainPart, Qt::CaseInsensitive) == 0)
                || added.names.contains(part.toLower())) {
                // Dropped, or replaced by the override of a part written anew.
                edits.append({ t.begin, scanner.skipElement(t), {} });
            } else if (part.compare(wb.workbookPart, Qt::CaseInsensitive) == 0) {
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
            edits.append({ t.begin, t.begin, added.overrides });
        }
    }
    return applyEdits(xml, edits);
}

// The workbook's relationships: the calculation chain dropped, the added parts appended.
QByteArray editWorkbookRelationships(const QByteArray &xml, const NewParts &added)
{
    QList<Edit> edits;
    XmlScanner scanner(xml, added.relationshipsPart);
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            break;
        if (t.isStart() && t.localName() == "Relationship") {
            const QString type = unescape(attribute(t.attributes, "Type").value_or(""));
            if (type.endsWith(u"/calcChain"_s))
                edits.append({ t.begin, scanner.skipElement(t), {} });
        } else if (t.kind == XmlToken::EndTag && t.localName() == "Relationships") {
            edits.append({ t.begin, t.begin, added.relationships });
        }
    }
    return applyEdits(xml, edits);
}

const QByteArray kRelationshipsNamespace
    = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The prefix (with its colon) under which the start tag's attributes declare the relationships
// namespace, if they do.
std::optional<QByteArray> relationshipsPrefixDeclared(QByteArrayView attrs)
{
    qsizetype p = 0;
    while ((p = attrs.indexOf("xmlns:", p)) >= 0) {
        const qsizetype nameStart = p + 6;
        qsizetype q = nameStart;
        while (q < attrs.size() && attrs[q] != '=' && attrs[q] != ' ')
            ++q;
        const QByteArrayView prefix = attrs.sliced(nameStart, q - nameStart);
        const auto value = attribute(attrs, attrs.sliced(p, q - p));
        if (value && *value == kRelationshipsNamespace)
            return prefix.toByteArray() + ':';
        p = q;
    }
    return std::nullopt;
}

// Defined names refer to sheets by name.
QByteArray renameInDefinedNames(
    const QByteArray &xml, const QString &partName, const SheetRenames &renames)
{
    if (renames.isEmpty())
        return xml;
    QList<Edit> edits;
    XmlScanner scanner(xml, partName);
    bool inName = false;
    for (;;) {
        const XmlToken t = scanner.next();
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
            edits.append({ t.begin, t.end, escaped });
        }
    }
    return applyEdits(xml, edits);
}

// The workbook part: sheet names, added sheets, the active tab, recalculation on load.
QByteArray editWorkbookPart(const QByteArray &xml, WorkbookData &wb, const SheetRenames &renames)
{
    QList<Edit> edits;
    XmlScanner scanner(xml, wb.workbookPart);
    QByteArray prefix;
    // An added <sheet> names its relationship under a prefix the root declares, or declares one
    // itself: producers differ (some declare the namespace on each <sheet>, some nowhere).
    QByteArray idAttribute = "xmlns:r=\"" + kRelationshipsNamespace + "\" r:id";
    size_t sheetIndex = 0;
    int depth = 0;
    qsizetype calcPrAfter = -1, sheetsBegin = -1;
    bool sawCalcPr = false, sawBookViews = false;
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            break;
        if (t.isStart()) {
            const QByteArrayView local = t.localName();
            if (depth == 0) {
                prefix = prefixOf(t.name);
                if (const auto declared = relationshipsPrefixDeclared(t.attributes))
                    idAttribute = *declared + "id";
                if (t.kind == XmlToken::StartTag)
                    ++depth;
                continue;
            }
            if (local == "sheet" && sheetIndex < wb.sheets.size()) {
                const Sheet &s = wb.sheets[sheetIndex++];
                const QString oldName = unescape(attribute(t.attributes, "name").value_or(""));
                if (oldName != s.name) {
                    const QByteArray tag = xml.mid(t.begin, t.end - t.begin);
                    edits.append(
                        { t.begin, t.end, setAttribute(tag, "name", escapedAttribute(s.name)) });
                }
            } else if (local == "workbookView" && !sawBookViews) {
                sawBookViews = true;
                QByteArray tag = xml.mid(t.begin, t.end - t.begin);
                tag = setAttribute(tag, "activeTab", QByteArray::number(wb.activeSheet));
                const auto first = attribute(t.attributes, "firstSheet");
                if (first && first->toInt() > wb.activeSheet)
                    tag = setAttribute(tag, "firstSheet", QByteArray::number(wb.activeSheet));
                edits.append({ t.begin, t.end, tag });
            } else if (local == "sheets" && depth == 1) {
                sheetsBegin = t.begin;
            } else if (local == "calcPr" && depth == 1) {
                sawCalcPr = true;
                const QByteArray tag = xml.mid(t.begin, t.end - t.begin);
                edits.append({ t.begin, t.end, setAttribute(tag, "fullCalcOnLoad", "1") });
            }
            if (depth == 1
                && (local == "functionGroups" || local == "externalReferences"
                    || local == "definedNames")) {
                calcPrAfter = scanner.skipElement(t);
                continue;
            }
            if (t.kind == XmlToken::StartTag)
                ++depth;
        } else if (t.kind == XmlToken::EndTag) {
            --depth;
            if (depth == 1 && t.localName() == "sheets") {
                QByteArray sheetElements;
                for (const Sheet &s : wb.sheets)
                    if (s.isNew)
                        sheetElements += "<" + prefix + "sheet name=\"" + escapedAttribute(s.name)
                            + "\" sheetId=\"" + QByteArray::number(s.sheetId) + "\" " + idAttribute
                            + "=\"" + s.relationshipId.toUtf8() + "\"/>";
                edits.append({ t.begin, t.begin, sheetElements });
                calcPrAfter = t.end;
            }
        }
    }
    if (!sawBookViews && sheetsBegin >= 0)
        edits.append({ sheetsBegin, sheetsBegin,
            "<" + prefix + "bookViews><" + prefix + "workbookView activeTab=\""
                + QByteArray::number(wb.activeSheet) + "\"/></" + prefix + "bookViews>" });
    if (!sawCalcPr && calcPrAfter >= 0)
        edits.append({ calcPrAfter, calcPrAfter, "<" + prefix + "calcPr fullCalcOnLoad=\"1\"/>" });
    return renameInDefinedNames(applyEdits(xml, edits), wb.workbookPart, renames);
}

// Sheets renamed since loading, old name → new name.
SheetRenames renamedSheets(const WorkbookData &wb)
{
    SheetRenames renames;
    for (const Sheet &s : wb.sheets)
        if (!s.isNew && s.originalName != s.name)
            renames.append({ s.originalName, s.name });
    return renames;
}

// Formulas name sheets: a renamed sheet is renamed in them too.
void markFormulasForRenames(WorkbookData &wb, const SheetRenames &renames)
{
    if (renames.isEmpty())
        return;
    for (Sheet &s : wb.sheets) {
        if (s.isChartSheet)
            continue;
        wb.ensureSplit(s);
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

// Once values changed, cached formula results anywhere may be stale: they are dropped so that
// every reader computes them (the viewer is also asked to recalculate).
void markStaleCachedValues(WorkbookData &wb)
{
    bool anyCellsModified = false;
    for (const Sheet &s : wb.sheets)
        anyCellsModified = anyCellsModified || s.cellsModified;
    if (!anyCellsModified)
        return;
    for (Sheet &s : wb.sheets) {
        if (s.isChartSheet || s.isNew || s.cellsModified)
            continue;
        wb.ensureSplit(s);
        if (s.cellsLoaded ? !s.formulas.empty() : containsFormulas(s.rawSheetData)) {
            s.stripCachedValues = true;
            s.headModified = true;
        }
    }
}

} // namespace

// Copies the source package part by part, rewriting what changed, then adds the new parts.
void WorkbookData::writePackage(QIODevice *device, bool asTemplate)
{
    const SheetRenames renames = renamedSheets(*this);
    markFormulasForRenames(*this, renames);
    markStaleCachedValues(*this);
    compactSharedStrings(*this);
    const CommentParts comments = planCommentParts(*this);

    ZipWriter writer(device);
    // Streamed sheets first: their rows may add number formats to the styles written below.
    for (Sheet &s : sheets)
        if (s.rowSource)
            writeSheet(*this, s, writer, renames);
    const NewParts added = planNewParts(*this);
    const bool rewriteStyles = styles.loaded && styles.modified && !added.styles;
    QSet<QString> rewrittenSheets;
    for (const Sheet &s : sheets)
        if (!s.isNew && !s.rowSource && (s.cellsModified || s.headModified || s.stringsRenumbered))
            rewrittenSheets.insert(s.partName.toLower());
    QSet<QString> streamedSheets;
    for (const Sheet &s : sheets)
        if (s.rowSource)
            streamedSheets.insert(s.partName.toLower());
    QSet<QString> copied;
    for (const ZipEntry &entry : zip->entries()) {
        // A name repeated in the source is read as its first entry; so is it kept.
        if (copied.contains(entry.name))
            continue;
        copied.insert(entry.name);
        const QString lower = entry.name.toLower();
        if ((!calcChainPart.isEmpty() && lower == calcChainPart.toLower())
            || streamedSheets.contains(lower))
            continue;
        if (lower == u"[content_types].xml"_s) {
            writer.add(entry.name,
                comments.editContentTypes(
                    editContentTypes(zip->read(entry), *this, added, asTemplate)));
        } else if (lower == workbookPart.toLower()) {
            writer.add(entry.name, editWorkbookPart(zip->read(entry), *this, renames));
        } else if (lower == added.relationshipsPart.toLower()) {
            writer.add(entry.name, editWorkbookRelationships(zip->read(entry), added));
        } else if (added.rewriteSharedStrings && lower == sharedStringsPart.toLower()) {
            writer.add(entry.name, serializeSharedStrings(*this, zip->read(entry)));
        } else if (rewriteStyles && lower == stylesPart.toLower()) {
            writer.add(entry.name, serializeStyles(styles));
        } else if (rewrittenSheets.contains(lower)) {
            for (Sheet &s : sheets)
                if (s.partName.toLower() == lower) {
                    writeSheet(*this, s, writer, renames);
                    break;
                }
        } else if (const auto it = comments.replaced.constFind(lower);
                   it != comments.replaced.constEnd()) {
            writer.add(entry.name, *it);
        } else {
            writer.addRaw(entry, zip->raw(entry));
        }
    }
    for (const auto &[name, content] : comments.added)
        writer.add(name, content);
    for (Sheet &s : sheets)
        if (s.isNew && !s.rowSource)
            writeSheet(*this, s, writer, renames);
    if (added.sharedStrings)
        writer.add(sharedStringsPart, serializeSharedStrings(*this, {}));
    if (added.styles)
        writer.add(stylesPart, serializeStyles(styles));
    writer.finish();
}

} // namespace workbook::detail
