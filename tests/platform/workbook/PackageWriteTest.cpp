#include "OutsideReader.h"

#include "ooxml/Zip.h"
#include "workbook/Workbook.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

// What a save writes into the package: well-formed parts whose namespaces are
// declared, and shared strings that hold only what cells still use.

using namespace Qt::StringLiterals;
using namespace workbook;
using testsupport::readerJson;

namespace {

QString scriptPath()
{
    return testsupport::workbookFixture(u"../write-openpyxl.py"_s);
}

// Every XML part parsed with namespace processing: an undeclared prefix is an error here as it
// is for other readers. Returns the problems found, one a line.
QString malformedParts(const QByteArray &package)
{
    ooxml::ZipReader zip(package);
    QString problems;
    for (const ooxml::ZipEntry &entry : zip.entries()) {
        if (!entry.name.endsWith(u".xml"_s) && !entry.name.endsWith(u".rels"_s))
            continue;
        QXmlStreamReader reader(zip.read(entry));
        while (!reader.atEnd())
            reader.readNext();
        if (reader.hasError())
            problems += entry.name + u": "_s + reader.errorString() + u'\n';
    }
    return problems;
}

QByteArray partText(const QByteArray &package, const QString &name)
{
    return ooxml::ZipReader(package).read(name);
}

QJsonObject cellsOf(const QJsonObject &dump, int sheet)
{
    return dump[u"sheets"_s].toArray()[sheet - 1].toObject()[u"cells"_s].toObject();
}

QStringList sheetNames(const QJsonObject &dump)
{
    QStringList names;
    for (const QJsonValue &s : dump[u"sheets"_s].toArray())
        names << s.toObject()[u"name"_s].toString();
    return names;
}

QString text(const QJsonObject &cells, const QString &address)
{
    return cells[address].toObject()[u"value"_s].toString();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

struct NamespaceCase
{
    const char *name;
    const char *variant; // of write-openpyxl.py
};

class AddedSheetNamespace : public testing::TestWithParam<NamespaceCase>
{ };

} // namespace

// A sheet added to a workbook of another producer names its relationship under a prefix that is
// declared, wherever (or whether) the source declared the namespace.
TEST_P(AddedSheetNamespace, SavedWorkbookIsWellFormedForOtherReaders)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(u"openpyxl.xlsx"_s);
    const testsupport::ReaderResult made
        = testsupport::runReader({ scriptPath(), source, QString::fromLatin1(GetParam().variant) });
    if (made.status == testsupport::ReaderResult::Missing)
        GTEST_SKIP() << "openpyxl is not installed";
    ASSERT_EQ(made.status, testsupport::ReaderResult::Ok) << made.errors.toStdString();

    Workbook book = Workbook::open(source);
    book.addSheet(u"新表"_s).setCell(1, 1, CellValue::text(u"新值"_s));
    book.addSheet().setCell(2, 2, CellValue::number(7));
    const QByteArray saved = book.saveToData();
    EXPECT_EQ(malformedParts(saved), QString());

    const QString path = dir.filePath(u"saved.xlsx"_s);
    writeFile(path, saved);
    const QJsonObject dump = readerJson(u"openpyxl"_s, path);
    EXPECT_EQ(sheetNames(dump), QStringList({ u"数据"_s, u"其他"_s, u"新表"_s, u"Sheet4"_s }));
    EXPECT_EQ(text(cellsOf(dump, 1), u"A1"_s), u"甲"_s);
    EXPECT_EQ(text(cellsOf(dump, 2), u"B1"_s), u"别处"_s);
    EXPECT_EQ(text(cellsOf(dump, 3), u"A1"_s), u"新值"_s);
    EXPECT_EQ(cellsOf(dump, 4)[u"B2"_s].toObject()[u"value"_s].toDouble(), 7);

    Workbook again = Workbook::open(path);
    ASSERT_EQ(again.sheetCount(), 4);
    EXPECT_EQ(again.sheet(3).cell(1, 1), CellValue::text(u"新值"_s));
}

INSTANTIATE_TEST_SUITE_P(Producers, AddedSheetNamespace,
    testing::Values(NamespaceCase { "DeclaredOnEachSheet", "per-sheet" },
        NamespaceCase { "DeclaredOnTheSheetsElement", "on-sheets" },
        NamespaceCase { "DeclaredOnTheRootUnderAnotherPrefix", "root-other" }),
    [](const testing::TestParamInfo<NamespaceCase> &row) { return std::string(row.param.name); });

namespace {

// A workbook of ours with shared strings on two sheets: "甲", "乙", "共用" on the first, "共用"
// and "别处" on the second.
QByteArray twoSheetsWithSharedStrings()
{
    Workbook book = Workbook::create();
    Worksheet first = book.sheet(1);
    first.setCell(1, 1, CellValue::text(u"甲"_s));
    first.setCell(1, 2, CellValue::text(u"乙"_s));
    first.setCell(1, 3, CellValue::text(u"共用"_s));
    first.setCell(2, 1, CellValue::number(1));
    Worksheet second = book.addSheet(u"其他"_s);
    second.setCell(1, 1, CellValue::text(u"共用"_s));
    second.setCell(1, 2, CellValue::text(u"别处"_s));
    second.setFormula(2, 1, u"A1&B1"_s);
    return book.saveToData();
}

struct CompactionCase
{
    const char *name;
    int sheet; // the sheet whose cell is rewritten
    const char *address;
    const char16_t *value;
    QStringList gone; // no longer in the shared strings
    QStringList kept;
};

class SharedStringCompaction : public testing::TestWithParam<CompactionCase>
{ };

} // namespace

// Texts no cell refers to leave the shared strings on save; the sheets that were not touched
// (copied raw, or loaded only to renumber) still show their own texts.
TEST_P(SharedStringCompaction, SaveKeepsOnlyTheStringsInUse)
{
    const CompactionCase &c = GetParam();
    Workbook book = Workbook::fromData(twoSheetsWithSharedStrings());
    book.sheet(c.sheet).setCell(
        QString::fromLatin1(c.address), CellValue::text(QString::fromUtf16(c.value)));
    const QByteArray saved = book.saveToData();
    EXPECT_EQ(malformedParts(saved), QString());
    const QString strings = QString::fromUtf8(partText(saved, u"xl/sharedStrings.xml"_s));
    for (const QString &gone : c.gone)
        EXPECT_FALSE(strings.contains(gone))
            << gone.toStdString() << " in " << strings.toStdString();
    for (const QString &kept : c.kept)
        EXPECT_TRUE(strings.contains(kept)) << kept.toStdString();

    QTemporaryDir dir;
    const QString path = dir.filePath(u"compact.xlsx"_s);
    writeFile(path, saved);
    const QJsonObject dump = readerJson(u"openpyxl"_s, path);
    const QJsonObject first = cellsOf(dump, 1);
    const QJsonObject second = cellsOf(dump, 2);
    const auto expected = [&](int sheet, const QString &address, const QString &original) {
        return sheet == c.sheet && address == QString::fromLatin1(c.address)
            ? QString::fromUtf16(c.value)
            : original;
    };
    EXPECT_EQ(text(first, u"A1"_s), expected(1, u"A1"_s, u"甲"_s));
    EXPECT_EQ(text(first, u"B1"_s), expected(1, u"B1"_s, u"乙"_s));
    EXPECT_EQ(text(first, u"C1"_s), expected(1, u"C1"_s, u"共用"_s));
    EXPECT_EQ(text(second, u"A1"_s), expected(2, u"A1"_s, u"共用"_s));
    EXPECT_EQ(text(second, u"B1"_s), expected(2, u"B1"_s, u"别处"_s));
    EXPECT_EQ(second[u"A2"_s].toObject()[u"value"_s].toString(), u"=A1&B1"_s);

    // And our own reader agrees.
    Workbook again = Workbook::open(path);
    EXPECT_EQ(again.sheet(2).cell(1, 2).toString(), expected(2, u"B1"_s, u"别处"_s));
    EXPECT_EQ(again.sheet(1).cell(1, 3).toString(), expected(1, u"C1"_s, u"共用"_s));
}

INSTANTIATE_TEST_SUITE_P(Rewrites, SharedStringCompaction,
    testing::Values(CompactionCase { "FirstStringOfTheUntouchedSheetMovesDown", 1, "A1", u"新值",
                        { u"甲"_s }, { u"乙"_s, u"共用"_s, u"别处"_s, u"新值"_s } },
        CompactionCase { "StringStillUsedElsewhereStays", 1, "C1", u"新用", {},
            { u"甲"_s, u"乙"_s, u"共用"_s, u"别处"_s } },
        CompactionCase { "StringOfTheOtherSheetGoes", 2, "B1", u"新处", { u"别处"_s },
            { u"甲"_s, u"乙"_s, u"共用"_s } },
        CompactionCase { "ReplacedByAnExistingString", 1, "B1", u"别处", { u"乙"_s },
            { u"甲"_s, u"共用"_s, u"别处"_s } }),
    [](const testing::TestParamInfo<CompactionCase> &row) { return std::string(row.param.name); });

// A value changed again and again (as the settings workbook's are): the shared strings hold the
// latest one only, not the history.
TEST(SharedStrings, RepeatedSavesDoNotAccumulateOldValues)
{
    QByteArray data = Workbook::create().saveToData();
    for (int round = 1; round <= 4; ++round) {
        Workbook book = Workbook::fromData(data);
        book.sheet(1).setCell(1, 2, CellValue::text(u"秘密第%1版"_s.arg(round)));
        book.sheet(1).setCell(2, 2, CellValue::text(u"不变"_s));
        data = book.saveToData();
    }
    const QString strings = QString::fromUtf8(partText(data, u"xl/sharedStrings.xml"_s));
    EXPECT_EQ(strings.count(u"<si>"_s), 2) << strings.toStdString();
    EXPECT_TRUE(strings.contains(u"秘密第4版"_s));
    for (int round = 1; round <= 3; ++round)
        EXPECT_FALSE(strings.contains(u"秘密第%1版"_s.arg(round))) << round;
    EXPECT_EQ(Workbook::fromData(data).sheet(1).cell(2, 2).toString(), u"不变"_s);
}

namespace {

// A template as the backup uses one: a bold heading row with a fill, a number-formatted column,
// and a note in column F that no streamed row covers.
Workbook streamingTemplate()
{
    Workbook book = Workbook::create();
    Worksheet sheet = book.sheet(1);
    sheet.setCell(1, 1, CellValue::text(u"旧标题"_s));
    sheet.setCell(1, 6, CellValue::text(u"备注"_s));
    sheet.setNumberFormat(CellRange::parse(u"A1:F1"_s), u"@"_s);
    sheet.setCell(3, 6, CellValue::number(99));
    return Workbook::fromData(book.saveToData());
}

} // namespace

// Rows streamed at save time reach the file with their values and types, merge with the cells
// the sheet holds (keeping their formats) and leave no row of the template out.
TEST(StreamedRows, ReachTheFileMergedWithTheSheet)
{
    Workbook book = streamingTemplate();
    Worksheet sheet = book.sheet(1);
    const QString formatBefore = sheet.numberFormat(1, 1);
    constexpr int kRows = 3000;
    int produced = 0;
    sheet.streamRowsOnSave([&](RowSink &sink) {
        sink.writeRow(1, 1, { u"编号"_s, u"名称"_s, u"金额"_s, u"日期"_s, u"标志"_s });
        for (int i = 1; i <= kRows; ++i)
            sink.writeRow(i + 1, 1,
                { i, i % 3 == 0 ? QVariant() : QVariant(u" 名<称>&%1 "_s.arg(i)), i * 1.5,
                    QVariant(QDate(2026, 1, 1 + i % 28)), QVariant(i % 2 == 0) });
        produced = sink.rowCount();
    });
    sheet.rename(u"明细"_s);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"streamed.xlsx"_s);
    book.save(path);
    EXPECT_EQ(produced, kRows + 1);
    EXPECT_EQ(malformedParts(testsupport::readFile(path)), QString());
    // The extent is written ahead of the rows (readers in read-only mode go by it).
    EXPECT_TRUE(partText(testsupport::readFile(path), u"xl/worksheets/sheet1.xml"_s)
                    .contains("<dimension ref=\"A1:F3001\"/>"));

    const QJsonObject dump = readerJson(u"openpyxl"_s, path);
    EXPECT_EQ(sheetNames(dump), QStringList({ u"明细"_s }));
    const QJsonObject cells = cellsOf(dump, 1);
    const struct
    {
        const char16_t *address;
        const char *type;
        QVariant value;
    } expected[] = {
        { u"A1", "text", u"编号"_s },
        { u"E1", "text", u"标志"_s },
        { u"F1", "text", u"备注"_s }, // kept: no streamed row reaches column F
        { u"F3", "number", 99.0 },
        { u"A2", "number", 1.0 },
        { u"B2", "text", u" 名<称>&1 "_s },
        { u"C3", "number", 3.0 },
        { u"D2", "datetime", u"2026-01-02T00:00:00"_s },
        { u"E3", "boolean", true },
        { u"A3001", "number", 3000.0 },
        { u"B3000", "text", u" 名<称>&2999 "_s },
    };
    for (const auto &e : expected) {
        const QJsonObject cell = cells[QString::fromUtf16(e.address)].toObject();
        EXPECT_EQ(cell[u"type"_s].toString(), QString::fromLatin1(e.type))
            << QString::fromUtf16(e.address).toStdString();
        EXPECT_EQ(cell[u"value"_s].toVariant(), e.value)
            << QString::fromUtf16(e.address).toStdString();
    }
    EXPECT_FALSE(cells.contains(u"B4"_s)); // NULL leaves the cell empty
    EXPECT_FALSE(cells.contains(u"A3002"_s));

    Workbook again = Workbook::open(path);
    const Worksheet read = again.sheet(1);
    EXPECT_EQ(read.extent(), (CellAddress { kRows + 1, 6 }));
    EXPECT_EQ(read.numberFormat(1, 1), formatBefore); // the heading keeps its format
    EXPECT_EQ(read.numberFormat(1, 1), u"@"_s);
    EXPECT_EQ(read.cell(3000, 2).toString(), u" 名<称>&2999 "_s);
}

// A row out of order ends the save with an error, and the file already there stays as it was.
TEST(StreamedRows, RowOutOfOrderFailsTheSaveAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"keep.xlsx"_s);
    writeFile(path, "old content");
    const struct
    {
        const char *name;
        std::function<void(RowSink &)> produce;
    } cases[] = {
        { "same row twice",
            [](RowSink &sink) {
                sink.writeRow(2, 1, { 1 });
                sink.writeRow(2, 1, { 2 });
            } },
        { "row above the previous",
            [](RowSink &sink) {
                sink.writeRow(5, 1, { 1 });
                sink.writeRow(4, 1, { 2 });
            } },
        { "past the last column",
            [](RowSink &sink) {
                sink.writeRow(1, 16384, { 1, 2 });
            } },
        { "past the row limit", [](RowSink &sink) { sink.writeRow(1048577, 1, { 1 }); } },
    };
    for (const auto &c : cases) {
        Workbook book = Workbook::create();
        book.sheet(1).streamRowsOnSave(c.produce);
        EXPECT_THROW(book.save(path), InvalidReference) << c.name;
        EXPECT_EQ(testsupport::readFile(path), QByteArray("old content")) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << c.name;
    }
}

// Numbers are written in a short decimal form that reads back as exactly the same double, here
// and in openpyxl.
TEST(WrittenNumbers, ReadBackExactly)
{
    const double values[] = { 0, 1, -1, 0.5, 1.25, -3.0625, 0.1, 0.3, 0.1 + 0.2, 1.0 / 3, 1e-7,
        123456789.125, 9007199254740992.0, 9007199254740993.0, 1e20, -1e-300, 2.5e-5, 12345.6789,
        -0.0001, 4503599627370495.5, 1.7976931348623157e308 };
    Workbook book = Workbook::create();
    Worksheet sheet = book.sheet(1);
    int row = 1;
    for (const double v : values)
        sheet.setCell(row++, 1, CellValue::number(v));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"numbers.xlsx"_s);
    book.save(path);

    Workbook again = Workbook::open(path);
    const QJsonObject cells = cellsOf(readerJson(u"openpyxl"_s, path), 1);
    row = 1;
    for (const double v : values) {
        EXPECT_EQ(again.sheet(1).cell(row, 1).toDouble(), v) << row;
        EXPECT_EQ(cells[u"A%1"_s.arg(row)].toObject()[u"value"_s].toDouble(), v) << row;
        ++row;
    }
}

namespace {

QByteArray zipOf(const QList<std::pair<QString, QByteArray>> &parts)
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

// Two sheets sharing a strings part; the second one's data is damaged (a string index past the
// end), as a careless producer might leave it.
QByteArray packageWithADamagedSecondSheet()
{
    const QByteArray main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const QByteArray type = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    return zipOf({
        { u"[Content_Types].xml"_s,
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" ContentType=\""
                + type + "sheet.main+xml\"/><Override PartName=\"/xl/s1.xml\" ContentType=\"" + type
                + "worksheet+xml\"/><Override PartName=\"/xl/s2.xml\" ContentType=\"" + type
                + "worksheet+xml\"/><Override PartName=\"/xl/strings.xml\" ContentType=\"" + type
                + "sharedStrings+xml\"/></Types>" },
        { u"_rels/.rels"_s,
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\""
                + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>" },
        { u"xl/workbook.xml"_s,
            "<workbook " + main + " xmlns:r=\"" + rel
                + "\"><sheets><sheet name=\"一\" sheetId=\"1\" r:id=\"rId1\"/>"
                  "<sheet name=\"二\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>" },
        { u"xl/_rels/workbook.xml.rels"_s,
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\""
                + rel + "/worksheet\" Target=\"s1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel
                + "/worksheet\" Target=\"s2.xml\"/><Relationship Id=\"rId3\" Type=\"" + rel
                + "/sharedStrings\" Target=\"strings.xml\"/></Relationships>" },
        { u"xl/s1.xml"_s,
            "<worksheet " + main
                + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData>"
                  "</worksheet>" },
        { u"xl/s2.xml"_s,
            "<worksheet " + main
                + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" "
                  "t=\"s\"><v>7</v></c></row></sheetData></worksheet>" },
        { u"xl/strings.xml"_s,
            "<sst " + main + "><si><t>旧值</t></si><si><t>第二表的</t></si></sst>" },
    });
}

} // namespace

// A damaged sheet the save only copies must not make the save fail: the strings stay as they
// are (not compacted), so its indices keep meaning what they meant.
TEST(SharedStrings, ADamagedUntouchedSheetKeepsEveryString)
{
    Workbook book = Workbook::fromData(packageWithADamagedSecondSheet());
    book.sheet(1).setCell(1, 1, CellValue::text(u"新值"_s));
    const QByteArray saved = book.saveToData();
    EXPECT_EQ(partText(saved, u"xl/s2.xml"_s),
        partText(packageWithADamagedSecondSheet(), u"xl/s2.xml"_s));
    const QString strings = QString::fromUtf8(partText(saved, u"xl/strings.xml"_s));
    EXPECT_TRUE(strings.contains(u"第二表的"_s)) << strings.toStdString();
    EXPECT_EQ(Workbook::fromData(saved).sheet(1).cell(1, 1).toString(), u"新值"_s);
}
