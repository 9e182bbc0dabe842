// Benchmarks of the document engine.
//
// BM_ThousandDocuments: the Word report's loop — a one-page template with
// 50 placeholders (paragraphs, a table, some placeholders split over runs
// of different formatting) read once, then 1,000 documents filled with
// 50 values each and written to a folder (target: 1,000 in ≤ 3 s).
// BM_FillInMemory: the same without the files. BM_Open: reading the template.

#include "document/Document.h"
#include "document/Replacer.h"
#include "ooxml/Zip.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QStringList placeholders()
{
    QStringList out;
    for (int k = 1; k <= 50; ++k)
        out.append(u"第%1处待替换"_s.arg(k));
    return out;
}

QByteArray run(const QByteArray &text, const QByteArray &properties = {})
{
    return "<w:r><w:rPr><w:rFonts w:hint=\"eastAsia\"/>" + properties
        + "<w:sz w:val=\"24\"/></w:rPr><w:t>" + text + "</w:t></w:r>";
}

// A letter of one page: a heading, 25 paragraphs with a placeholder each
// (every fifth split over three runs), a 5 × 10 table holding the others.
QByteArray onePageTemplate()
{
    QByteArray body
        = "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + run("录用通知书", "<w:b/>") + "</w:p>";
    for (int k = 1; k <= 25; ++k) {
        const QByteArray number = QByteArray::number(k);
        body += "<w:p w:rsidR=\"00A1\"><w:pPr><w:spacing w:line=\"360\"/></w:pPr>"
            + run("第" + number + "项：");
        if (k % 5 == 0)
            body += run("第" + number + "处", "<w:b/>") + run("待", "<w:i/>")
                + run("替换", "<w:color w:val=\"FF0000\"/>");
        else
            body += run("第" + number + "处待替换");
        body += run("，请于报到时携带相关材料。") + "</w:p>";
    }
    body += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>";
    for (int row = 0; row < 5; ++row) {
        body += "<w:tr>";
        for (int column = 0; column < 10; ++column) {
            const int k = 26 + row * 5 + column / 2;
            const QByteArray number = QByteArray::number(k);
            const QByteArray text = column % 2 == 0 ? QByteArray("项目" + number)
                                                    : QByteArray("第" + number + "处待替换");
            body += "<w:tc><w:tcPr><w:tcW w:w=\"900\" w:type=\"dxa\"/></w:tcPr><w:p>" + run(text)
                + "</w:p></w:tc>";
        }
        body += "</w:tr>";
    }
    body += "</w:tbl>";
    const QByteArray main
        = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document "
          "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        + body
        + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" "
          "w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\"/></w:sectPr></w:body></w:document>";

    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    ooxml::ZipWriter zip(&buffer);
    zip.add(u"[Content_Types].xml"_s,
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/></Types>");
    zip.add(u"_rels/.rels"_s,
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"word/document.xml\"/></Relationships>");
    zip.add(u"word/document.xml"_s, main);
    // A styles part of a usual size, copied untouched into every document.
    QByteArray styles
        = "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
    for (int i = 0; i < 150; ++i)
        styles += "<w:style w:type=\"paragraph\" w:styleId=\"S" + QByteArray::number(i)
            + "\"><w:name w:val=\"Style " + QByteArray::number(i)
            + "\"/><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:style>";
    zip.add(u"word/styles.xml"_s, styles + "</w:styles>");
    zip.finish();
    return data;
}

QStringList values(int document)
{
    QStringList out;
    for (int k = 1; k <= 50; ++k)
        out.append(u"第%1行的值%2"_s.arg(document).arg(k));
    return out;
}

void BM_ThousandDocuments(benchmark::State &state)
{
    const QByteArray content = onePageTemplate();
    QTemporaryDir folder;
    for (auto _ : state) {
        const document::Document doc = document::Document::fromData(content);
        const document::Replacer replacer(doc, placeholders());
        for (int k = 1; k <= 1000; ++k)
            replacer.save(folder.filePath(QString::number(k) + u".doc"_s), values(k));
    }
    state.counters["documents"] = 1000;
}
BENCHMARK(BM_ThousandDocuments)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FillInMemory(benchmark::State &state)
{
    const QByteArray content = onePageTemplate();
    const document::Document doc = document::Document::fromData(content);
    const document::Replacer replacer(doc, placeholders());
    int k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(replacer.toData(values(++k)));
}
BENCHMARK(BM_FillInMemory)->Unit(benchmark::kMicrosecond);

void BM_Open(benchmark::State &state)
{
    const QByteArray content = onePageTemplate();
    for (auto _ : state) {
        const document::Document doc = document::Document::fromData(content);
        benchmark::DoNotOptimize(document::Replacer(doc, placeholders()).totalOccurrences());
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
