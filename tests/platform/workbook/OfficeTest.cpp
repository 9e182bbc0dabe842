#include "OutsideReader.h"

#include "workbook/Workbook.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Tests that start LibreOffice: seconds each, so they carry the ctest label "soffice".

using namespace Qt::StringLiterals;
using namespace workbook;

namespace {

const QString kPassword = u"填表2026"_s;

// Fills the receiving sheet of the chart-and-pivot template as a report does.
QString fillTemplate(const QTemporaryDir &dir, int rows)
{
    Workbook book = Workbook::open(testsupport::workbookFixture(u"template_chart_pivot.xltx"_s));
    Worksheet sheet = book.sheet(1);
    QList<QVariantList> data;
    for (int i = 1; i <= rows; ++i)
        data.append({ i, u"名称%1"_s.arg(i % 7), u"%1"_s.arg(i), u"2023-02-%1"_s.arg(1 + i % 28) });
    sheet.writeBlock(2, 1, data);
    sheet.convertTextToNumbers(CellRange::parse(u"B2:D%1"_s.arg(rows + 1)), { 4 });
    sheet.setNumberFormat(CellRange::parse(u"D2:D%1"_s.arg(rows + 1)), u"yyyy/m/d;@"_s);
    const QString path = dir.filePath(u"报表.xlsx"_s);
    book.save(path);
    return path;
}

} // namespace

TEST(Office, LibreOfficeRecalculatesTheFilledTemplate)
{
    QTemporaryDir dir;
    const QString result = fillTemplate(dir, 10);
    const QString out = dir.filePath(u"csv"_s);
    QDir().mkpath(out);
    const testsupport::ReaderResult r = testsupport::runReader({ u"soffice-csv"_s, result, out });
    if (r.status == testsupport::ReaderResult::Missing)
        GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_EQ(r.status, testsupport::ReaderResult::Ok) << r.errors.toStdString();
    const QStringList files = QDir(out).entryList({ u"*.csv"_s }, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2) << files.join(u' ').toStdString();
    const QString data
        = QString::fromUtf8(testsupport::readFile(out + u'/' + files.filter(u"数据"_s).value(0)));
    const QString summary
        = QString::fromUtf8(testsupport::readFile(out + u'/' + files.filter(u"汇总"_s).value(0)));
    EXPECT_TRUE(data.startsWith(u"序号,名称,数量,日期\n1,名称1,1,2023/2/2\n"_s))
        << data.toStdString();
    EXPECT_TRUE(summary.startsWith(u"合计,55"_s))
        << summary.toStdString(); // 1 + … + 10, recalculated
}

TEST(Office, BiffTemplatesAreConvertedForFilling)
{
    Workbook book = [] {
        try {
            return Workbook::open(testsupport::workbookFixture(u"legacy.xls"_s));
        } catch (const Unsupported &) {
            return Workbook::create();
        }
    }();
    if (book.sourceFormat() != FileFormat::Biff)
        GTEST_SKIP() << "LibreOffice is not installed";
    EXPECT_EQ(book.rowLimit(), 65536);
    Worksheet sheet = book.sheet(1);
    EXPECT_EQ(sheet.cell(u"A2"_s), CellValue::text(u"张三"_s));
    sheet.writeBlock(4, 1, { { u"王五"_s, 28 } });
    QTemporaryDir dir;
    const QString path = dir.filePath(u"转换.xlsx"_s);
    book.save(path);
    Workbook again = Workbook::open(path);
    EXPECT_EQ(again.sheet(1).cell(u"A4"_s), CellValue::text(u"王五"_s));
    EXPECT_EQ(again.sheet(1).cell(u"C2"_s).toString(), u"2023-01-05"_s);
}

TEST(Office, LibreOfficeOpensWhatWeEncrypt)
{
    Workbook book = Workbook::create();
    book.sheet(1).writeBlock(1, 1, { { u"名称"_s, u"数量"_s }, { u"甲"_s, 12.5 }, { u"乙"_s, 3 } });
    QTemporaryDir dir;
    const QString path = dir.filePath(u"加密.xlsx"_s);
    book.save(path, kPassword);
    const testsupport::ReaderResult r = testsupport::runReader(
        { testsupport::officeCryptoPeer(), u"lo-read"_s, path, kPassword });
    if (r.status == testsupport::ReaderResult::Missing)
        GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_EQ(r.status, testsupport::ReaderResult::Ok) << r.errors.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.output), u"名称\t数量\n甲\t12.5\n乙\t3.0\n"_s);
}

// A sheet added to a workbook openpyxl wrote (its <sheet> elements declare the relationships
// namespace themselves) must leave a workbook part LibreOffice can parse.
TEST(Office, LibreOfficeReadsASheetAddedToAnOpenpyxlWorkbook)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(u"openpyxl.xlsx"_s);
    const testsupport::ReaderResult made = testsupport::runReader(
        { testsupport::workbookFixture(u"../write-openpyxl.py"_s), source, u"per-sheet"_s });
    if (made.status == testsupport::ReaderResult::Missing)
        GTEST_SKIP() << "openpyxl is not installed";
    ASSERT_EQ(made.status, testsupport::ReaderResult::Ok) << made.errors.toStdString();
    Workbook book = Workbook::open(source);
    book.addSheet(u"新表"_s).setCell(1, 1, CellValue::text(u"新值"_s));
    const QString saved = dir.filePath(u"added.xlsx"_s);
    book.save(saved);

    const QString out = dir.filePath(u"csv"_s);
    QDir().mkpath(out);
    const testsupport::ReaderResult r = testsupport::runReader({ u"soffice-csv"_s, saved, out });
    if (r.status == testsupport::ReaderResult::Missing)
        GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_EQ(r.status, testsupport::ReaderResult::Ok) << r.errors.toStdString();
    const QStringList files = QDir(out).entryList({ u"*.csv"_s }, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 3) << files.join(u' ').toStdString();
    const QString added
        = QString::fromUtf8(testsupport::readFile(out + u'/' + files.filter(u"新表"_s).value(0)));
    const QString first
        = QString::fromUtf8(testsupport::readFile(out + u'/' + files.filter(u"数据"_s).value(0)));
    EXPECT_TRUE(added.startsWith(u"新值"_s)) << added.toStdString();
    EXPECT_TRUE(first.startsWith(u"甲,共用\n3"_s)) << first.toStdString();
}
