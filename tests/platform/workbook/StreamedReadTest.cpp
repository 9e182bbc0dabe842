// Sheets larger than one inflated piece are parsed piece by piece: every cell
// comes back whatever piece boundary its row straddled.

#include "ooxml/Zip.h"
#include "workbook/Workbook.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace workbook;

namespace {

// Row r (1-based) of the sheet: a mix of kinds, rows 7, 14, … left out.
QVariantList rowValues(int r)
{
    return { r, u"名称 & <%1>"_s.arg(r), u"  %1 "_s.arg(r * 3), double(r) / 8, r % 3 == 0,
        QVariant() };
}

TEST(StreamedRead, EveryCellOfAManyPieceSheetComesBack)
{
    constexpr int kRows = 60000; // some megabytes of sheet XML
    QTemporaryDir dir;
    const QString path = dir.filePath(u"large.xlsx"_s);
    {
        Workbook book = Workbook::create();
        Worksheet sheet = book.sheet(1);
        QList<QVariantList> rows;
        for (int i = 1; i <= kRows; ++i)
            rows.append(i % 7 == 0 ? QVariantList {} : rowValues(i));
        sheet.writeBlock(1, 1, rows);
        sheet.setFormula(kRows + 1, 1, u"SUM(A1:A%1)"_s.arg(kRows));
        sheet.setZoom(85);
        book.save(path);
    }
    Workbook book = Workbook::open(path, {}, OpenMode::ReadOnly);
    Worksheet sheet = book.sheet(1);
    int mismatches = 0;
    for (int i = 1; i <= kRows && mismatches < 5; ++i) {
        const QVariantList expected = i % 7 == 0 ? QVariantList(6) : rowValues(i);
        for (int c = 1; c <= 6; ++c) {
            const CellValue v = sheet.cell(i, c);
            const QVariant want = expected.at(c - 1);
            const bool same = want.isNull() ? v.isEmpty()
                : want.typeId() == QMetaType::QString
                ? v.type() == CellType::Text && v.toString() == want.toString()
                : want.typeId() == QMetaType::Bool
                ? v.type() == CellType::Boolean && v.toBool() == want.toBool()
                : v.toDouble() == want.toDouble();
            if (!same) {
                ++mismatches;
                ADD_FAILURE() << "row " << i << " column " << c << ": "
                              << v.toString().toStdString();
            }
        }
    }
    EXPECT_EQ(sheet.formula(kRows + 1, 1), u"SUM(A1:A%1)"_s.arg(kRows));
    EXPECT_EQ(sheet.extent(), (CellAddress { kRows + 1, 5 }));
    // The head and tail around the rows were kept.
    EXPECT_EQ(sheet.zoom(), 85);
}

// A one-sheet package whose sheet part is `sheetXml`.
QByteArray packageWithSheet(const QByteArray &sheetXml)
{
    Workbook book = Workbook::create();
    book.sheet(1).setCell(1, 1, CellValue::number(1)); // a styles and sheet part as usual
    const QByteArray source = book.saveToData();
    ooxml::ZipReader reader(source);
    QByteArray out;
    QBuffer device(&out);
    device.open(QIODevice::WriteOnly);
    ooxml::ZipWriter writer(&device);
    for (const ooxml::ZipEntry &entry : reader.entries())
        writer.add(entry.name,
            entry.name == u"xl/worksheets/sheet1.xml"_s ? sheetXml : reader.read(entry));
    writer.finish();
    return out;
}

const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

QByteArray prefixedRows(int rows)
{
    QByteArray xml;
    for (int r = 1; r <= rows; ++r)
        xml += "<x:row r=\"" + QByteArray::number(r) + "\"><x:c r=\"A" + QByteArray::number(r)
            + "\"><x:v>" + QByteArray::number(r) + "</x:v></x:c><x:c r=\"B" + QByteArray::number(r)
            + "\" t=\"inlineStr\"><x:is><x:t>甲&amp;" + QByteArray::number(r)
            + "</x:t></x:is></x:c></x:row>";
    return xml;
}

struct SheetCase
{
    const char *name;
    QByteArray xml;
    int rows; // expected extent().row; A(r) = r and B(r) = "甲&r" for r ≤ rows
    int zoom;
};

class StreamedSheet : public ::testing::TestWithParam<SheetCase>
{ };

TEST_P(StreamedSheet, ReadsCellsHeadAndTail)
{
    const SheetCase &c = GetParam();
    Workbook book = Workbook::fromData(packageWithSheet(c.xml));
    Worksheet sheet = book.sheet(1);
    EXPECT_EQ(sheet.extent().row, c.rows);
    for (const int r : { 1, c.rows / 2, c.rows }) {
        if (r < 1 || r > c.rows)
            continue;
        EXPECT_EQ(sheet.cell(r, 1).toDouble(), r) << r;
        EXPECT_EQ(sheet.cell(r, 2).toString(), u"甲&%1"_s.arg(r)) << r;
    }
    EXPECT_EQ(sheet.zoom(), c.zoom);
    // What was read saves and reads back.
    sheet.setCell(c.rows + 1, 1, CellValue::text(u"新"_s));
    Workbook again = Workbook::fromData(book.saveToData());
    EXPECT_EQ(again.sheet(1).cell(c.rows + 1, 1).toString(), u"新"_s);
    EXPECT_EQ(again.sheet(1).zoom(), c.zoom);
}

INSTANTIATE_TEST_SUITE_P(Sheets, StreamedSheet,
    ::testing::Values(
        SheetCase { "prefixed_many_pieces",
            "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"" + kMain
                + "\"><x:sheetViews><x:sheetView zoomScale=\"70\" workbookViewId=\"0\"/>"
                  "</x:sheetViews><x:sheetData>"
                + prefixedRows(40000)
                + "</x:sheetData><x:pageMargins left=\"1\" right=\"1\" "
                  "top=\"1\" bottom=\"1\" header=\"0\" footer=\"0\"/></x:worksheet>",
            40000, 70 },
        SheetCase { "empty_sheet_data",
            "<worksheet xmlns=\"" + kMain
                + "\"><sheetViews><sheetView zoomScale=\"70\" workbookViewId=\"0\"/>"
                  "</sheetViews><sheetData/></worksheet>",
            0, 70 },
        SheetCase { "no_sheet_data",
            "<worksheet xmlns=\"" + kMain
                + "\"><sheetViews><sheetView zoomScale=\"120\" workbookViewId=\"0\"/>"
                  "</sheetViews></worksheet>",
            0, 120 }),
    [](const ::testing::TestParamInfo<SheetCase> &sheetCase) {
        return std::string(sheetCase.param.name);
    });

// A sheet whose rows are cut off fails as damaged, also at a second attempt:
// nothing half-read stays behind.
TEST(StreamedRead, UnclosedSheetDataIsRefusedEveryTime)
{
    const QByteArray xml = "<x:worksheet xmlns:x=\"" + kMain + "\"><x:sheetData>"
        + prefixedRows(30000) + "</x:worksheet>";
    Workbook book = Workbook::fromData(packageWithSheet(xml));
    EXPECT_THROW(book.sheet(1).cell(1, 1), FormatError);
    EXPECT_THROW(book.sheet(1).cell(1, 1), FormatError);
}

} // namespace
