#include "DocumentFixtures.h"

#include "ooxml/Zip.h"

#include <QBuffer>
#include <QProcess>

namespace documenttest {

using namespace Qt::StringLiterals;

QByteArray mainPartXml(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
           "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
           "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
           "xmlns:v=\"urn:schemas-microsoft-com:vml\"><w:body>"
        + body + "<w:sectPr/></w:body></w:document>";
}

QByteArray package(const QByteArray &body, const char *mainType, const QByteArray &header)
{
    return packageOf(mainPartXml(body), mainType, header, kOfficeDocumentRelationship);
}

QByteArray packageOf(const QByteArray &mainXml, const char *mainType, const QByteArray &header,
    const char *relationshipType)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    ooxml::ZipWriter zip(&buffer);
    zip.add(u"[Content_Types].xml"_s,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\""
            + QByteArray(mainType)
            + "\"/><Override PartName=\"/word/header1.xml\" "
              "ContentType=\"application/"
              "vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
              "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
              "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/></Types>");
    zip.add(u"_rels/.rels"_s,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\""
            + QByteArray(relationshipType) + "\" Target=\"word/document.xml\"/></Relationships>");
    zip.add(u"word/_rels/document.xml.rels"_s,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
        "Target=\"header1.xml\"/><Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/><Relationship Id=\"rId5\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
        "Target=\"https://example.org/\" TargetMode=\"External\"/></Relationships>");
    zip.add(u"word/document.xml"_s, mainXml);
    zip.add(u"word/header1.xml"_s,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:hdr "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:p><w:r><w:t>"
            + header + "</w:t></w:r></w:p></w:hdr>");
    zip.add(u"word/styles.xml"_s,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>");
    zip.finish();
    return data;
}

QByteArray part(const QByteArray &package, const QString &name)
{
    const ooxml::ZipReader zip(package);
    return zip.read(name);
}

QByteArray rawPart(const QByteArray &package, const QString &name)
{
    const ooxml::ZipReader zip(package);
    const int index = zip.find(name);
    return index < 0 ? QByteArray() : zip.raw(zip.entries().at(index)).toByteArray();
}

QStringList placeholders(int n)
{
    QStringList out;
    for (int k = 1; k <= n; ++k)
        out.append(u"第%1处待替换"_s.arg(k));
    return out;
}

QString docxTool()
{
    return QStringLiteral(TIANBIAO_TEST_SOURCE_DIR "/tests/platform/document/docx-tool.py");
}

QByteArray runDocxTool(const QStringList &arguments, QString *error, int timeoutMs)
{
    QProcess process;
    process.start(u"/usr/bin/python3"_s, QStringList { docxTool() } + arguments);
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        *error = u"docx-tool.py did not run"_s;
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QString::fromUtf8(process.readAllStandardError());
        return {};
    }
    return process.readAllStandardOutput();
}

} // namespace documenttest
