#include "OutsideReader.h"

#include "workbook/Workbook.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace workbook;

TEST(Legacy, BiffWorkbooksAreReadByContent)
{
    // A BIFF file under an OOXML name is still read as BIFF.
    QTemporaryDir dir;
    const QString renamed = dir.filePath(u"上传.xlsx"_s);
    QFile::copy(testsupport::workbookFixture(u"legacy.xls"_s), renamed);
    Workbook book = Workbook::open(renamed, {}, OpenMode::ReadOnly);
    EXPECT_EQ(book.sourceFormat(), FileFormat::Biff);
    EXPECT_EQ(book.rowLimit(), 65536);
    ASSERT_EQ(book.sheetCount(), 2);
    Worksheet sheet = book.sheet(1);
    EXPECT_EQ(sheet.name(), u"上传"_s);
    EXPECT_EQ(book.sheet(2).name(), u"第二页"_s);
    EXPECT_EQ(sheet.cell(u"A2"_s), CellValue::text(u"张三"_s));
    EXPECT_EQ(sheet.cell(u"B3"_s), CellValue::number(41.5));
    EXPECT_EQ(sheet.cell(u"C2"_s).type(), CellType::DateTime);
    EXPECT_EQ(sheet.cell(u"C2"_s).toString(), u"2023-01-05"_s);
    EXPECT_EQ(sheet.lastRow(1), 3);
    EXPECT_EQ(sheet.end({ 1, 51 }, Direction::Left), (CellAddress { 1, 3 }));
    EXPECT_THROW(sheet.setCell(u"A1"_s, CellValue::number(1)), ReadOnly);
    EXPECT_THROW(book.saveToData(), ReadOnly);
}

TEST(Legacy, ModifyingWithoutLibreOfficeNamesTheRemedy)
{
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toLocal8Bit());
    // Opening for editing reads the values directly; the converter is needed
    // only at the first change.
    Workbook book = Workbook::open(testsupport::workbookFixture(u"legacy.xls"_s));
    EXPECT_FALSE(book.isReadOnly());
    EXPECT_EQ(book.sheet(1).cell(u"A2"_s), CellValue::text(u"张三"_s));
    try {
        book.sheet(1).setCell(u"A1"_s, CellValue::number(1));
        ADD_FAILURE() << "changed without a converter";
    } catch (const Unsupported &e) {
        EXPECT_TRUE(e.message().contains(u"legacy.xls"_s)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(u"另存为xlsx"_s)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(u"LibreOffice"_s)) << e.message().toStdString();
    }
    EXPECT_EQ(book.sheet(1).cell(u"A1"_s), CellValue::text(u"姓名"_s)); // nothing changed
    qputenv("PATH", path);
}

TEST(Legacy, FormulaResultsAreReadWithoutTheConverter)
{
    // No LibreOffice on the PATH: the cached results come from the file itself.
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toLocal8Bit());
    Workbook book = Workbook::open(
        testsupport::workbookFixture(u"legacy_formulas.xls"_s), {}, OpenMode::ReadOnly);
    qputenv("PATH", path);
    EXPECT_EQ(book.sourceFormat(), FileFormat::Biff);
    EXPECT_TRUE(book.isReadOnly());
    EXPECT_EQ(book.rowLimit(), 65536);
    Worksheet sheet = book.sheet(1);
    EXPECT_EQ(sheet.name(), u"公式"_s);
    EXPECT_EQ(sheet.cell(u"A3"_s), CellValue::number(5));
    EXPECT_EQ(sheet.cell(u"B1"_s), CellValue::number(10)); // =SUM(A1:A3)
    EXPECT_EQ(sheet.cell(u"B2"_s), CellValue::text(u"2个"_s));
    EXPECT_THROW(sheet.setCell(u"C1"_s, CellValue::number(1)), ReadOnly);
}
