// libFuzzer target for the OOXML reader of the workbook engine.
//
// Input: either a whole package (starting with "PK"), or the parts of one
// separated by 0x01 bytes: worksheet XML, shared strings XML, styles XML,
// workbook XML. The second form is packed into a valid zip (checksums
// right) so the mutations reach the XML readers instead of the CRC check.
// Every readable input is then read, changed, saved and read again.

#include "ooxml/Zip.h"
#include "workbook/CellView.h"
#include "workbook/Workbook.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;
using namespace workbook;

namespace {

QByteArray pack(const QByteArray &input)
{
    QList<QByteArray> pieces = input.split('\x01');
    while (pieces.size() < 4)
        pieces.append(QByteArray());
    const QByteArray workbookXml = pieces[3].isEmpty()
        ? QByteArray(
            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
        : pieces[3];
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    ooxml::ZipWriter zip(&buffer);
    zip.add(u"[Content_Types].xml"_s,
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml\"/></Types>");
    zip.add(u"_rels/.rels"_s,
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    zip.add(u"xl/workbook.xml"_s, workbookXml);
    zip.add(u"xl/_rels/workbook.xml.rels"_s,
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/styles\" Target=\"styles.xml\"/>"
        "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/calcChain\" Target=\"calcChain.xml\"/></Relationships>");
    zip.add(u"xl/worksheets/sheet1.xml"_s, pieces[0]);
    zip.add(u"xl/sharedStrings.xml"_s, pieces[1]);
    if (!pieces[2].isEmpty())
        zip.add(u"xl/styles.xml"_s, pieces[2]);
    zip.add(u"xl/calcChain.xml"_s, "<calcChain/>");
    zip.finish();
    return data;
}

void exercise(Workbook &book)
{
    for (int s = 1; s <= std::min(book.sheetCount(), 4); ++s) {
        Worksheet sheet = book.sheet(s);
        const CellAddress extent = sheet.extent();
        for (int r = 1; r <= std::min(extent.row, 64); ++r)
            for (int c = 1; c <= std::min(extent.column, 64); ++c) {
                (void)sheet.cell(r, c).toString();
                (void)sheet.formula(r, c);
                (void)sheet.numberFormat(r, c);
            }
        (void)sheet.lastRow(1);
        (void)sheet.end({ 1, 51 }, Direction::Left);
        (void)sheet.end({ 2, 2 }, Direction::Down);
        (void)sheet.zoom();
        (void)sheet.activeCell();
        sheet.setCell(2, 2, CellValue::text(u"12.5"_s));
        sheet.setCell(3, 3, CellValue::date(QDate(2023, 1, 5)));
        sheet.convertTextToNumbers({ { 1, 1 }, { 64, 64 } }, { 3 });
        sheet.setNumberFormat({ { 2, 3 }, { 4, 3 } }, u"yyyy/m/d;@"_s);
        sheet.setZoom(85);
        sheet.setActiveCell({ 2, 1 });
        sheet.rename(u"改名%1"_s.arg(s));
    }
    book.setActiveSheet(book.sheetCount());
    const QByteArray saved = book.saveToData();
    Workbook again = Workbook::fromData(saved);
    for (int s = 1; s <= std::min(again.sheetCount(), 4); ++s)
        (void)again.sheet(s).cell(2, 2);
}

// A workbook opened read-only: its cells visited straight from the parts,
// then loaded, then a change (the compact shared strings move into the pool).
void exerciseReadOnly(const QByteArray &input)
{
    Workbook book = Workbook::fromData(input, {}, OpenMode::ReadOnly);
    for (int s = 1; s <= std::min(book.sheetCount(), 4); ++s) {
        Worksheet sheet = book.sheet(s);
        qsizetype characters = 0;
        sheet.visitCells([&characters](const CellView &cell) {
            characters += cell.text.size() + cell.format.size();
            (void)cell.toValue();
        });
        (void)sheet.extent();
        sheet.visitCells([](const CellView &cell) { (void)cell.toValue(); });
        (void)sheet.cell(1, 1);
    }
    book.sheet(1).setCell(1, 1, CellValue::text(u"改"_s));
    (void)book.saveToData();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    // Compound files are the other fuzzer's; legacy conversion would start LibreOffice.
    if (input.startsWith("\xD0\xCF\x11\xE0"))
        return 0;
    if (!input.startsWith("PK"))
        input = pack(input);
    try {
        Workbook book = Workbook::fromData(input);
        exercise(book);
    } catch (const workbook::Error &) {
        // Refusing damaged input is the expected outcome.
    }
    try {
        exerciseReadOnly(input);
    } catch (const workbook::Error &) { }
    return 0;
}
