#include "document/Document.h"

#include "document/Error.h"
#include "document/detail/LegacyConversion.h"
#include "document/detail/MainPart.h"
#include "officecrypto/OfficeCrypto.h"
#include "ooxml/Relationships.h"
#include "ooxml/Xml.h"
#include "ooxml/Zip.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace document {

using namespace Qt::StringLiterals;
using detail::MainPart;
using ooxml::XmlScanner;
using ooxml::XmlToken;
using ooxml::ZipReader;

namespace detail {

struct DocumentData
{
    QString filePath;
    QString shownName;
    QByteArray package;
    std::unique_ptr<ZipReader> zip; // reads `package`
    QString mainPartName;
    bool isTemplate = false;
    bool encrypted = false;
    bool converted = false;
    std::optional<MainPart> main;
};

} // namespace detail

namespace {

constexpr QByteArrayView kDocumentType
    = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr QByteArrayView kTemplateType
    = "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
constexpr QByteArrayView kMacroDocumentType
    = "application/vnd.ms-word.document.macroEnabled.main+xml";
constexpr QByteArrayView kMacroTemplateType
    = "application/vnd.ms-word.template.macroEnabledTemplate.main+xml";

// The part the package's officeDocument relationship points at; empty when none.
QString mainPartName(const QByteArray &rels)
{
    for (const ooxml::Relationship &relation :
        ooxml::parseRelationships(rels, QString(), u"_rels/.rels"_s)) {
        if (!relation.external && ooxml::relationshipTypeIs(relation.type, u"officeDocument"))
            return relation.target;
    }
    return {};
}

// The content type [Content_Types].xml gives part `name`.
QByteArray contentType(const QByteArray &types, const QString &name)
{
    XmlScanner scanner(types, u"[Content_Types].xml"_s);
    const QString wanted = u'/' + name;
    for (XmlToken t = scanner.next(); t.kind != XmlToken::EndOfInput; t = scanner.next()) {
        if (!t.isStart() || t.localName() != "Override")
            continue;
        const QString part
            = ooxml::unescape(ooxml::attribute(t.attributes, "PartName").value_or(""));
        if (part.compare(wanted, Qt::CaseInsensitive) == 0)
            return ooxml::attribute(t.attributes, "ContentType").value_or("").toByteArray();
    }
    return {};
}

QByteArray decrypt(const QByteArray &content, const QString &password, const QString &shown)
{
    try {
        return officecrypto::decryptPackage(content, password);
    } catch (const officecrypto::WrongPassword &e) {
        throw WrongPassword(password.isEmpty() ? u"Word文档“%1”有打开密码，请提供密码"_s.arg(shown)
                                               : u"Word文档“%1”的密码不正确"_s.arg(shown),
            e.detail());
    } catch (const officecrypto::IntegrityError &e) {
        throw TamperedFile(u"Word文档“%1”加密后被改动过，拒绝打开"_s.arg(shown), e.detail());
    } catch (const officecrypto::Unsupported &e) {
        throw Unsupported(u"Word文档“%1”使用了不支持的加密方式"_s.arg(shown), e.detail());
    } catch (const officecrypto::Error &e) {
        throw FormatError(u"Word文档“%1”已损坏，无法解密"_s.arg(shown), e.detail());
    }
}

} // namespace

Document::Document()
    : d(std::make_unique<detail::DocumentData>())
{ }
Document::Document(Document &&other) noexcept = default;
Document &Document::operator=(Document &&other) noexcept = default;
Document::~Document() = default;

Document Document::open(const QString &path, const QString &password)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.exists())
        throw FileError(u"找不到Word文档：%1"_s.arg(shown));
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(u"无法读取Word文档：%1"_s.arg(shown), file.errorString());
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(u"无法读取Word文档：%1"_s.arg(shown), file.errorString());
    Document document = fromData(content, password, path);
    document.d->filePath = path;
    return document;
}

Document Document::fromData(
    const QByteArray &content, const QString &password, const QString &fileName)
{
    Document document;
    detail::DocumentData &data = *document.d;
    const QString shown = fileName.isEmpty() ? u"Word文档"_s : QFileInfo(fileName).fileName();
    data.shownName = shown;
    const auto notWord
        = [&](const QString &why) { return FormatError(u"“%1”不是Word文档"_s.arg(shown), why); };

    if (content.startsWith("PK\x03\x04") || content.startsWith("PK\x05\x06")) {
        data.package = content;
    } else if (officecrypto::isCompoundFile(content)) {
        if (officecrypto::isEncryptedPackage(content)) {
            data.package = decrypt(content, password, shown);
            data.encrypted = true;
        } else if (detail::isLegacyWordDocument(content)) {
            data.package = detail::convertLegacyDocument(content, shown);
            data.converted = true;
        } else {
            throw notWord(u"compound file without a WordDocument stream"_s);
        }
    } else {
        throw notWord(u"unknown signature"_s);
    }

    // Package failures become this engine's message naming the file.
    int mainIndex = -1;
    QByteArray type;
    try {
        data.zip = std::make_unique<ZipReader>(data.package);
        data.mainPartName = mainPartName(data.zip->read(u"_rels/.rels"_s));
        mainIndex = data.mainPartName.isEmpty() ? -1 : data.zip->find(data.mainPartName);
        if (mainIndex >= 0) {
            data.mainPartName = data.zip->entries().at(mainIndex).name;
            type = contentType(data.zip->read(u"[Content_Types].xml"_s), data.mainPartName);
        }
    } catch (const ooxml::Error &e) {
        throw FormatError(u"“%1”已损坏，无法作为Word文档读取"_s.arg(shown), e.detail());
    }
    if (mainIndex < 0)
        throw notWord(u"no main document part"_s);
    if (type == kTemplateType || type == kMacroTemplateType)
        data.isTemplate = true;
    else if (type != kDocumentType && type != kMacroDocumentType)
        throw notWord(u"main part content type: "_s + QString::fromUtf8(type));
    QByteArray mainXml;
    try {
        mainXml = data.zip->read(data.zip->entries().at(mainIndex));
    } catch (const ooxml::Error &e) {
        throw FormatError(u"“%1”已损坏，无法作为Word文档读取"_s.arg(shown), e.detail());
    }
    data.main.emplace(std::move(mainXml), data.mainPartName, shown);
    return document;
}

QString Document::filePath() const
{
    return d->filePath;
}
bool Document::isTemplate() const
{
    return d->isTemplate;
}
bool Document::wasEncrypted() const
{
    return d->encrypted;
}
bool Document::wasConverted() const
{
    return d->converted;
}

const detail::MainPart &Document::mainPart() const
{
    return *d->main;
}

QString Document::text() const
{
    QString out;
    for (const detail::Paragraph &paragraph : d->main->paragraphs()) {
        QString text = paragraph.text;
        text.remove(QChar(MainPart::kBoundary));
        out += text + u'\n';
    }
    return out;
}

QByteArray Document::packageWith(const QByteArray &mainPart, const QString &password) const
{
    QByteArray out;
    try {
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        ooxml::ZipWriter writer(&buffer);
        for (const ooxml::ZipEntry &entry : d->zip->entries()) {
            if (entry.name == d->mainPartName) {
                writer.add(entry.name, mainPart);
            } else if (d->isTemplate
                && entry.name.compare(u"[Content_Types].xml"_s, Qt::CaseInsensitive) == 0) {
                // Saved as a document, not as a template.
                QByteArray types = d->zip->read(entry);
                types.replace(kTemplateType, kDocumentType);
                types.replace(kMacroTemplateType, kMacroDocumentType);
                writer.add(entry.name, types);
            } else {
                writer.addRaw(entry, d->zip->raw(entry));
            }
        }
        writer.finish();
    } catch (const ooxml::Error &e) {
        throw Error(
            u"无法生成Word文档（%1）"_s.arg(d->shownName), e.message() + u" "_s + e.detail());
    }
    if (password.isEmpty())
        return out;
    try {
        return officecrypto::encryptPackage(out, password);
    } catch (const officecrypto::Error &e) {
        throw Error(u"Word文档加密失败（%1）"_s.arg(d->shownName), e.detail());
    }
}

} // namespace document
