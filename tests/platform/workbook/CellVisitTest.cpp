// Cells visited straight from the file (a workbook opened read-only) come out
// exactly as the loaded cells of the same sheet do: shared strings held
// compact, inline and rich text, formulas' cached values, dates, errors,
// prefixed elements and rows or cells without references.

#include "OutsideReader.h"
#include "ooxml/Zip.h"
#include "workbook/CellView.h"
#include "workbook/Workbook.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;
using namespace workbook;

namespace {

const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Entries 0 … 7: plain, spaced, rich, escaped, _x000D_, phonetic, empty, CR reference.
const QByteArray kSharedStrings = "<?xml version=\"1.0\"?><sst xmlns=\"" + kMain
    + "\" count=\"8\"><si><t>plain 纯</t></si><si><t xml:space=\"preserve\"> spaced </t></si>"
      "<si><r><rPr><b/></rPr><t>rich</t></r><r><t xml:space=\"preserve\"> text</t></r></si>"
      "<si><t>a &amp; b</t></si><si><t>line_x000D_break</t></si>"
      "<si><t>甲乙</t><rPh sb=\"0\" eb=\"1\"><t>コウ</t></rPh><phoneticPr fontId=\"1\"/></si>"
      "<si><t/></si><si><t>cr&#13;lf\r\nx</t></si></sst>";

// Every kind of cell, written with element prefix `p` ("" or "x:").
QByteArray sheetOfEveryKind(const QByteArray &p)
{
    const auto c = [&p](const QByteArray &attributes, const QByteArray &content) -> QByteArray {
        return "<" + p + "c" + attributes + ">" + content + "</" + p + "c>";
    };
    const auto v = [&p](const QByteArray &text) -> QByteArray {
        return "<" + p + "v>" + text + "</" + p + "v>";
    };
    const auto f = [&p](const QByteArray &text) -> QByteArray {
        return "<" + p + "f>" + text + "</" + p + "f>";
    };
    QByteArray rows;
    rows += "<" + p + "row r=\"1\">";
    for (int i = 0; i < 8; ++i)
        rows += c(" r=\"" + QByteArray(1, char('A' + i)) + "1\" t=\"s\"", v(QByteArray::number(i)));
    rows += "</" + p + "row>";
    rows += "<" + p + "row r=\"3\" customFormat=\"1\" s=\"1\">" + c(" r=\"A3\"", v("12.5"))
        + c(" r=\"B3\" s=\"1\"", v("45000.25")) + c(" r=\"C3\" t=\"b\"", v("1"))
        + c(" r=\"D3\" t=\"e\"", v("#DIV/0!")) + c(" r=\"E3\" t=\"str\"", v("str &lt;x&gt;"))
        + c(" r=\"F3\" t=\"inlineStr\"",
            "<" + p + "is><" + p + "t>inline 内</" + p + "t></" + p + "is>")
        + c(" r=\"G3\" t=\"d\"", v("2023-01-05T08:30:00")) + c(" r=\"H3\"", "<" + p + "v/>")
        + c(" r=\"I3\" s=\"1\"", "") + c(" r=\"J3\"", v(" -0 ")) + "</" + p + "row>";
    rows += "<" + p + "row r=\"4\">" + c(" r=\"A4\"", f("1+1") + v("2"))
        + c(" r=\"B4\" t=\"str\"", f("\"a\"&amp;\"b\"") + v("ab"))
        + c(" r=\"C4\" t=\"e\"", f("1/0") + v("#DIV/0!"))
        + c(" r=\"D4\" t=\"b\"", f("TRUE") + v("1")) + c(" r=\"E4\"", f("NOW()"))
        + c(" r=\"F4\" t=\"s\"", f("A1") + v("2"))
        + c(" r=\"G4\" s=\"1\"", f("TODAY()") + v("45000")) + "</" + p + "row>";
    // Rows and cells without references follow on from the last ones.
    rows += "<" + p + "row>" + c("", v("5")) + c(" t=\"s\"", v("3")) + c(" r=\"E5\"", v("55"))
        + c("", v("56")) + "</" + p + "row>";
    rows += "<" + p + "row><" + p + "c><" + p + "v>6</" + p + "v></" + p + "c></" + p + "row>";
    rows += c(" r=\"A7\"", v("7")); // a cell outside any row
    rows += "<" + p + "row r=\"9\"/>";
    return "<?xml version=\"1.0\"?><" + p + "worksheet xmlns" + (p.isEmpty() ? "" : ":x") + "=\""
        + kMain + "\"><" + p + "sheetViews><" + p
        + "sheetView zoomScale=\"70\" workbookViewId=\"0\"/></" + p + "sheetViews><" + p
        + "sheetData>" + rows + "</" + p + "sheetData></" + p + "worksheet>";
}

// A package with the engine's own styles (xf 1 shows a date) whose sheet and
// shared strings are replaced by `sheetXml` and kSharedStrings.
QByteArray packageWith(const QByteArray &sheetXml, const QByteArray &sharedStrings = kSharedStrings)
{
    Workbook book = Workbook::create();
    book.sheet(1).setCell(1, 1, CellValue::text(u"s"_s)); // a shared strings part
    book.sheet(1).setCell(1, 2, CellValue::dateTime(45000, u"yyyy/m/d;@"_s)); // xf 1
    const QByteArray source = book.saveToData();
    ooxml::ZipReader reader(source);
    QByteArray out;
    QBuffer device(&out);
    device.open(QIODevice::WriteOnly);
    ooxml::ZipWriter writer(&device);
    bool sawStrings = false;
    for (const ooxml::ZipEntry &entry : reader.entries()) {
        if (entry.name == u"xl/worksheets/sheet1.xml"_s) {
            writer.add(entry.name, sheetXml);
        } else if (entry.name.contains(u"sharedStrings"_s)) {
            writer.add(entry.name, sharedStrings);
            sawStrings = true;
        } else {
            writer.add(entry.name, reader.read(entry));
        }
    }
    writer.finish();
    EXPECT_TRUE(sawStrings);
    return out;
}

using Cells = std::vector<std::tuple<int, int, CellValue>>;

Cells visited(const Worksheet &sheet)
{
    Cells cells;
    sheet.visitCells([&cells](const CellView &cell) {
        cells.emplace_back(cell.row, cell.column, cell.toValue());
    });
    return cells;
}

// The loaded cells of a workbook open for editing: the reference.
Cells loaded(const QByteArray &content, int index)
{
    Workbook book = Workbook::fromData(content);
    Cells cells;
    book.sheet(index).forEachCell([&cells](int row, int column, const CellValue &value) {
        cells.emplace_back(row, column, value);
    });
    return cells;
}

std::string describe(const Cells &cells)
{
    std::string out;
    for (const auto &[row, column, value] : cells)
        out += std::to_string(row) + "," + std::to_string(column) + "="
            + value.toString().toStdString() + "/" + std::to_string(int(value.type())) + " ";
    return out;
}

struct VisitCase
{
    const char *name;
    QByteArray (*content)(); // made when the test runs, not at start-up
};

class CellVisit : public ::testing::TestWithParam<VisitCase>
{ };

TEST_P(CellVisit, StreamedCellsEqualLoadedCells)
{
    const QByteArray content = GetParam().content();
    ASSERT_FALSE(content.isEmpty());
    Workbook probe = Workbook::fromData(content);
    for (int index = 1; index <= probe.sheetCount(); ++index) {
        SCOPED_TRACE(index);
        const Cells expected = loaded(content, index);
        // Straight from the part as it inflates.
        Workbook streamed = Workbook::fromData(content, {}, OpenMode::ReadOnly);
        EXPECT_EQ(describe(visited(streamed.sheet(index))), describe(expected));
        // From the sheet data held once the view was read.
        Workbook split = Workbook::fromData(content, {}, OpenMode::ReadOnly);
        split.sheet(index).zoom();
        EXPECT_EQ(describe(visited(split.sheet(index))), describe(expected));
        // From the cells loaded by an address lookup, with compact shared strings.
        Workbook table = Workbook::fromData(content, {}, OpenMode::ReadOnly);
        table.sheet(index).extent();
        EXPECT_EQ(describe(visited(table.sheet(index))), describe(expected));
        for (const auto &[row, column, value] : expected)
            EXPECT_EQ(table.sheet(index).cell(row, column), value) << row << "," << column;
    }
}

QByteArray fileContent(const QString &name)
{
    QFile file(testsupport::workbookFixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

INSTANTIATE_TEST_SUITE_P(Sheets, CellVisit,
    ::testing::Values(VisitCase { "every_kind", [] { return packageWith(sheetOfEveryKind("")); } },
        VisitCase { "every_kind_prefixed", [] { return packageWith(sheetOfEveryKind("x:")); } },
        VisitCase { "date1904", [] { return fileContent(u"date1904.xlsx"_s); } },
        VisitCase { "template_with_chart_sheet",
            [] { return fileContent(u"template_chart_pivot.xltx"_s); } }),
    [](const ::testing::TestParamInfo<VisitCase> &visitCase) {
        return std::string(visitCase.param.name);
    });

TEST(CellVisit, SharedStringsReadAsWritten)
{
    Workbook book = Workbook::fromData(packageWith(sheetOfEveryKind("")), {}, OpenMode::ReadOnly);
    QStringList texts;
    book.sheet(1).visitCells([&texts](const CellView &cell) {
        if (cell.row == 1)
            texts << cell.text.toString();
    });
    EXPECT_EQ(texts,
        (QStringList { u"plain 纯"_s, u" spaced "_s, u"rich text"_s, u"a & b"_s, u"line\rbreak"_s,
            u"甲乙"_s, QString(), u"cr\rlf\nx"_s }));
}

// A workbook opened read-only still takes changes: its compact shared strings
// move into the pool first, rich entries and all.
TEST(CellVisit, ChangedAfterReadOnlyOpenKeepsEveryString)
{
    const QByteArray content = packageWith(sheetOfEveryKind(""));
    Workbook book = Workbook::fromData(content, {}, OpenMode::ReadOnly);
    const Cells before = visited(book.sheet(1));
    book.sheet(1).setCell(20, 1, CellValue::text(u"新的"_s));
    Workbook again = Workbook::fromData(book.saveToData());
    // Rows 1 and 3: the shared strings and the plain values (a save drops
    // formulas' cached values, so the formula row is left out).
    const auto plainRows = [](const Cells &cells) {
        Cells kept;
        for (const auto &cell : cells)
            if (std::get<0>(cell) == 1 || std::get<0>(cell) == 3)
                kept.push_back(cell);
        return kept;
    };
    Cells after;
    again.sheet(1).forEachCell([&after](int row, int column, const CellValue &value) {
        after.emplace_back(row, column, value);
    });
    EXPECT_EQ(describe(plainRows(after)), describe(plainRows(before)));
    EXPECT_EQ(again.sheet(1).cell(20, 1).toString(), u"新的"_s);
}

// A sheet part large enough to inflate on the second thread still fails on a
// wrong CRC (found after its last piece), whichever way its cells are read.
TEST(CellVisit, LargeSheetWithAWrongChecksumIsRefused)
{
    Workbook source = Workbook::create();
    int row = 0;
    source.sheet(1).writeRows(1, 1, [&row](QVariantList &values) {
        values = { row, row * 2, row * 3 };
        return ++row <= 100000; // about 8 MB of sheet XML
    });
    QByteArray content = source.saveToData();
    const qsizetype directory = content.indexOf("PK\x01\x02"); // the central directory
    ASSERT_GE(directory, 0);
    const qsizetype name = content.indexOf("xl/worksheets/sheet1.xml", directory);
    ASSERT_GE(name, 46);
    content[name - 46 + 16] = char(content[name - 46 + 16] ^ 0x55); // the entry's CRC

    Workbook streamed = Workbook::fromData(content, {}, OpenMode::ReadOnly);
    qint64 visitedCells = 0;
    EXPECT_THROW(
        streamed.sheet(1).visitCells([&](const CellView &) { ++visitedCells; }), FormatError);
    EXPECT_EQ(visitedCells, 300000); // the pieces reached the reader before the CRC was known
    Workbook loaded = Workbook::fromData(content);
    EXPECT_THROW(loaded.sheet(1).cell(1, 1), FormatError);
}

// Number cells read exactly as the general decimal reading gives them (the
// short path for plain decimals included), bit for bit.
TEST(CellVisit, NumbersReadAsTheGeneralReadingDoes)
{
    const QByteArray texts[] = { "0", "-0", "12", "00012", "12.5", "-12.5", "0.1", "0.3", "2.675",
        "1.005", "123456789012345", "12345678901234.5", "-0.000000000000001", "1234567890123456",
        "0.1234567890123456789", "9007199254740993", "1e5", "1E-3", "12.", ".5", "+7", " 42 ",
        "3.14159265358979", "99999999999999.9", "4.35", "0.07" };
    QByteArray rows;
    int r = 0;
    for (const QByteArray &text : texts) {
        const QByteArray number = QByteArray::number(++r);
        rows += "<row r=\"" + number + "\"><c r=\"A" + number + "\"><v>" + text + "</v></c></row>";
    }
    const QByteArray content = packageWith(
        "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + rows + "</sheetData></worksheet>");
    Workbook book = Workbook::fromData(content, {}, OpenMode::ReadOnly);
    r = 0;
    for (QByteArray text : texts) {
        ++r;
        text = text.trimmed();
        if (text.startsWith('+'))
            text.remove(0, 1);
        double expected = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_TRUE(result.ec == std::errc() && result.ptr == text.data() + text.size())
            << text.toStdString();
        const CellValue value = book.sheet(1).cell(r, 1);
        ASSERT_EQ(value.type(), CellType::Number) << text.toStdString();
        const double read = value.toDouble();
        EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0)
            << text.toStdString() << " read as " << read;
    }
}

// A shared strings part of many pieces (inflated on the second core), with
// prefixed elements and rich entries among plain ones: every entry lands at
// its index, read-only or for editing.
TEST(CellVisit, LargeSharedStringsPartReadPieceByPiece)
{
    constexpr int kEntries = 250000; // about 10 MB of XML
    QByteArray sst = "<?xml version=\"1.0\"?><x:sst xmlns:x=\"" + kMain + "\">";
    const auto expected
        = [](int i) { return i % 1000 == 7 ? u"粗%1 细"_s.arg(i) : u"条目%1 & 文本"_s.arg(i); };
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (i % 1000 == 7)
            sst += "<x:si><x:r><x:rPr><x:b/></x:rPr><x:t>粗" + n
                + "</x:t></x:r><x:r><x:t xml:space=\"preserve\"> 细</x:t></x:r></x:si>";
        else
            sst += "<x:si><x:t>条目" + n + " &amp; 文本</x:t></x:si>";
    }
    sst += "</x:sst>";
    const int picks[] = { 0, 7, 1007, 123456, kEntries - 1 };
    QByteArray rows;
    int r = 0;
    for (const int pick : picks) {
        const QByteArray number = QByteArray::number(++r);
        rows += "<row r=\"" + number + "\"><c r=\"A" + number + "\" t=\"s\"><v>"
            + QByteArray::number(pick) + "</v></c></row>";
    }
    const QByteArray content = packageWith(
        "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + rows + "</sheetData></worksheet>", sst);
    for (const OpenMode mode : { OpenMode::ReadOnly, OpenMode::Edit }) {
        Workbook book = Workbook::fromData(content, {}, mode);
        QStringList texts;
        book.sheet(1).visitCells([&texts](const CellView &cell) { texts << cell.text.toString(); });
        QStringList wanted;
        for (const int pick : picks)
            wanted << expected(pick);
        EXPECT_EQ(texts, wanted);
    }
}

} // namespace
