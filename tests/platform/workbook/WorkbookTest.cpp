#include "OutsideReader.h"

#include "ooxml/Zip.h"
#include "workbook/Workbook.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

using namespace Qt::StringLiterals;
using namespace workbook;
using testsupport::readerJson;

namespace {

const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const QByteArray kMain
    = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// A package from parts, as a producer other than us might write it.
QByteArray package(const QList<std::pair<QString, QByteArray>> &parts)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    ooxml::ZipWriter zip(&buffer);
    for (const auto &[name, content] : parts)
        zip.add(name, content);
    zip.finish();
    return data;
}

// A one-sheet package with the given sheetData and shared strings.
QByteArray sheetPackage(const QByteArray &sheetData, const QByteArray &sharedStrings = {},
    const QByteArray &styles = {})
{
    QList<std::pair<QString, QByteArray>> parts = {
        { u"[Content_Types].xml"_s,
            kDecl
                + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"rels\" "
                  "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                  "<Override PartName=\"/xl/workbook.xml\" "
                  "ContentType=\"application/"
                  "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                  "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                  "ContentType=\"application/"
                  "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                  "<Override PartName=\"/xl/sharedStrings.xml\" "
                  "ContentType=\"application/"
                  "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                  "</Types>" },
        { u"_rels/.rels"_s,
            kDecl
                + "<Relationships "
                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                  "officeDocument\" Target=\"xl/workbook.xml\"/>"
                  "</Relationships>" },
        { u"xl/workbook.xml"_s,
            kDecl + "<workbook " + kMain
                + "><sheets><sheet name=\"表一\" sheetId=\"1\" "
                  "r:id=\"rId1\"/></sheets></workbook>" },
        { u"xl/_rels/workbook.xml.rels"_s,
            kDecl
                + "<Relationships "
                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                  "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                  "<Relationship Id=\"rId2\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                  "sharedStrings\" Target=\"sharedStrings.xml\"/>"
                  "<Relationship Id=\"rId3\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                  "styles\" Target=\"styles.xml\"/>"
                  "</Relationships>" },
        { u"xl/worksheets/sheet1.xml"_s,
            kDecl + "<worksheet " + kMain + ">" + sheetData + "</worksheet>" },
        { u"xl/sharedStrings.xml"_s,
            kDecl + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                + sharedStrings + "</sst>" },
    };
    if (!styles.isEmpty())
        parts.append({ u"xl/styles.xml"_s, kDecl + styles });
    return package(parts);
}

QJsonObject cellsOf(const QJsonObject &dump, int sheet)
{
    return dump[u"sheets"_s].toArray()[sheet - 1].toObject()[u"cells"_s].toObject();
}

QString saveTo(Workbook &book, const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    book.save(path);
    return path;
}

} // namespace

TEST(Workbook, WrittenValuesReadBackHereAndInOpenpyxl)
{
    const struct
    {
        const char *address;
        CellValue value;
        const char *openpyxlType;
        QVariant openpyxlValue;
    } cases[] = {
        { "A1", CellValue::number(12.5), "number", 12.5 },
        { "A2", CellValue::number(-1e20), "number", -1e20 },
        { "A3", CellValue::text(u"苹果 & <梨> \"引号\""_s), "text", u"苹果 & <梨> \"引号\""_s },
        { "A4", CellValue::text(u"00123"_s), "text", u"00123"_s },
        { "A5", CellValue::text(u"  前后空格  "_s), "text", u"  前后空格  "_s },
        { "A6", CellValue::text(u"第一行\n第二行"_s), "text", u"第一行\n第二行"_s },
        { "A7", CellValue::text(u"_x0041_ stays literal"_s), "text", u"_x0041_ stays literal"_s },
        { "A8", CellValue::boolean(true), "boolean", true },
        { "A9", CellValue::date(QDate(2023, 1, 5)), "datetime", u"2023-01-05T00:00:00"_s },
        { "A10", CellValue::dateTime(QDateTime(QDate(2023, 1, 5), QTime(8, 30), Qt::UTC)),
            "datetime", u"2023-01-05T08:30:00"_s },
        { "A11", CellValue::error(u"#N/A"_s), "error", u"#N/A"_s },
        { "B1", CellValue::text(QString(5100, u'x')), "text", QString(5100, u'x') },
    };
    Workbook book = Workbook::create();
    Worksheet sheet = book.sheet(1);
    for (const auto &c : cases)
        sheet.setCell(QString::fromLatin1(c.address), c.value);
    sheet.setCell(u"C1"_s, CellValue::text(u"control\x01char"_s));

    // Read back by this engine.
    Workbook again = Workbook::fromData(book.saveToData());
    for (const auto &c : cases) {
        const CellValue got = again.sheet(1).cell(QString::fromLatin1(c.address));
        EXPECT_EQ(got.type(), c.value.type()) << c.address;
        EXPECT_EQ(got.toString(), c.value.toString()) << c.address;
    }
    EXPECT_EQ(again.sheet(1).cell(u"C1"_s).toString(), u"control\x01char"_s);
    EXPECT_EQ(again.sheet(1).cell(u"A9"_s).numberFormat(), u"yyyy/m/d;@"_s);

    // Read by openpyxl.
    QTemporaryDir dir;
    const QJsonObject cells
        = cellsOf(readerJson(u"openpyxl"_s, saveTo(book, dir, u"values.xlsx"_s)), 1);
    for (const auto &c : cases) {
        const QJsonObject cell = cells[QString::fromLatin1(c.address)].toObject();
        EXPECT_EQ(cell[u"type"_s].toString(), QString::fromLatin1(c.openpyxlType)) << c.address;
        EXPECT_EQ(cell[u"value"_s].toVariant(), c.openpyxlValue) << c.address;
    }
}

TEST(Workbook, BlockWriteKeepsTypesAndClearsNulls)
{
    Workbook book = Workbook::create();
    Worksheet sheet = book.sheet(1);
    sheet.setCell(u"C3"_s, CellValue::text(u"旧值"_s));
    sheet.writeBlock(2, 1,
        { { 1, u"00123"_s, QVariant() }, { 2, 3.5, QDate(2023, 1, 5) },
            { qlonglong(3), QVariant(QMetaType(QMetaType::QString)), true } });
    EXPECT_EQ(sheet.cell(u"B2"_s), CellValue::text(u"00123"_s)); // text stays text
    EXPECT_EQ(sheet.cell(u"B3"_s), CellValue::number(3.5));
    EXPECT_TRUE(sheet.cell(u"C2"_s).isEmpty());
    EXPECT_TRUE(sheet.cell(u"B4"_s).isEmpty()); // NULL of a text column
    EXPECT_EQ(sheet.cell(u"C3"_s).type(), CellType::DateTime); // overwrote the old value
    EXPECT_EQ(sheet.cell(u"C4"_s), CellValue::boolean(true));
    EXPECT_EQ(sheet.extent(), (CellAddress { 4, 3 }));
}

TEST(Workbook, FillFixupsConvertTextsAndShareOneStyle)
{
    Workbook book = Workbook::create();
    Worksheet sheet = book.sheet(1);
    QList<QVariantList> rows;
    for (int i = 1; i <= 200; ++i)
        rows.append(
            { i, u"%1"_s.arg(i * 1.5), u"编号%1"_s.arg(i), u"2023-01-05"_s, u"2023-01-05"_s });
    sheet.writeBlock(2, 1, rows);
    sheet.setCell(u"A202"_s, CellValue::text(u"7"_s)); // column A is outside the pass
    sheet.convertTextToNumbers(CellRange::parse(u"B2:E201"_s), { columnNumber(u"D"_s) });
    sheet.setNumberFormat(CellRange::parse(u"D2:D201"_s), u"yyyy/m/d;@"_s);

    EXPECT_EQ(sheet.cell(u"B3"_s), CellValue::number(3));
    EXPECT_EQ(sheet.cell(u"C3"_s), CellValue::text(u"编号2"_s));
    EXPECT_EQ(
        sheet.cell(u"D3"_s), CellValue::dateTime(44931, u"yyyy/m/d;@"_s)); // a listed date column
    EXPECT_EQ(sheet.cell(u"E3"_s), CellValue::text(u"2023-01-05"_s)); // not listed: unchanged
    EXPECT_EQ(sheet.cell(u"A202"_s), CellValue::text(u"7"_s));

    QTemporaryDir dir;
    const QString path = saveTo(book, dir, u"fixups.xlsx"_s);
    const QJsonObject cells = cellsOf(readerJson(u"openpyxl"_s, path), 1);
    EXPECT_EQ(cells[u"D201"_s].toObject()[u"value"_s].toString(), u"2023-01-05T00:00:00"_s);
    EXPECT_EQ(cells[u"D201"_s].toObject()[u"format"_s].toString(), u"yyyy/m/d;@"_s);
    // 200 formatted cells share one new style.
    const QString styles
        = readerJson(u"parts"_s, path)[u"text"_s].toObject()[u"xl/styles.xml"_s].toString();
    EXPECT_EQ(styles.count(u"<xf "_s), 1 + 1 + 1)
        << styles.toStdString(); // style xf, normal, the date
}

TEST(Workbook, EndMovesFollowTheSpreadsheet)
{
    // Column B: rows 2-4 filled, 5-6 empty, 7-8 filled. Row 10: A, B, C, then F.
    Workbook book = Workbook::create();
    Worksheet sheet = book.sheet(1);
    for (const char *a : { "B2", "B3", "B4", "B7", "B8", "A10", "B10", "C10", "F10" })
        sheet.setCell(QString::fromLatin1(a), CellValue::number(1));
    const struct
    {
        const char *from;
        Direction direction;
        const char *to;
    } cases[] = {
        { "B2", Direction::Down, "B4" },
        { "B4", Direction::Down, "B7" },
        { "B5", Direction::Down, "B7" },
        { "B8", Direction::Down, "B10" },
        { "B10", Direction::Down, "B1048576" },
        { "B8", Direction::Up, "B7" },
        { "B7", Direction::Up, "B4" },
        { "B6", Direction::Up, "B4" },
        { "B2", Direction::Up, "B1" },
        { "B1", Direction::Up, "B1" },
        { "A10", Direction::Right, "C10" },
        { "C10", Direction::Right, "F10" },
        { "F10", Direction::Right, "XFD10" },
        { "AY10", Direction::Left, "F10" },
        { "E10", Direction::Left, "C10" },
        { "A10", Direction::Left, "A10" },
    };
    for (const auto &c : cases) {
        const CellAddress got
            = sheet.end(CellAddress::parse(QString::fromLatin1(c.from)), c.direction);
        EXPECT_EQ(got.toString(), QString::fromLatin1(c.to)) << c.from << " " << int(c.direction);
    }
    EXPECT_EQ(sheet.lastRow(2), 10);
    EXPECT_EQ(sheet.lastRow(4), 1); // empty column
    // As in the spreadsheet, a filled limit cell with an empty cell above it moves on upwards.
    sheet.setCell(u"D1048576"_s, CellValue::number(1));
    EXPECT_EQ(sheet.lastRow(4), 1);
}

TEST(Workbook, SheetNamesFollowTheSpreadsheetRules)
{
    Workbook book = Workbook::create();
    book.addSheet(u"汇总"_s);
    Worksheet first = book.sheet(1);
    for (const QString &bad : { u""_s, u"   "_s, u"a:b"_s, u"a/b"_s, u"a\\b"_s, u"a?b"_s, u"a*b"_s,
             u"[a]"_s, u"'开头"_s, u"结尾'"_s, QString(32, u'名'), u"汇总"_s, u"HISTORY"_s }) {
        EXPECT_THROW(first.rename(bad), InvalidSheetName) << bad.toStdString();
        EXPECT_EQ(first.name(), u"Sheet1"_s);
    }
    first.rename(QString(31, u'名'));
    first.rename(u"明细 2023's"_s);
    first.rename(u"明细 2023's"_s); // its own name again
    EXPECT_EQ(book.sheet(u"明细 2023'S"_s).index(), 1);
    EXPECT_THROW(book.sheet(3), InvalidReference);
    EXPECT_THROW(book.sheet(0), InvalidReference);
    EXPECT_THROW(book.addSheet(u"汇总"_s), InvalidSheetName);
}

TEST(Workbook, ZoomActiveSheetAndSelectionReachOpenpyxl)
{
    Workbook book = Workbook::create();
    book.addSheet();
    book.addSheet(u"第三"_s);
    for (int s = book.sheetCount(); s >= 1; --s) {
        book.sheet(s).setZoom(85);
        book.sheet(s).setActiveCell({ 1, 1 });
    }
    book.sheet(2).setActiveCell(CellAddress::parse(u"A2"_s));
    book.setActiveSheet(2);
    EXPECT_THROW(book.sheet(1).setZoom(5), InvalidReference);

    QTemporaryDir dir;
    const QString path = saveTo(book, dir, u"views.xlsx"_s);
    const QJsonObject dump = readerJson(u"openpyxl"_s, path);
    EXPECT_EQ(dump[u"active"_s].toInt(), 2);
    const QJsonArray sheets = dump[u"sheets"_s].toArray();
    ASSERT_EQ(sheets.size(), 3);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(sheets[s].toObject()[u"zoom"_s].toInt(), 85) << s;
        EXPECT_EQ(sheets[s].toObject()[u"tabSelected"_s].toBool(), s == 1) << s;
    }
    EXPECT_EQ(sheets[1].toObject()[u"activeCell"_s].toString(), u"A2"_s);
    EXPECT_EQ(sheets[2].toObject()[u"name"_s].toString(), u"第三"_s);
    Workbook again = Workbook::open(path);
    EXPECT_EQ(again.activeSheet(), 2);
    EXPECT_EQ(again.sheet(3).zoom(), 85);
    EXPECT_EQ(again.sheet(2).activeCell(), (CellAddress { 2, 1 }));
}

TEST(Workbook, ReadsSharedInlineAndRichStringsAndKeepsRichRuns)
{
    const QByteArray rich
        = "<si><r><rPr><b/></rPr><t>粗</t></r><r><t xml:space=\"preserve\"> 细</t></r>"
          "<rPh sb=\"0\" eb=\"1\"><t>ふりがな</t></rPh></si>";
    const QByteArray data = sheetPackage(
        "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><t>内联</t></is></c><c t=\"b\"><v>1</v></c>"
        "<c r=\"F1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c><c r=\"G1\" "
        "t=\"e\"><v>#DIV/0!</v></c></row>"
        "<row><c><v>1.5E3</v></c></row></sheetData>",
        "<si><t>普通 &amp; 转义</t></si>" + rich);
    Workbook book = Workbook::fromData(data);
    Worksheet sheet = book.sheet(1);
    EXPECT_EQ(sheet.cell(u"A1"_s), CellValue::text(u"普通 & 转义"_s));
    EXPECT_EQ(
        sheet.cell(u"B1"_s), CellValue::text(u"粗 细"_s)); // phonetic run not part of the text
    EXPECT_EQ(sheet.cell(u"C1"_s), CellValue::text(u"内联"_s));
    EXPECT_EQ(sheet.cell(u"D1"_s), CellValue::boolean(true)); // position implied by order
    EXPECT_EQ(sheet.cell(u"F1"_s), CellValue::text(u"ab"_s)); // cached formula result
    EXPECT_EQ(sheet.formula(1, 6), u"\"a\"&\"b\""_s);
    EXPECT_EQ(sheet.cell(u"G1"_s), CellValue::error(u"#DIV/0!"_s));
    EXPECT_EQ(sheet.cell(u"A2"_s), CellValue::number(1500)); // row number implied by order

    sheet.setCell(u"A3"_s, CellValue::text(u"新"_s));
    const QByteArray saved = book.saveToData();
    const QByteArray sst = ooxml::ZipReader(saved).read(u"xl/sharedStrings.xml"_s);
    EXPECT_TRUE(sst.contains(rich)) << sst.toStdString();
    Workbook again = Workbook::fromData(saved);
    EXPECT_EQ(again.sheet(1).cell(u"B1"_s), CellValue::text(u"粗 细"_s));
    EXPECT_EQ(again.sheet(1).cell(u"A3"_s), CellValue::text(u"新"_s));
    EXPECT_TRUE(again.sheet(1).cell(u"F1"_s).isEmpty()); // no stale cached value after a rewrite
    EXPECT_EQ(again.sheet(1).formula(1, 6), u"\"a\"&\"b\""_s);
}

TEST(Workbook, DamagedOrForeignContentIsRefused)
{
    const QByteArray good
        = sheetPackage("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>");
    QByteArray badCrc = good;
    badCrc[badCrc.indexOf("PK\x01\x02") + 16] ^= 0x55;
    const struct
    {
        const char *label;
        QByteArray content;
    } fileCases[] = {
        { "text file", "序号,名称\n1,甲\n" },
        { "empty", {} },
        { "truncated zip", good.left(good.size() / 2) },
        { "CRC mismatch", badCrc },
        { "zip without workbook", package({ { u"a.txt"_s, "x" } }) },
        { "compound file that is no workbook",
            QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(1024, '\0') },
    };
    for (const auto &c : fileCases)
        EXPECT_THROW(Workbook::fromData(c.content), FormatError) << c.label;

    // Damage inside a sheet shows when the sheet is read.
    const QByteArray sheetCases[] = {
        "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>", // not closed
        "<sheetData><row r=\"2\"><c r=\"A1\"><v>1</v></c></row></sheetData>", // cell outside its
                                                                              // row
        "<sheetData><row r=\"1\"><c r=\"B1\"/><c r=\"A1\"/></row></sheetData>", // cells out of
                                                                                // order
        "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>9</v></c></row></sheetData>", // no such
                                                                                      // string
        "<!DOCTYPE x [<!ENTITY a \"b\">]><sheetData/>",
    };
    for (const QByteArray &s : sheetCases) {
        Workbook book = Workbook::fromData(sheetPackage(s));
        EXPECT_THROW(book.sheet(1).cell(1, 1), FormatError) << s.toStdString();
    }
    EXPECT_THROW(Workbook::open(u"/nonexistent/报表.xlsx"_s), FileError);
}

TEST(Workbook, SavingIsAtomicAndLeavesTheSourceAlone)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(u"模板.xlsx"_s);
    {
        Workbook book = Workbook::create();
        book.sheet(1).setCell(u"A1"_s, CellValue::text(u"原值"_s));
        book.save(source);
    }
    const QByteArray before = testsupport::readFile(source);
    Workbook book = Workbook::open(source);
    book.sheet(1).setCell(u"A1"_s, CellValue::text(u"新值"_s));
    book.save(dir.filePath(u"结果.xlsx"_s));
    EXPECT_EQ(testsupport::readFile(source), before);
    book.save(dir.filePath(u"结果.xlsx"_s)); // a second save gives the same content
    EXPECT_EQ(Workbook::open(dir.filePath(u"结果.xlsx"_s)).sheet(1).cell(u"A1"_s),
        CellValue::text(u"新值"_s));
    book.save(source); // the caller may overwrite the source
    EXPECT_EQ(Workbook::open(source).sheet(1).cell(u"A1"_s), CellValue::text(u"新值"_s));

    QDir(dir.path()).mkdir(u"只读"_s);
    QFile::setPermissions(dir.filePath(u"只读"_s), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // A folder we cannot write to (not checkable with rights that ignore permissions).
    if (!QFile(dir.filePath(u"只读/probe"_s)).open(QIODevice::WriteOnly)) {
        EXPECT_THROW(book.save(dir.filePath(u"只读/结果.xlsx"_s)), FileError);
        EXPECT_TRUE(QDir(dir.filePath(u"只读"_s)).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST(Workbook, Date1904WorkbooksKeepTheirCalendar)
{
    Workbook book = Workbook::open(testsupport::workbookFixture(u"date1904.xlsx"_s));
    ASSERT_TRUE(book.uses1904Dates());
    EXPECT_EQ(book.sheet(1).cell(u"A1"_s).toString(), u"2023-01-05"_s);
    book.sheet(1).setCell(u"B1"_s, CellValue::date(QDate(2024, 2, 29)));
    QTemporaryDir dir;
    const QJsonObject cells
        = cellsOf(readerJson(u"openpyxl"_s, saveTo(book, dir, u"mac.xlsx"_s)), 1);
    EXPECT_EQ(cells[u"A1"_s].toObject()[u"value"_s].toString(), u"2023-01-05T00:00:00"_s);
    EXPECT_EQ(cells[u"B1"_s].toObject()[u"value"_s].toString(), u"2024-02-29T00:00:00"_s);
}

TEST(Workbook, NewCellsTakeTheRowOrColumnFormat)
{
    // Column B and row 4 carry a date format (style 1); a fill must keep it.
    const QByteArray styles = "<styleSheet "
                              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                              "main\"><cellXfs count=\"2\">"
                              "<xf numFmtId=\"0\" fontId=\"0\"/><xf numFmtId=\"14\" fontId=\"0\" "
                              "applyNumberFormat=\"1\"/></cellXfs></styleSheet>";
    Workbook book = Workbook::fromData(
        sheetPackage("<cols><col min=\"2\" max=\"2\" width=\"12\" style=\"1\"/></cols>"
                     "<sheetData><row r=\"4\" s=\"1\" customFormat=\"1\"/></sheetData>",
            {}, styles));
    Worksheet sheet = book.sheet(1);
    sheet.writeBlock(2, 1, { { 1, 44931 }, { 2, 44932 } });
    sheet.setCell(u"A4"_s, CellValue::number(44933));
    EXPECT_EQ(sheet.cell(u"A2"_s), CellValue::number(1));
    EXPECT_EQ(sheet.cell(u"B2"_s).type(), CellType::DateTime);
    EXPECT_EQ(sheet.cell(u"B3"_s).toString(), u"2023-01-06"_s);
    EXPECT_EQ(sheet.cell(u"A4"_s).toString(), u"2023-01-07"_s);
    EXPECT_EQ(
        Workbook::fromData(book.saveToData()).sheet(1).cell(u"B2"_s).type(), CellType::DateTime);
}

struct ColumnRangeRead
{
    int first;
    int last;
    double width;
};

struct ColumnWidthCase
{
    const char *name;
    QByteArray cols; // the sheet's <cols> as another producer wrote it ("" for none)
    int column;
    double width;
    QList<ColumnRangeRead> expected; // as openpyxl reads the saved file
};

// Setting one column's width keeps the others' ranges, widths and formats;
// a shared range is split around the column, and <cols> lands where
// readers look for it (after sheetFormatPr, before sheetData).
TEST(Workbook, ColumnWidthsSplitRangesAndReachOpenpyxl)
{
    const QByteArray shared = "<cols><col min=\"1\" max=\"5\" width=\"12\" style=\"1\" "
                              "customWidth=\"1\"/></cols>";
    const QList<ColumnWidthCase> cases = {
        { "no cols yet", "", 2, 20.5, { { 2, 2, 20.5 } } },
        { "middle of a range", shared, 3, 30, { { 1, 2, 12 }, { 3, 3, 30 }, { 4, 5, 12 } } },
        { "first of a range", shared, 1, 8, { { 1, 1, 8 }, { 2, 5, 12 } } },
        { "last of a range", shared, 5, 40, { { 1, 4, 12 }, { 5, 5, 40 } } },
        { "own entry replaced", "<cols><col min=\"2\" max=\"2\" width=\"9\" bestFit=\"1\"/></cols>",
            2, 44, { { 2, 2, 44 } } },
        { "written with an end tag",
            "<cols><col min=\"1\" max=\"3\" width=\"12\" customWidth=\"1\"></col></cols>", 2, 25,
            { { 1, 1, 12 }, { 2, 2, 25 }, { 3, 3, 12 } } },
        { "between others",
            "<cols><col min=\"1\" max=\"1\" width=\"7\" customWidth=\"1\"/>"
            "<col min=\"6\" max=\"6\" width=\"9\" customWidth=\"1\"/></cols>",
            4, 15, { { 1, 1, 7 }, { 4, 4, 15 }, { 6, 6, 9 } } },
    };
    const QByteArray styles = "<styleSheet "
                              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                              "main\"><cellXfs count=\"2\">"
                              "<xf numFmtId=\"0\" fontId=\"0\"/><xf numFmtId=\"14\" fontId=\"0\" "
                              "applyNumberFormat=\"1\"/></cellXfs></styleSheet>";
    QTemporaryDir dir;
    for (const ColumnWidthCase &c : cases) {
        SCOPED_TRACE(c.name);
        Workbook book = Workbook::fromData(
            sheetPackage("<dimension ref=\"A1\"/><sheetFormatPr defaultRowHeight=\"15\"/>" + c.cols
                    + "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c>"
                      "</row></sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
                      "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>",
                {}, styles));
        Worksheet sheet = book.sheet(1);
        sheet.setColumnWidth(c.column, c.width);
        EXPECT_EQ(sheet.columnWidth(c.column), c.width);
        // Columns after a split keep the range's format for new cells.
        if (!c.cols.isEmpty() && c.cols == shared) {
            sheet.setCell(2, 4, CellValue::number(44931));
            EXPECT_EQ(sheet.cell(2, 4).type(), CellType::DateTime);
        }
        const QString path = saveTo(book, dir, QString::fromLatin1(c.name) + u".xlsx"_s);
        const QJsonArray read = readerJson(u"openpyxl"_s, path)[u"sheets"_s]
                                    .toArray()[0]
                                    .toObject()[u"columns"_s]
                                    .toArray();
        ASSERT_EQ(read.size(), c.expected.size());
        for (int i = 0; i < read.size(); ++i) {
            const QJsonObject col = read[i].toObject();
            EXPECT_EQ(col[u"min"_s].toInt(), c.expected[i].first) << i;
            EXPECT_EQ(col[u"max"_s].toInt(), c.expected[i].last) << i;
            EXPECT_DOUBLE_EQ(col[u"width"_s].toDouble(), c.expected[i].width) << i;
            EXPECT_TRUE(col[u"customWidth"_s].toBool()) << i;
            if (c.cols == shared) {
                EXPECT_EQ(col[u"format"_s].toString(), u"mm-dd-yy"_s) << i;
            }
        }
        // One <cols>, after sheetFormatPr and before sheetData, as the schema orders them.
        const QString xml = readerJson(u"parts"_s, path)[u"text"_s]
                                .toObject()[u"xl/worksheets/sheet1.xml"_s]
                                .toString();
        EXPECT_EQ(xml.count(u"<cols>"_s), 1) << xml.toStdString();
        EXPECT_LT(xml.indexOf(u"<sheetFormatPr"_s), xml.indexOf(u"<cols>"_s)) << xml.toStdString();
        EXPECT_LT(xml.indexOf(u"</cols>"_s), xml.indexOf(u"<sheetData"_s)) << xml.toStdString();
        EXPECT_EQ(Workbook::open(path).sheet(1).columnWidth(c.column), c.width);
        EXPECT_EQ(Workbook::open(path).sheet(1).cell(1, 1), CellValue::text(u"x"_s));
    }

    Workbook book = Workbook::create();
    Worksheet sheet = book.sheet(1);
    EXPECT_FALSE(sheet.columnWidth(1).has_value());
    for (const auto &[column, width] :
        QList<std::pair<int, double>> { { 0, 10 }, { kMaxColumns + 1, 10 }, { 1, -1 }, { 1, 256 } })
        EXPECT_THROW(sheet.setColumnWidth(column, width), InvalidReference) << column << width;
}

TEST(Workbook, NewPartsTakeNamesFreeInThePackage)
{
    // Parts a producer left in the package without referencing them, in any
    // letter case: the parts the engine adds on save must not repeat their names.
    const QByteArray strayStrings = kDecl
        + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
          "<si><t>孤立</t></si></sst>";
    const QByteArray strayStyles = kDecl
        + "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>";
    const QByteArray straySheet = kDecl + "<worksheet " + kMain + "><sheetData/></worksheet>";
    const QByteArray workbookRels = kDecl
        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
          "2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    const struct
    {
        const char *label;
        QList<std::pair<QString, QByteArray>> stray;
    } cases[] = {
        { "same case",
            { { u"xl/sharedStrings.xml"_s, strayStrings }, { u"xl/styles.xml"_s, strayStyles },
                { u"xl/worksheets/sheet2.xml"_s, straySheet } } },
        { "other case",
            { { u"xl/SharedStrings.xml"_s, strayStrings }, { u"xl/STYLES.xml"_s, strayStyles },
                { u"xl/worksheets/Sheet2.xml"_s, straySheet } } },
        { "both cases",
            { { u"xl/sharedStrings.xml"_s, strayStrings },
                { u"xl/sharedstrings2.xml"_s, strayStrings },
                { u"xl/worksheets/sheet2.xml"_s, straySheet },
                { u"xl/worksheets/Sheet3.xml"_s, straySheet } } },
    };
    for (const auto &c : cases) {
        QList<std::pair<QString, QByteArray>> parts = {
            { u"[Content_Types].xml"_s,
                kDecl
                    + "<Types "
                      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"rels\" "
                      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                      "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                      "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
                      "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>" },
            { u"_rels/.rels"_s,
                kDecl
                    + "<Relationships "
                      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                      "officeDocument/2006/relationships/officeDocument\" "
                      "Target=\"xl/workbook.xml\"/></Relationships>" },
            { u"xl/workbook.xml"_s,
                kDecl + "<workbook " + kMain
                    + "><sheets><sheet name=\"表一\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                      "</workbook>" },
            { u"xl/_rels/workbook.xml.rels"_s, workbookRels },
            { u"xl/worksheets/sheet1.xml"_s,
                kDecl + "<worksheet " + kMain
                    + "><sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData>"
                      "</worksheet>" },
        };
        parts.append(c.stray);
        Workbook book = Workbook::fromData(package(parts));
        book.sheet(1).setCell(u"A2"_s, CellValue::text(u"新文本"_s)); // needs shared strings
        book.sheet(1).setCell(u"A3"_s, CellValue::date(QDate(2024, 3, 1))); // needs styles
        book.addSheet(u"第二"_s).setCell(u"B1"_s, CellValue::text(u"另一表"_s));
        const QByteArray saved = book.saveToData();

        QSet<QString> names;
        const ooxml::ZipReader savedZip(saved);
        for (const ooxml::ZipEntry &e : savedZip.entries()) {
            EXPECT_FALSE(names.contains(e.name.toLower()))
                << c.label << ": " << e.name.toStdString();
            names.insert(e.name.toLower());
        }

        Workbook again = Workbook::fromData(saved);
        EXPECT_EQ(again.sheet(1).cell(u"A1"_s), CellValue::number(7)) << c.label;
        EXPECT_EQ(again.sheet(1).cell(u"A2"_s), CellValue::text(u"新文本"_s)) << c.label;
        EXPECT_EQ(again.sheet(1).cell(u"A3"_s).toString(), u"2024-03-01"_s) << c.label;
        EXPECT_EQ(again.sheet(u"第二"_s).cell(u"B1"_s), CellValue::text(u"另一表"_s)) << c.label;

        QTemporaryDir dir;
        const QString path = dir.filePath(u"stray.xlsx"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(saved);
        file.close();
        // Python's zipfile reads every entry (CRC checked) under a distinct name.
        EXPECT_EQ(readerJson(u"parts"_s, path)[u"content"_s].toObject().size(), names.size())
            << c.label;
    }
}

TEST(Workbook, EmptyValuesReadAsEmptyCells)
{
    // Some producers write an empty <v/>; the rest of the sheet stays readable.
    const struct
    {
        const char *cell;
    } cases[] = {
        { "<c r=\"A1\" t=\"s\"><v/></c>" },
        { "<c r=\"A1\" t=\"s\"><v></v></c>" },
        { "<c r=\"A1\" t=\"s\"><v> </v></c>" },
        { "<c r=\"A1\" t=\"s\"/>" },
        { "<c r=\"A1\" t=\"n\"><v/></c>" },
        { "<c r=\"A1\"><v></v></c>" },
        { "<c r=\"A1\" t=\"b\"><v/></c>" },
        { "<c r=\"A1\" t=\"e\"><v/></c>" },
        { "<c r=\"A1\" t=\"d\"><v/></c>" },
    };
    for (const auto &c : cases) {
        Workbook book = Workbook::fromData(sheetPackage("<sheetData><row r=\"1\">"
                + QByteArray(c.cell) + "<c r=\"B1\" t=\"s\"><v>0</v></c></row></sheetData>",
            "<si><t>后面的值</t></si>"));
        Worksheet sheet = book.sheet(1);
        EXPECT_TRUE(sheet.cell(u"A1"_s).isEmpty()) << c.cell;
        EXPECT_EQ(sheet.cell(u"B1"_s), CellValue::text(u"后面的值"_s)) << c.cell;
        sheet.setCell(u"C1"_s, CellValue::number(1));
        Workbook again = Workbook::fromData(book.saveToData());
        EXPECT_TRUE(again.sheet(1).cell(u"A1"_s).isEmpty()) << c.cell;
        EXPECT_EQ(again.sheet(1).cell(u"B1"_s), CellValue::text(u"后面的值"_s)) << c.cell;
    }
    // A formula with an empty cached result keeps its formula.
    Workbook book = Workbook::fromData(
        sheetPackage("<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><f>B1</f><v/></c></row>"
                     "</sheetData>"));
    EXPECT_TRUE(book.sheet(1).cell(u"A1"_s).isEmpty());
    EXPECT_EQ(book.sheet(1).formula(1, 1), u"B1"_s);
}

TEST(Workbook, LineEndsFollowXmlRulesAndCarriageReturnsSurvive)
{
    const struct
    {
        const char *label;
        QByteArray sheetData;
        QByteArray sharedStrings;
        QString expected;
    } cases[] = {
        { "shared string CR LF", "<c r=\"A1\" t=\"s\"><v>0</v></c>", "<si><t>甲\r\n乙</t></si>",
            u"甲\n乙"_s },
        { "shared string lone CR", "<c r=\"A1\" t=\"s\"><v>0</v></c>", "<si><t>甲\r乙</t></si>",
            u"甲\n乙"_s },
        { "shared string CR reference", "<c r=\"A1\" t=\"s\"><v>0</v></c>",
            "<si><t>甲&#13;&#10;乙</t></si>", u"甲\r\n乙"_s },
        { "shared string escape", "<c r=\"A1\" t=\"s\"><v>0</v></c>",
            "<si><t>甲_x000D_\r\n乙</t></si>", u"甲\r\n乙"_s },
        { "rich shared string", "<c r=\"A1\" t=\"s\"><v>0</v></c>",
            "<si><r><rPr><b/></rPr><t>甲\r\n</t></r><r><t>乙</t></r></si>", u"甲\n乙"_s },
        { "inline string", "<c r=\"A1\" t=\"inlineStr\"><is><t>甲\r\n乙\r\n</t></is></c>", {},
            u"甲\n乙\n"_s },
        { "formula string", "<c r=\"A1\" t=\"str\"><f>B1</f><v>甲\r\n乙</v></c>", {}, u"甲\n乙"_s },
        { "formula string with entity", "<c r=\"A1\" t=\"str\"><v>&amp;\r\n乙</v></c>", {},
            u"&\n乙"_s },
        { "CDATA", "<c r=\"A1\" t=\"inlineStr\"><is><t><![CDATA[甲\r\n乙]]></t></is></c>", {},
            u"甲\n乙"_s },
    };
    for (const auto &c : cases) {
        Workbook book = Workbook::fromData(sheetPackage(
            "<sheetData><row r=\"1\">" + c.sheetData + "</row></sheetData>", c.sharedStrings));
        EXPECT_EQ(book.sheet(1).cell(u"A1"_s).toString(), c.expected) << c.label;
    }

    // A CR written into a cell is saved escaped, so that it reads back as a CR.
    const QString texts[] = { u"回车\r换行\r\n结束"_s, u"\r"_s, u"尾\r"_s };
    Workbook book = Workbook::create();
    for (int i = 0; i < 3; ++i)
        book.sheet(1).setCell(i + 1, 1, CellValue::text(texts[i]));
    const QByteArray saved = book.saveToData();
    const QByteArray sst = ooxml::ZipReader(saved).read(u"xl/sharedStrings.xml"_s);
    EXPECT_FALSE(sst.contains('\r'));
    EXPECT_TRUE(sst.contains("回车_x000D_换行_x000D_\n结束")) << sst.toStdString();
    // (openpyxl leaves _x000D_ undecoded, the spreadsheet and LibreOffice decode it.)
    Workbook again = Workbook::fromData(saved);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(again.sheet(1).cell(i + 1, 1).toString(), texts[i]) << i;
}

namespace {

// A raw deflate stream of prefix + `megabytes` MiB of spaces + suffix, built
// without holding the inflated text: after a full flush the compressor starts
// afresh, so every MiB of spaces compresses to the same bytes.
ooxml::ZipEntry bombEntry(const QString &name, const QByteArray &prefix, int megabytes,
    const QByteArray &suffix, QByteArray &compressed)
{
    z_stream s {};
    EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    const auto deflateAll = [&](const QByteArray &in, int flush) {
        QByteArray out(int(deflateBound(&s, uLong(in.size()))) + 64, '\0');
        s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        s.avail_in = uInt(in.size());
        s.next_out = reinterpret_cast<Bytef *>(out.data());
        s.avail_out = uInt(out.size());
        deflate(&s, flush);
        out.truncate(out.size() - qsizetype(s.avail_out));
        return out;
    };
    const QByteArray spaces(1 << 20, ' ');
    compressed = deflateAll(prefix, Z_FULL_FLUSH);
    const QByteArray block = deflateAll(spaces, Z_FULL_FLUSH);
    EXPECT_EQ(deflateAll(spaces, Z_FULL_FLUSH), block);
    const uLong spacesCrc
        = crc32(0, reinterpret_cast<const Bytef *>(spaces.constData()), uInt(spaces.size()));
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(prefix.constData()), uInt(prefix.size()));
    crc = crc32_combine(crc, spacesCrc, spaces.size()); // the checked second block
    compressed += block;
    for (int i = 2; i < megabytes; ++i) {
        compressed += block;
        crc = crc32_combine(crc, spacesCrc, spaces.size());
    }
    compressed += deflateAll(suffix, Z_FINISH);
    deflateEnd(&s);
    crc = crc32_combine(crc,
        crc32(0, reinterpret_cast<const Bytef *>(suffix.constData()), uInt(suffix.size())),
        suffix.size());
    ooxml::ZipEntry e;
    e.name = name;
    e.flags = 0x0800;
    e.method = 8;
    e.crc = uint32_t(crc);
    e.compressedSize = uint64_t(compressed.size());
    e.size
        = uint64_t(prefix.size()) + uint64_t(megabytes) * spaces.size() + uint64_t(suffix.size());
    return e;
}

} // namespace

TEST(Workbook, HostileFilesAreRefusedWithoutHangingOrExhaustingMemory)
{
    QTemporaryDir dir;
    // Not regular files: a FIFO without a writer (opening it would block), a
    // device that never ends, a folder, a link to the device.
    const QString fifo = dir.filePath(u"管道.xlsx"_s);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.filePath(u"零.xlsx"_s);
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, link));
    QDir(dir.path()).mkdir(u"文件夹.xlsx"_s);
    for (const QString &path : { fifo, u"/dev/zero"_s, link, dir.filePath(u"文件夹.xlsx"_s) }) {
        try {
            Workbook::open(path);
            ADD_FAILURE() << path.toStdString() << " was opened";
        } catch (const FileError &e) {
            EXPECT_TRUE(e.message().contains(u"不是普通文件"_s)) << e.message().toStdString();
        }
    }

    // A small package whose sheet (or shared strings) inflates to 1 GiB of spaces.
    const QByteArray sheetData
        = sheetPackage("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>");
    const ooxml::ZipReader good(sheetData);
    const struct
    {
        const char *label;
        QString part;
        QByteArray prefix;
        QByteArray suffix;
    } bombs[] = {
        { "sheet", u"xl/worksheets/sheet1.xml"_s, kDecl + "<worksheet " + kMain + "><sheetData>",
            "</sheetData></worksheet>" },
        { "shared strings", u"xl/sharedStrings.xml"_s,
            kDecl + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">",
            "</sst>" },
    };
    for (const auto &b : bombs) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        ooxml::ZipWriter zip(&buffer);
        for (const ooxml::ZipEntry &e : good.entries()) {
            if (e.name == b.part) {
                QByteArray compressed;
                const ooxml::ZipEntry bomb
                    = bombEntry(e.name, b.prefix, 1024, b.suffix, compressed);
                zip.addRaw(bomb, compressed);
            } else {
                zip.addRaw(e, good.raw(e));
            }
        }
        zip.finish();
        buffer.close();
        ASSERT_LT(data.size(), 4 << 20) << b.label;
        try {
            Workbook book = Workbook::fromData(data);
            book.sheet(1).cell(1, 1);
            ADD_FAILURE() << b.label << " was read";
        } catch (const FormatError &e) {
            EXPECT_TRUE(e.detail().contains(u"budget"_s)) << e.detail().toStdString();
        }
    }
}
