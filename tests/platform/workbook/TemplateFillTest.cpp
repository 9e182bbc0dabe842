#include "OutsideReader.h"

#include "workbook/Workbook.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace workbook;
using testsupport::readerJson;

namespace {

// Fills the receiving sheet of the chart-and-pivot template as a report does.
QString fillTemplate(const QTemporaryDir &dir, int rows)
{
    Workbook book = Workbook::open(testsupport::workbookFixture(u"template_chart_pivot.xltx"_s));
    EXPECT_TRUE(book.isTemplate());
    Worksheet sheet = book.sheet(1);
    QList<QVariantList> data;
    for (int i = 1; i <= rows; ++i)
        data.append({ i, u"名称%1"_s.arg(i % 7), u"%1"_s.arg(i), u"2023-02-%1"_s.arg(1 + i % 28) });
    sheet.writeBlock(2, 1, data);
    sheet.convertTextToNumbers(CellRange::parse(u"B2:D%1"_s.arg(rows + 1)), { 4 });
    sheet.setNumberFormat(CellRange::parse(u"D2:D%1"_s.arg(rows + 1)), u"yyyy/m/d;@"_s);
    sheet.setActiveCell(CellAddress::parse(u"A2"_s));
    const QString path = dir.filePath(u"报表.xlsx"_s);
    book.save(path);
    return path;
}

} // namespace

TEST(TemplateFill, UntouchedPartsStayByteForByte)
{
    QTemporaryDir dir;
    const QString result = fillTemplate(dir, 120);
    const QJsonObject before
        = readerJson(u"parts"_s, testsupport::workbookFixture(u"template_chart_pivot.xltx"_s));
    const QJsonObject after = readerJson(u"parts"_s, result);
    const QStringList rewritten = { u"[Content_Types].xml"_s, u"xl/workbook.xml"_s,
        u"xl/_rels/workbook.xml.rels"_s, u"xl/worksheets/sheet1.xml"_s, u"xl/sharedStrings.xml"_s,
        u"xl/styles.xml"_s, u"xl/calcChain.xml"_s,
        // holds a formula over the filled sheet: its cached result goes
        u"xl/worksheets/sheet2.xml"_s };
    const QJsonObject storedBefore = before[u"stored"_s].toObject();
    const QJsonObject storedAfter = after[u"stored"_s].toObject();
    for (const QString &part : storedBefore.keys()) {
        if (rewritten.contains(part))
            continue;
        EXPECT_EQ(
            storedAfter[part].toString().toStdString(), storedBefore[part].toString().toStdString())
            << part.toStdString();
    }
    for (const QString &part : { u"xl/charts/chart1.xml"_s, u"xl/pivotTables/pivotTable1.xml"_s,
             u"xl/pivotCache/pivotCacheDefinition1.xml"_s, u"xl/worksheets/sheet2.xml"_s })
        EXPECT_TRUE(storedAfter.contains(part)) << part.toStdString();

    const QJsonObject text = after[u"text"_s].toObject();
    EXPECT_FALSE(storedAfter.contains(u"xl/calcChain.xml"_s));
    EXPECT_FALSE(text[u"xl/_rels/workbook.xml.rels"_s].toString().contains(u"calcChain"_s));
    EXPECT_FALSE(text[u"[Content_Types].xml"_s].toString().contains(u"calcChain"_s));
    EXPECT_TRUE(
        text[u"[Content_Types].xml"_s].toString().contains(u"spreadsheetml.sheet.main+xml"_s));
    EXPECT_FALSE(text[u"[Content_Types].xml"_s].toString().contains(u"template.main+xml"_s));
    EXPECT_TRUE(text[u"xl/workbook.xml"_s].toString().contains(u"fullCalcOnLoad=\"1\""_s));
    const QString summary = text[u"xl/worksheets/sheet2.xml"_s].toString();
    EXPECT_TRUE(summary.contains(u"SUM(数据!C2:C1000)</f></c>"_s)) << summary.toStdString();

    const QJsonObject dump = readerJson(u"openpyxl"_s, result);
    const QJsonObject cells = dump[u"sheets"_s].toArray()[0].toObject()[u"cells"_s].toObject();
    EXPECT_EQ(
        cells[u"C121"_s].toObject()[u"value"_s].toDouble(), 120); // numeric text became a number
    EXPECT_EQ(cells[u"B121"_s].toObject()[u"value"_s].toString(), u"名称1"_s);
    EXPECT_EQ(cells[u"D2"_s].toObject()[u"value"_s].toString(), u"2023-02-02T00:00:00"_s);
    EXPECT_EQ(dump[u"names"_s].toObject()[u"数据区"_s].toString(), u"数据!$A$1:$D$3"_s);
}

TEST(TemplateFill, RenamedSheetKeepsNamesAndFormulasPointingAtIt)
{
    Workbook book = Workbook::open(testsupport::workbookFixture(u"template_chart_pivot.xltx"_s));
    book.sheet(1).rename(u"明细 2023"_s);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"改名.xlsx"_s);
    book.save(path);
    const QJsonObject dump = readerJson(u"openpyxl"_s, path);
    EXPECT_EQ(dump[u"sheets"_s].toArray()[0].toObject()[u"name"_s].toString(), u"明细 2023"_s);
    EXPECT_EQ(dump[u"names"_s].toObject()[u"数据区"_s].toString(), u"'明细 2023'!$A$1:$D$3"_s);
    const QJsonObject summary = dump[u"sheets"_s].toArray()[1].toObject()[u"cells"_s].toObject();
    EXPECT_EQ(summary[u"B1"_s].toObject()[u"value"_s].toString(), u"=SUM('明细 2023'!C2:C1000)"_s);
}
