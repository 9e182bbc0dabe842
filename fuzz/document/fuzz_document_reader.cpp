// libFuzzer target for the document reader.
//
// Input: either a whole package (starting with "PK"), or the XML of the main
// document part, packed into a valid package (checksums right) so that the
// mutations reach the main-part reader instead of the zip checks. Compound
// files are skipped: a legacy document would start LibreOffice. Every
// readable input is filled (placeholders 1 to 50, values with markup, line
// breaks and control characters), written and read again; the written
// package must read.

#include "document/Document.h"
#include "document/Error.h"
#include "document/Replacer.h"
#include "ooxml/Zip.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

QByteArray pack(const QByteArray &mainXml)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    ooxml::ZipWriter zip(&buffer);
    zip.add(u"[Content_Types].xml"_s,
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml\"/></Types>");
    zip.add(u"_rels/.rels"_s,
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"word/document.xml\"/></Relationships>");
    zip.add(u"word/document.xml"_s, mainXml);
    zip.finish();
    return data;
}

QStringList placeholders()
{
    QStringList out;
    for (int k = 1; k <= 50; ++k)
        out.append(u"第%1处待替换"_s.arg(k));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (input.startsWith("\xD0\xCF\x11\xE0"))
        return 0;
    const QByteArray content = input.startsWith("PK") ? input : pack(input);
    static const QStringList finds = placeholders();
    static const QStringList values = { u"a&b<c>"_s, u"一\r\n二\t三"_s, u"\u0001\uFFFF"_s,
        u"第3处待替换"_s, QString(), u"\U0001F600"_s };
    try {
        const document::Document doc = document::Document::fromData(content, {}, u"fuzz.docx"_s);
        (void)doc.text();
        const document::Replacer replacer(doc, finds);
        const QByteArray written = replacer.toData(values);
        try {
            const document::Document again = document::Document::fromData(written);
            (void)document::Replacer(again, finds).toData({});
        } catch (const document::Error &) {
            // What the engine wrote must read again.
            std::abort();
        }
    } catch (const document::Error &) { }
    return 0;
}
