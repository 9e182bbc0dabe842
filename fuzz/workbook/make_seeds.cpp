// Writes seed inputs for fuzz_workbook_reader in its part-list form:
//   fuzz_workbook_seeds FOLDER

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_workbook_seeds FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const char *const main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray sheets[] = {
        QByteArray("<worksheet ") + main
            + "><dimension ref=\"A1:C3\"/><sheetViews><sheetView tabSelected=\"1\" "
              "zoomScale=\"120\">"
              "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
              "<selection pane=\"bottomLeft\" activeCell=\"B3\" "
              "sqref=\"B3\"/></sheetView></sheetViews>"
              "<cols><col min=\"1\" max=\"2\" width=\"12\" style=\"1\"/></cols><sheetData>"
              "<row r=\"1\" spans=\"1:3\" ht=\"20\" customHeight=\"1\"><c r=\"A1\" "
              "t=\"s\"><v>0</v></c>"
              "<c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" "
              "t=\"inlineStr\"><is><t>内联</t></is></c></row>"
              "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>44931</v></c><c r=\"B2\" t=\"b\"><v>1</v></c>"
              "<c r=\"C2\"><f>A2*2</f><v>89862</v></c></row>"
              "<row r=\"3\"><c r=\"A3\" t=\"e\"><v>#N/A</v></c><c r=\"B3\" t=\"str\"><f "
              "t=\"shared\" ref=\"B3:B4\" si=\"0\">"
              "\"x\"&amp;\"y\"</f><v>xy</v></c><c r=\"C3\" "
              "t=\"d\"><v>2023-01-05T08:00:00</v></c></row>"
              "</sheetData><mergeCells count=\"1\"><mergeCell "
              "ref=\"A5:B5\"/></mergeCells></worksheet>",
        QByteArray(
            "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<x:sheetData><x:row><x:c><x:v>1.5E3</x:v></x:c><x:c t=\"s\"><x:v>0</x:v></x:c></x:row>"
            "</x:sheetData></x:worksheet>"),
    };
    const QByteArray sst = QByteArray("<sst ") + main
        + "><si><t>序号 &amp; 名称</t></si><si><r><rPr><b/></rPr><t>粗</t></r>"
          "<r><t xml:space=\"preserve\"> 细_x000D_</t></r><rPh sb=\"0\" "
          "eb=\"1\"><t>ふ</t></rPh></si></sst>";
    const QByteArray styles = QByteArray("<styleSheet ") + main
        + "><numFmts count=\"1\"><numFmt numFmtId=\"164\" "
          "formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;\"/>"
          "</numFmts><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\" "
          "applyNumberFormat=\"1\">"
          "<alignment horizontal=\"center\"/></xf></cellXfs></styleSheet>";
    const QByteArray workbook = QByteArray("<workbook ") + main
        + " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
          "<workbookPr date1904=\"1\"/><bookViews><workbookView activeTab=\"0\"/></bookViews>"
          "<sheets><sheet name=\"数据\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
          "<definedNames><definedName name=\"区\">数据!$A$1:$C$3</definedName></definedNames>"
          "<calcPr calcId=\"1\"/></workbook>";
    int n = 0;
    for (const QByteArray &sheet : sheets) {
        const QByteArray full = QByteArray("\x01" + sst + "\x01" + styles + "\x01" + workbook);
        for (const QByteArray &tail : { QByteArray("\x01" + sst), full }) {
            QFile file(folder + QStringLiteral("/seed%1").arg(++n));
            if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(sheet + tail)) < 0)
                return 1;
        }
    }
    return 0;
}
