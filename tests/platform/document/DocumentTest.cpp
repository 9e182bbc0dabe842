#include "DocumentFixtures.h"

#include "document/Document.h"
#include "document/Error.h"
#include "document/Replacer.h"
#include "officecrypto/CompoundFileWriter.h"
#include "officecrypto/OfficeCrypto.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace documenttest;

namespace {

const QByteArray kBody = "<w:p><w:r><w:t>第1处待替换</w:t></w:r></w:p>";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DocumentPackage, EveryUntouchedPartIsCopiedByteForByte)
{
    const QByteArray original = package(kBody);
    const document::Document doc = document::Document::fromData(original, {}, u"t.docx"_s);
    const QByteArray filled = document::Replacer(doc, placeholders(1)).toData({ u"值"_s });
    for (const QString &name : { u"[Content_Types].xml"_s, u"_rels/.rels"_s,
             u"word/_rels/document.xml.rels"_s, u"word/header1.xml"_s, u"word/styles.xml"_s })
        EXPECT_EQ(rawPart(filled, name), rawPart(original, name)) << name.toStdString();
    EXPECT_TRUE(part(filled, u"word/header1.xml"_s).contains("页眉第1处待替换"))
        << "headers are not searched";
    EXPECT_TRUE(part(filled, u"word/document.xml"_s).contains("值"));
}

TEST(DocumentPackage, TemplateIsSavedAsDocument)
{
    const document::Document doc
        = document::Document::fromData(package(kBody, kTemplateType), {}, u"t.dotx"_s);
    EXPECT_TRUE(doc.isTemplate());
    const QByteArray filled = document::Replacer(doc, placeholders(1)).toData({ u"值"_s });
    const QByteArray types = part(filled, u"[Content_Types].xml"_s);
    EXPECT_TRUE(types.contains(kDocumentType));
    EXPECT_FALSE(types.contains("template"));
    EXPECT_FALSE(document::Document::fromData(filled).isTemplate());
}

TEST(DocumentPackage, EncryptedDocumentOpensWithItsPasswordAndSavesEncrypted)
{
    const QByteArray encrypted = officecrypto::encryptPackage(package(kBody), u"口令1"_s);
    const document::Document doc
        = document::Document::fromData(encrypted, u"口令1"_s, u"密.docx"_s);
    EXPECT_TRUE(doc.wasEncrypted());
    const QByteArray filled
        = document::Replacer(doc, placeholders(1)).toData({ u"值"_s }, u"口令1"_s);
    ASSERT_TRUE(officecrypto::isEncryptedPackage(filled));
    EXPECT_TRUE(document::Document::fromData(filled, u"口令1"_s).text().contains(u"值"_s));

    try {
        (void)document::Document::fromData(encrypted, u"错"_s, u"密.docx"_s);
        FAIL() << "a wrong password opened the document";
    } catch (const document::WrongPassword &e) {
        EXPECT_TRUE(e.message().contains(u"密.docx"_s));
    }
}

// Content that is no Word document, or a damaged one: each gives the error
// kind named, with the file's name in its message.
struct BadContent
{
    const char *name;
    std::function<QByteArray()> content;
    enum Kind { Format, Password } kind;
};

void PrintTo(const BadContent &c, std::ostream *out)
{
    *out << c.name;
}

QByteArray truncated()
{
    const QByteArray whole = package(kBody);
    return whole.left(whole.size() / 2);
}

const BadContent kBadContents[] = {
    { "Empty", [] { return QByteArray(); }, BadContent::Format },
    { "Text", [] { return QByteArray("第1处待替换"); }, BadContent::Format },
    { "TruncatedZip", truncated, BadContent::Format },
    { "Workbook",
        [] {
            return package(kBody,
                "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
        },
        BadContent::Format },
    { "MismatchedTags", [] { return package("<w:p><w:r><w:t>x</w:t></w:p></w:r>"); },
        BadContent::Format },
    { "ElementInsideText", [] { return package("<w:p><w:r><w:t>x<w:b/></w:t></w:r></w:p>"); },
        BadContent::Format },
    { "UnclosedBody",
        [] { return packageOf(mainPartXml(kBody).replace("</w:body></w:document>", "")); },
        BadContent::Format },
    { "RootIsNoDocument",
        [] { return packageOf(mainPartXml(kBody).replace("w:document", "w:hdr")); },
        BadContent::Format },
    { "NoMainRelationship",
        [] {
            return packageOf(mainPartXml(kBody), kDocumentType, {},
                "http://schemas.openxmlformats.org/officeDocument/2006/relationships/other");
        },
        BadContent::Format },
    { "EncryptedWithoutPassword",
        [] { return officecrypto::encryptPackage(package(kBody), u"pw"_s); },
        BadContent::Password },
    { "CompoundFileThatIsAWorkbookPackage",
        [] {
            return officecrypto::encryptPackage(
                package(kBody,
                    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"),
                {});
        },
        BadContent::Format },
};

class BadDocument : public ::testing::TestWithParam<BadContent>
{ };

TEST_P(BadDocument, IsRefusedNamingTheFile)
{
    const BadContent &c = GetParam();
    try {
        (void)document::Document::fromData(c.content(), {}, u"/x/报告.docx"_s);
        FAIL() << "accepted";
    } catch (const document::FormatError &e) {
        EXPECT_EQ(c.kind, BadContent::Format) << e.detail().toStdString();
        EXPECT_TRUE(e.message().contains(u"报告.docx"_s)) << e.message().toStdString();
    } catch (const document::WrongPassword &e) {
        EXPECT_EQ(c.kind, BadContent::Password);
        EXPECT_TRUE(e.message().contains(u"报告.docx"_s));
    }
}

INSTANTIATE_TEST_SUITE_P(Contents, BadDocument, ::testing::ValuesIn(kBadContents),
    [](const ::testing::TestParamInfo<BadContent> &testInfo) {
        return std::string(testInfo.param.name);
    });

TEST(DocumentFile, MissingFileIsNamed)
{
    try {
        (void)document::Document::open(u"/nonexistent/通知.docx"_s);
        FAIL();
    } catch (const document::FileError &e) {
        EXPECT_TRUE(e.message().contains(u"通知.docx"_s));
    }
}

// Without LibreOffice a legacy document is refused with a message naming
// the file and what to do.
TEST(DocumentFile, LegacyDocumentWithoutLibreOfficeSaysWhatToDo)
{
    officecrypto::CompoundFileWriter writer;
    writer.addStream(u"WordDocument"_s, QByteArray(600, '\x11'));
    const QByteArray legacy = writer.toByteArray();
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    try {
        (void)document::Document::fromData(legacy, {}, u"/x/旧通知.doc"_s);
        ADD_FAILURE() << "accepted";
    } catch (const document::Unsupported &e) {
        EXPECT_TRUE(e.message().contains(u"旧通知.doc"_s));
        EXPECT_TRUE(e.message().contains(u"docx"_s));
        EXPECT_TRUE(e.message().contains(u"LibreOffice"_s));
    }
    qputenv("PATH", path);
}

// A template made by python-docx: filled, read back by python-docx.
TEST(PythonDocxTemplate, FilledValuesAndFirstRunFormattingReadBack)
{
    QTemporaryDir dir;
    const QString templatePath = dir.filePath(u"模板.docx"_s);
    QString error;
    runDocxTool({ u"make-template"_s, templatePath, u"--header"_s }, &error);
    if (!error.isEmpty())
        GTEST_SKIP() << "python-docx: " << error.toStdString();
    const QByteArray before = readAll(templatePath);

    const document::Document doc = document::Document::open(templatePath);
    const document::Replacer replacer(doc, placeholders(50));
    EXPECT_EQ(replacer.occurrences(11), 2);
    EXPECT_EQ(replacer.occurrences(6), 0) << "placeholder 7 is in the header only";
    QStringList values;
    for (int k = 1; k <= 50; ++k)
        values.append(u"值%1"_s.arg(k));
    values[0] = u"张三 & <李四>"_s;
    const QString out = dir.filePath(u"1.doc"_s);
    replacer.save(out, values);
    EXPECT_EQ(readAll(templatePath), before) << "the template is never written";

    const QByteArray json = runDocxTool({ u"read"_s, out }, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QJsonObject read = QJsonDocument::fromJson(json).object();
    const QJsonArray paragraphs = read.value(u"paragraphs"_s).toArray();
    ASSERT_EQ(paragraphs.size(), 4);
    EXPECT_EQ(paragraphs[1].toObject().value(u"text"_s).toString(),
        u"姓名：张三 & <李四>，部门：值3。"_s);
    const QJsonObject split = paragraphs[2].toObject();
    EXPECT_EQ(split.value(u"text"_s).toString(), u"split:值2。尾"_s);
    const QJsonArray runs = split.value(u"runs"_s).toArray();
    ASSERT_EQ(runs.size(), 5);
    EXPECT_EQ(runs[1].toObject().value(u"text"_s).toString(), u"值2"_s);
    EXPECT_TRUE(runs[1].toObject().value(u"bold"_s).toBool()) << "the first run's formatting";
    EXPECT_EQ(runs[2].toObject().value(u"text"_s).toString(), QString());
    EXPECT_EQ(runs[3].toObject().value(u"text"_s).toString(), QString());
    EXPECT_EQ(runs[3].toObject().value(u"color"_s).toString(), u"FF0000"_s);
    EXPECT_EQ(paragraphs[3].toObject().value(u"text"_s).toString(),
        u"重复：值12 与 值12；保留：第51处待替换。"_s);
    const QJsonArray cells = read.value(u"cells"_s).toArray();
    EXPECT_TRUE(cells.contains(u"值4"_s));
    EXPECT_TRUE(cells.contains(u"内层值5"_s)) << "nested table";
    EXPECT_EQ(read.value(u"headers"_s).toArray().at(0).toString(), u"页眉第7处待替换"_s);
}

} // namespace
