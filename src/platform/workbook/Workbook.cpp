#include "workbook/Workbook.h"

#include "ooxml/Relationships.h"
#include "ooxml/SafeWrite.h"
#include "ooxml/Xml.h"
#include "workbook/detail/WorkbookData.h"

#ifdef TIANBIAO_HAVE_OFFICECRYPTO
#include "platform/officecrypto/OfficeCrypto.h"
#endif

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace workbook {

using namespace Qt::StringLiterals;
using namespace detail;
using namespace ooxml;

namespace {

const char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char kRelTypeBase[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const QString kSheetType
    = u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"_s;
const QString kTemplateType
    = u"application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml"_s;
const QString kMacroSheetType = u"application/vnd.ms-excel.sheet.macroEnabled.main+xml"_s;
const QString kMacroTemplateType = u"application/vnd.ms-excel.template.macroEnabled.main+xml"_s;
const QByteArray kWorksheetType
    = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const QByteArray kSharedStringsType
    = "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
const QByteArray kStylesType
    = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

[[noreturn]] void damaged(const QString &detail)
{
    throw FormatError(u"文件已损坏，无法作为工作簿读取"_s, detail);
}

bool typeIs(const QString &type, QStringView suffix)
{
    return type.endsWith(u'/' + suffix.toString());
}

QByteArray minimalPackage()
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    ZipWriter zip(&buffer);
    zip.add(u"[Content_Types].xml"_s,
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\""
            + kSheetType.toUtf8()
            + "\"/>"
              "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\""
            + kWorksheetType
            + "\"/>"
              "</Types>");
    zip.add(u"_rels/.rels"_s,
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\""
            + QByteArray(kRelTypeBase)
            + "officeDocument\" Target=\"xl/workbook.xml\"/>"
              "</Relationships>");
    zip.add(u"xl/workbook.xml"_s,
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<workbook xmlns=\""
            + QByteArray(kMainNs) + "\" xmlns:r=\"" + QByteArray(kRelNs)
            + "\">"
              "<bookViews><workbookView activeTab=\"0\"/></bookViews>"
              "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
              "<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/>"
              "</workbook>");
    zip.add(u"xl/_rels/workbook.xml.rels"_s,
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\""
            + QByteArray(kRelTypeBase)
            + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
              "</Relationships>");
    zip.add(u"xl/worksheets/sheet1.xml"_s,
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\""
            + QByteArray(kMainNs) + "\" xmlns:r=\"" + QByteArray(kRelNs)
            + "\">"
              "<dimension ref=\"A1\"/><sheetViews><sheetView tabSelected=\"1\" "
              "workbookViewId=\"0\"/></sheetViews>"
              "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData/>"
              "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
              "footer=\"0.3\"/>"
              "</worksheet>");
    zip.finish();
    return data;
}

// The text of a plain entry "<si><t …>text</t></si>" whose text needs no
// decoding beyond UTF-8 (no reference, no CR, no _xHHHH_ escape), straight
// into the compact strings; false (nothing added, scanner not moved) for any
// other entry.
bool appendPlainEntry(WorkbookData &wb, XmlScanner &scanner, QByteArrayView xml, const XmlToken &si,
    QStringDecoder &decoder)
{
    if (si.kind != XmlToken::StartTag)
        return false;
    const QByteArrayView prefix = si.name.first(si.name.size() - 2); // "" or "x:"
    const QByteArrayView rest = xml.sliced(scanner.position());
    qsizetype at = 1 + prefix.size();
    if (rest.size() < at + 2 || rest[0] != '<' || rest.sliced(1, prefix.size()) != prefix
        || rest[at] != 't' || (rest[at + 1] != '>' && rest[at + 1] != ' '))
        return false;
    const qsizetype tagEnd = rest.indexOf('>', at);
    if (tagEnd < 0 || rest[tagEnd - 1] == '/')
        return false;
    const qsizetype textEnd = rest.indexOf('<', tagEnd + 1);
    if (textEnd < 0)
        return false;
    const QByteArrayView closing = rest.sliced(textEnd);
    const qsizetype closeLength = 2 * (2 + prefix.size()) + 5; // "</t>" and "</si>"
    if (closing.size() < closeLength || !closing.startsWith("</")
        || closing.sliced(2, prefix.size()) != prefix
        || !closing.sliced(2 + prefix.size()).startsWith("t></")
        || closing.sliced(6 + prefix.size(), prefix.size()) != prefix
        || !closing.sliced(6 + 2 * prefix.size()).startsWith("si>"))
        return false;
    const QByteArrayView raw = rest.sliced(tagEnd + 1, textEnd - tagEnd - 1);
    if (raw.contains('&') || raw.contains('\r') || raw.contains("_x"))
        return false;
    char16_t *out = wb.compactStrings.extend(raw.size());
    const QChar *end = decoder.appendToBuffer(reinterpret_cast<QChar *>(out), raw);
    wb.compactStrings.finish(reinterpret_cast<const char16_t *>(end) - out);
    scanner.seek(scanner.position() + textEnd + closeLength);
    return true;
}

// The <si> entries of a piece of the shared strings part, appended to the pool.
// sst -> si* ; si -> t | (r | rPh | phoneticPr)*
void parseSharedStrings(WorkbookData &wb, QByteArrayView xml, QStringDecoder &decoder)
{
    XmlScanner scanner(xml, wb.sharedStringsPart);
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            break;
        if (!t.isStart() || t.localName() != "si")
            continue;
        if (wb.compactStrings.active && appendPlainEntry(wb, scanner, xml, t, decoder))
            continue;
        const qsizetype end = scanner.skipElement(t);
        const QByteArrayView element(xml.constData() + t.begin, end - t.begin);
        // Plain entries (<si><t>…</t></si>) are rebuilt on save; rich ones kept as read.
        QString text;
        bool rich = false;
        XmlScanner inner(element, wb.sharedStringsPart);
        const XmlToken open = inner.next();
        if (open.kind == XmlToken::StartTag) {
            int depth = 1;
            bool inT = false;
            int skip = 0;
            while (depth > 0) {
                const XmlToken c = inner.next();
                if (c.kind == XmlToken::EndOfInput)
                    break;
                if (c.kind == XmlToken::StartTag) {
                    ++depth;
                    if (c.localName() == "t" && depth == 2)
                        inT = true;
                    else if (c.localName() == "t" && !skip)
                        inT = true;
                    else {
                        rich = true;
                        if (c.localName() == "rPh" && !skip)
                            skip = depth;
                    }
                } else if (c.kind == XmlToken::EmptyTag) {
                    if (c.localName() != "t")
                        rich = true;
                } else if (c.kind == XmlToken::EndTag) {
                    if (depth == skip)
                        skip = 0;
                    if (c.localName() == "t")
                        inT = false;
                    --depth;
                } else if (c.kind == XmlToken::Text && inT && !skip) {
                    text += unescape(c.text);
                } else if (c.kind == XmlToken::CData && inT && !skip) {
                    text += fromCData(c.text);
                }
            }
        }
        const uint32_t index = wb.stringCount();
        if (wb.compactStrings.active)
            wb.compactStrings.append(decodeSpreadsheetEscapes(text));
        else
            wb.strings.strings.push_back(decodeSpreadsheetEscapes(text));
        if (rich)
            wb.strings.richXml.insert(index, element.toByteArray());
    }
}

// The shared strings part, parsed piece by piece as it inflates (a large one on
// the second core): each piece is cut after its last </si>, so the part is
// never held whole.
void loadSharedStrings(WorkbookData &wb)
{
    const int index = wb.sharedStringsPart.isEmpty() ? -1 : wb.zip->find(wb.sharedStringsPart);
    if (index < 0)
        return;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QByteArray pending;
    QByteArray closeEntry; // "</si>" in the root's prefix, once the root tag was seen
    const auto consume = [&](QByteArrayView piece) {
        pending += piece;
        if (closeEntry.isEmpty()) {
            const qsizetype root = pending.indexOf("sst");
            if (root < 0 || root + 3 >= pending.size())
                return;
            qsizetype begin = root;
            while (begin > 0 && pending[begin - 1] != '<')
                --begin;
            closeEntry = "</" + pending.mid(begin, root - begin) + "si>";
        }
        const qsizetype last = pending.lastIndexOf(closeEntry);
        if (last < 0)
            return;
        const qsizetype cut = last + closeEntry.size();
        parseSharedStrings(wb, QByteArrayView(pending).first(cut), decoder);
        pending.remove(0, cut);
    };
    // A large part inflates on the second core while this one parses.
    wb.zip->readPieces(wb.zip->entries()[index], consume);
    parseSharedStrings(wb, pending, decoder);
    wb.strings.originalCount = wb.stringCount();
}

void loadOoxml(WorkbookData &wb)
{
    wb.zip = std::make_unique<ZipReader>(wb.package);
    const QList<Relationship> rootRels
        = parseRelationships(wb.readPart(u"_rels/.rels"_s), QString(), u"_rels/.rels"_s);
    for (const Relationship &r : rootRels)
        if (typeIs(r.type, u"officeDocument") && !r.external) {
            wb.workbookPart = r.target;
            break;
        }
    if (wb.workbookPart.isEmpty() || wb.zip->find(wb.workbookPart) < 0)
        throw FormatError(u"文件不是Excel工作簿"_s, u"no workbook part"_s);

    // Content type of the workbook part: template or workbook.
    const QByteArray types = wb.readPart(u"[Content_Types].xml"_s);
    XmlScanner typeScanner(types, u"[Content_Types].xml"_s);
    for (;;) {
        const XmlToken t = typeScanner.next();
        if (t.kind == XmlToken::EndOfInput)
            break;
        if (t.isStart() && t.localName() == "Override") {
            const QString part
                = unescape(attribute(t.attributes, "PartName").value_or(QByteArrayView()));
            if (resolveTarget(QString(), part).compare(wb.workbookPart, Qt::CaseInsensitive) == 0)
                wb.workbookContentType
                    = unescape(attribute(t.attributes, "ContentType").value_or(QByteArrayView()));
        }
    }
    wb.isTemplate = wb.isTemplate || wb.workbookContentType == kTemplateType
        || wb.workbookContentType == kMacroTemplateType;

    const QString relsPart = relsPartOf(wb.workbookPart);
    const QList<Relationship> rels
        = parseRelationships(wb.readPart(relsPart), wb.workbookPart, relsPart);
    QHash<QString, Relationship> byId;
    for (const Relationship &r : rels) {
        byId.insert(r.id, r);
        if (r.external)
            continue;
        if (typeIs(r.type, u"sharedStrings"))
            wb.sharedStringsPart = r.target;
        else if (typeIs(r.type, u"styles"))
            wb.stylesPart = r.target;
        else if (typeIs(r.type, u"calcChain"))
            wb.calcChainPart = r.target;
    }

    const QByteArray xml = wb.readPart(wb.workbookPart);
    XmlScanner scanner(xml, wb.workbookPart);
    int activeTab = 0;
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            break;
        if (!t.isStart())
            continue;
        const QByteArrayView local = t.localName();
        if (local == "workbookPr") {
            const auto v = attribute(t.attributes, "date1904");
            wb.date1904 = v && (*v == "1" || *v == "true");
        } else if (local == "workbookView") {
            if (const auto v = attribute(t.attributes, "activeTab"))
                activeTab = v->toInt();
        } else if (local == "sheet") {
            Sheet sheet;
            sheet.name = unescape(attribute(t.attributes, "name").value_or(QByteArrayView()));
            sheet.originalName = sheet.name;
            sheet.sheetId
                = attribute(t.attributes, "sheetId").value_or(QByteArrayView("0")).toUInt();
            sheet.relationshipId
                = unescape(attributeLocal(t.attributes, "id").value_or(QByteArrayView()));
            const Relationship r = byId.value(sheet.relationshipId);
            if (r.target.isEmpty() || r.external || wb.zip->find(r.target) < 0)
                damaged(u"sheet without part: "_s + sheet.name);
            sheet.partName = wb.zip->entries()[wb.zip->find(r.target)].name;
            sheet.isChartSheet = !typeIs(r.type, u"worksheet");
            wb.sheets.push_back(std::move(sheet));
        }
    }
    if (wb.sheets.empty())
        damaged(u"workbook without sheets"_s);
    wb.activeSheet = std::clamp(activeTab, 0, int(wb.sheets.size()) - 1);
    wb.compactStrings.active = wb.openedReadOnly;
    loadSharedStrings(wb);
}

QByteArray readFile(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    // Only a regular file: opening without blocking keeps a FIFO from hanging
    // the open, and a device (/dev/zero) is refused before it is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw FileError(u"无法打开文件：%1"_s.arg(shown), QString::fromLocal8Bit(strerror(errno)));
    struct stat info
    { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw FileError(
            u"“%1”不是普通文件，无法作为工作簿打开"_s.arg(shown), u"not a regular file"_s);
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError(u"无法打开文件：%1"_s.arg(shown), file.errorString());
    }
    QByteArray content;
    try {
        // Exactly the file's size (resize() would round the allocation up).
        content = QByteArray(qsizetype(info.st_size), Qt::Uninitialized);
    } catch (const std::bad_alloc &) {
        throw Error(
            u"内存不足，无法读取“%1”"_s.arg(shown), u"file of %1 bytes"_s.arg(info.st_size));
    }
    qsizetype done = 0;
    while (done < content.size()) {
        const qint64 n = file.read(content.data() + done, content.size() - done);
        if (n < 0)
            throw FileError(u"读取文件失败：%1"_s.arg(shown), file.errorString());
        if (n == 0)
            break; // the file shrank while being read
        done += qsizetype(n);
    }
    content.truncate(done);
    return content;
}

[[noreturn]] void outOfMemory(const QString &detail)
{
    throw Error(u"内存不足，工作簿过大，无法处理"_s, detail);
}

} // namespace

namespace detail {

namespace {

uint32_t textHash(QStringView text)
{
    return uint32_t(qHash(text, 0));
}

bool sameText(const QString &pooled, QStringView text)
{
    // An empty text may have no data at all, which memcmp must not be given.
    return pooled.size() == text.size()
        && (text.isEmpty()
            || std::memcmp(pooled.constData(), text.data(), size_t(text.size()) * sizeof(QChar))
                == 0);
}

// Puts entry `index` (hash `hash`) into a table with a free slot for it.
void placeEntry(std::vector<uint32_t> &buckets, uint32_t hash, uint32_t index)
{
    const size_t mask = buckets.size() - 1;
    size_t at = hash & mask;
    while (buckets[at] != 0)
        at = (at + 1) & mask;
    buckets[at] = index + 1;
}

} // namespace

void StringPool::dropLookup()
{
    buckets = {};
    hashes = {};
    lookupBuilt = false;
}

uint32_t StringPool::add(const QString &text)
{
    // At most half the buckets in use: probes stay short.
    const auto grow = [this](size_t entries) {
        size_t size = 1024;
        while (size < entries * 2)
            size *= 2;
        if (size <= buckets.size())
            return;
        buckets.assign(size, 0);
        for (uint32_t i = 0; i < hashes.size(); ++i)
            if (!richXml.contains(i))
                placeEntry(buckets, hashes[i], i);
    };
    if (!lookupBuilt) {
        lookupBuilt = true;
        hashes.resize(strings.size());
        for (uint32_t i = 0; i < strings.size(); ++i)
            hashes[i] = textHash(strings[i]);
        buckets.clear();
        grow(strings.size() + 1);
    }
    const uint32_t hash = textHash(text);
    const size_t mask = buckets.size() - 1;
    for (size_t at = hash & mask; buckets[at] != 0; at = (at + 1) & mask) {
        const uint32_t index = buckets[at] - 1;
        if (hashes[index] == hash && sameText(strings[index], text))
            return index;
    }
    const uint32_t index = uint32_t(strings.size());
    strings.push_back(text);
    hashes.push_back(hash);
    if ((size_t(index) + 1) * 2 > buckets.size())
        grow(size_t(index) + 1); // places the new entry too
    else
        placeEntry(buckets, hash, index);
    return index;
}

QString errorCode(uint32_t index)
{
    static const char *const codes[]
        = { "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#GETTING_DATA" };
    return QString::fromLatin1(index < 8 ? codes[index] : codes[6]);
}

uint32_t errorIndex(const QString &code)
{
    for (uint32_t i = 0; i < 8; ++i)
        if (errorCode(i) == code)
            return i;
    return 6; // #N/A for anything unknown
}

bool WorkbookData::partNameUsed(const QString &part) const
{
    if (zip && zip->find(part) >= 0)
        return true;
    for (const Sheet &s : sheets)
        if (s.partName.compare(part, Qt::CaseInsensitive) == 0)
            return true;
    return sharedStringsPart.compare(part, Qt::CaseInsensitive) == 0
        || stylesPart.compare(part, Qt::CaseInsensitive) == 0
        || workbookPart.compare(part, Qt::CaseInsensitive) == 0;
}

QString WorkbookData::freePartName(const QString &directory, const QString &stem, int first) const
{
    for (int n = std::max(first, 1);; ++n) {
        const QString part
            = directory + stem + (n == 1 ? QString() : QString::number(n)) + u".xml"_s;
        if (!partNameUsed(part))
            return part;
    }
}

QByteArray WorkbookData::readPart(const QString &name) const
{
    if (!zip)
        return {};
    return zip->read(name);
}

uint32_t CompactStrings::append(QStringView value)
{
    char16_t *out = extend(value.size());
    std::copy_n(value.utf16(), value.size(), out);
    return finish(value.size());
}

char16_t *CompactStrings::extend(qsizetype characters)
{
    const qsizetype used = starts.back();
    if (text.size() < size_t(used + characters))
        text.resize(std::max(size_t(used + characters), text.size() + text.size() / 2));
    return text.data() + used;
}

uint32_t CompactStrings::finish(qsizetype used)
{
    starts.push_back(starts.back() + used);
    return size() - 1;
}

void CompactStrings::truncate(uint32_t count)
{
    if (count < size())
        starts.resize(size_t(count) + 1);
}

uint32_t WorkbookData::addReadString(const QString &text)
{
    return compactStrings.active ? compactStrings.append(text) : strings.add(text);
}

void WorkbookData::truncateStrings(uint32_t count)
{
    if (compactStrings.active) {
        compactStrings.truncate(count);
        return;
    }
    strings.strings.resize(count);
    strings.dropLookup();
}

void WorkbookData::expandStrings()
{
    if (!compactStrings.active)
        return;
    std::vector<QString> expanded;
    expanded.reserve(compactStrings.size());
    for (uint32_t i = 0; i < compactStrings.size(); ++i)
        expanded.push_back(compactStrings.at(i).toString());
    strings.strings = std::move(expanded);
    strings.dropLookup();
    compactStrings = CompactStrings();
}

void WorkbookData::checkWritable()
{
    rememberRows = false;
    foundRow = {};
    if (readOnly)
        throw ReadOnly(u"工作簿以只读方式打开，不能修改：%1"_s.arg(QFileInfo(filePath).fileName()));
    expandStrings();
    if (!legacySource.isEmpty())
        convertLegacy();
}

void WorkbookData::convertLegacy()
{
    const QString shown = filePath.isEmpty() ? u"工作簿"_s : QFileInfo(filePath).fileName();
    if (encrypted)
        throw Unsupported(
            u"“%1”是加密的旧格式(xls)工作簿，不能直接修改：请在Excel/WPS中将它另存为xlsx"_s.arg(
                shown));
    WorkbookData converted;
    converted.package = convertLegacyToOoxml(legacySource, filePath);
    try {
        loadOoxml(converted);
    } catch (const FormatError &e) {
        throw FormatError(u"“%1”转换后无法读取"_s.arg(shown), e.detail());
    }
    if (converted.sheets.size() != sheets.size())
        throw Error(u"“%1”转换后工作表数目不符，请在Excel/WPS中将它另存为xlsx"_s.arg(shown),
            u"%1 sheets, %2 after conversion"_s.arg(sheets.size()).arg(converted.sheets.size()));
    // Worksheet handles and callers hold references to the sheets: the
    // converted sheets move into the same storage.
    std::vector<Sheet> fresh = std::move(converted.sheets);
    converted.sheets = std::move(sheets);
    for (size_t i = 0; i < fresh.size(); ++i)
        converted.sheets[i] = std::move(fresh[i]);
    converted.filePath = filePath;
    converted.isTemplate = isTemplate;
    converted.sourceFormat = FileFormat::Biff;
    converted.rowLimit = kBiffRowLimit;
    converted.activeSheet = activeSheet;
    *this = std::move(converted);
    zip = std::make_unique<ZipReader>(package); // it referred to the moved-from package
}

Sheet &WorkbookData::sheetAt(int index0)
{
    if (index0 < 0 || index0 >= int(sheets.size()))
        throw InvalidReference(
            u"工作表序号超出范围：%1（共%2个工作表）"_s.arg(index0 + 1).arg(sheets.size()));
    return sheets[size_t(index0)];
}

void WorkbookData::ensureSplit(Sheet &sheet)
{
    if (sheet.split)
        return;
    if (sheet.isChartSheet) {
        sheet.split = true;
        return;
    }
    try {
        splitSheet(sheet, readPart(sheet.partName));
    } catch (const std::bad_alloc &) {
        outOfMemory(sheet.partName);
    }
}

void WorkbookData::ensureCells(Sheet &sheet)
{
    if (sheet.cellsLoaded)
        return;
    // A sheet not split yet is parsed as it inflates; one split already (its
    // view or name was read first) from the bytes it holds.
    const bool streamed = !sheet.split && !sheet.isChartSheet;
    if (!streamed)
        ensureSplit(sheet);
    if (streamed || (!sheet.isChartSheet && !sheet.rawSheetData.isEmpty())) {
        const uint32_t poolSize = stringCount();
        try {
            if (!streamed || !streamSheet(*this, sheet)) {
                ensureSplit(sheet); // no such part: fails as reading it would
                parseSheetData(*this, sheet, sheet.rawSheetData);
            }
        } catch (...) {
            // Nothing half-read stays behind: a second attempt starts afresh.
            if (streamed) {
                sheet.split = false;
                sheet.head.clear();
                sheet.tail.clear();
            }
            sheet.rows.clear();
            foundRow = {};
            sheet.formulas.clear();
            truncateStrings(poolSize);
            try {
                throw;
            } catch (const std::bad_alloc &) {
                outOfMemory(sheet.partName);
            }
        }
    }
    if (!sheet.isChartSheet)
        parseColumnStyles(sheet);
    sheet.rawSheetData = QByteArray();
    sheet.cellsLoaded = true;
}

} // namespace detail

Workbook::Workbook()
    : d(std::make_unique<WorkbookData>())
{ }
Workbook::Workbook(Workbook &&other) noexcept = default;
Workbook &Workbook::operator=(Workbook &&other) noexcept = default;
Workbook::~Workbook() = default;

Workbook Workbook::open(const QString &path, const QString &password, OpenMode mode)
{
    Workbook wb = fromData(readFile(path), password, mode, path);
    wb.d->filePath = path;
    return wb;
}

Workbook Workbook::fromData(
    const QByteArray &content, const QString &password, OpenMode mode, const QString &fileName)
{
    try {
        return load(content, password, mode, fileName);
    } catch (const std::bad_alloc &) {
        outOfMemory(fileName);
    }
}

Workbook Workbook::load(
    const QByteArray &content, const QString &password, OpenMode mode, const QString &fileName)
{
    Workbook wb;
    const QString shown = fileName.isEmpty() ? u"工作簿"_s : QFileInfo(fileName).fileName();
    if (content.startsWith("PK\x03\x04") || content.startsWith("PK\x05\x06")) {
        wb.d->package = content;
    } else if (content.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
#ifdef TIANBIAO_HAVE_OFFICECRYPTO
        if (officecrypto::isEncryptedPackage(content)) {
            try {
                wb.d->package = officecrypto::decryptPackage(content, password);
            } catch (const officecrypto::WrongPassword &e) {
                throw WrongPassword(password.isEmpty()
                        ? u"工作簿“%1”有打开密码，请提供密码"_s.arg(shown)
                        : u"工作簿“%1”的密码不正确"_s.arg(shown),
                    e.detail());
            } catch (const officecrypto::IntegrityError &e) {
                throw TamperedFile(u"工作簿“%1”加密后被改动过，拒绝打开"_s.arg(shown), e.detail());
            } catch (const officecrypto::Unsupported &e) {
                throw Unsupported(u"工作簿“%1”使用了不支持的加密方式"_s.arg(shown), e.detail());
            } catch (const officecrypto::Error &e) {
                throw FormatError(u"工作簿“%1”已损坏，无法解密"_s.arg(shown), e.detail());
            }
            wb.d->encrypted = true;
        }
#else
        Q_UNUSED(password);
        if (content.contains(QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e", 31)))
            throw Unsupported(u"工作簿“%1”有打开密码，本程序未包含解密组件"_s.arg(shown));
#endif
        if (wb.d->package.isEmpty()) {
            // A legacy workbook: its values are read directly; opened for
            // editing, it is converted on its first change.
            loadLegacy(*wb.d, content, fileName, password);
            wb.d->readOnly = mode == OpenMode::ReadOnly;
            if (mode != OpenMode::ReadOnly)
                wb.d->legacySource = content;
            return wb;
        }
    } else {
        throw FormatError(u"“%1”不是Excel工作簿"_s.arg(shown), u"unknown signature"_s);
    }
    try {
        wb.d->openedReadOnly = mode == OpenMode::ReadOnly;
        loadOoxml(*wb.d);
    } catch (const FormatError &e) {
        throw FormatError(u"“%1”已损坏，无法作为工作簿读取"_s.arg(shown), e.detail());
    }
    return wb;
}

Workbook Workbook::create()
{
    return fromData(minimalPackage());
}

QString Workbook::filePath() const
{
    return d->filePath;
}
FileFormat Workbook::sourceFormat() const
{
    return d->sourceFormat;
}
bool Workbook::isReadOnly() const
{
    return d->readOnly;
}
bool Workbook::isTemplate() const
{
    return d->isTemplate;
}
bool Workbook::wasEncrypted() const
{
    return d->encrypted;
}
bool Workbook::uses1904Dates() const
{
    return d->date1904;
}
int Workbook::rowLimit() const
{
    return d->rowLimit;
}
int Workbook::sheetCount() const
{
    return int(d->sheets.size());
}

Worksheet Workbook::sheet(int index)
{
    d->sheetAt(index - 1);
    return Worksheet(d.get(), index - 1);
}

Worksheet Workbook::sheet(const QString &name)
{
    for (size_t i = 0; i < d->sheets.size(); ++i)
        if (d->sheets[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return Worksheet(d.get(), int(i));
    throw InvalidReference(u"找不到工作表：%1"_s.arg(name));
}

void Workbook::prepareForChanges()
{
    d->checkWritable();
}

Worksheet Workbook::addSheet(const QString &name)
{
    d->checkWritable();
    QString wanted = name;
    if (wanted.isEmpty()) {
        for (int n = int(d->sheets.size()) + 1;; ++n) {
            wanted = u"Sheet%1"_s.arg(n);
            if (d->renameCheck(-1, wanted).isEmpty())
                break;
        }
    }
    const QString problem = d->renameCheck(-1, wanted);
    if (!problem.isEmpty())
        throw InvalidSheetName(problem, wanted);
    Sheet sheet;
    sheet.name = wanted;
    sheet.isNew = true;
    uint32_t maxId = 0;
    for (const Sheet &s : d->sheets)
        maxId = std::max(maxId, s.sheetId);
    sheet.sheetId = maxId + 1;
    sheet.partName = d->freePartName(
        partDirectory(d->workbookPart) + u"worksheets/"_s, u"sheet"_s, int(sheet.sheetId));
    sheet.head
        = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\""
        + QByteArray(kMainNs) + "\" xmlns:r=\"" + QByteArray(kRelNs)
        + "\"><dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/>"
          "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    sheet.tail
        = "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
          "footer=\"0.3\"/></worksheet>";
    sheet.split = true;
    sheet.cellsLoaded = true;
    sheet.cellsModified = true;
    d->sheets.push_back(std::move(sheet));
    d->workbookModified = true;
    return Worksheet(d.get(), int(d->sheets.size()) - 1);
}

int Workbook::activeSheet() const
{
    return d->activeSheet + 1;
}

void Workbook::setActiveSheet(int index)
{
    Sheet &target = d->sheetAt(index - 1);
    if (d->activeSheet == index - 1)
        return;
    d->checkWritable();
    if (!d->readOnly) {
        d->setTabSelected(d->sheetAt(d->activeSheet), false);
        d->setTabSelected(target, true);
    }
    d->activeSheet = index - 1;
    d->workbookModified = true;
}

void Workbook::save(const QString &path, const QString &password)
{
    const QString lower = path.toLower();
    const bool asTemplate = lower.endsWith(u".xltx"_s) || lower.endsWith(u".xltm"_s);
    if (!password.isEmpty()) {
        writeFileSafely(path, saveToData(password, asTemplate));
        return;
    }
    // A plain package goes to the file as it is written: a large one is never held whole.
    d->checkWritable();
    writeFileSafely(path, [&](QIODevice &device) {
        try {
            d->writePackage(&device, asTemplate);
        } catch (const std::bad_alloc &) {
            outOfMemory(u"save"_s);
        }
    });
}

QByteArray Workbook::saveToData(const QString &password, bool asTemplate)
{
    d->checkWritable();
    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        try {
            d->writePackage(&buffer, asTemplate);
        } catch (const std::bad_alloc &) {
            outOfMemory(u"save"_s);
        }
    }
    if (password.isEmpty())
        return data;
#ifdef TIANBIAO_HAVE_OFFICECRYPTO
    try {
        return officecrypto::encryptPackage(data, password);
    } catch (const officecrypto::Error &e) {
        throw Error(u"工作簿加密失败"_s, e.detail());
    }
#else
    throw Unsupported(u"本程序未包含加密组件，不能保存带密码的工作簿"_s);
#endif
}

} // namespace workbook
