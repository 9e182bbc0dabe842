#include "ReportFixture.h"

#include "reports/ColumnWidths.h"
#include "reports/RowDownload.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace Qt::StringLiterals;
using reports::DownloadRequest;
using reports::RowDownload;
using workbook::CellValue;

namespace reportstest {
namespace {

class RowDownloadTest : public ReportFixture
{
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        store.current.currentTable = u"table1"_s;
        store.current.currentTableNumber = u"1"_s;
    }
};

TEST_F(RowDownloadTest, NamesInRowOneAndEveryMatchingRow)
{
    const DownloadRequest star { u"select  * from table1 where 部门 like ? order by 序号 desc"_s,
        { u"%技术%"_s }, u"*"_s, u"人力资源"_s };
    ASSERT_EQ(RowDownload(store, prompter, *presenter).run(star), RowDownload::Outcome::Presented);
    EXPECT_TRUE(prompter.empty());
    workbook::Workbook book = presented();
    workbook::Worksheet sheet = book.sheet(1);
    EXPECT_EQ(sheet.name(), u"人力资源"_s);
    EXPECT_EQ(sheet.cell(1, 1), CellValue::text(u"*"_s));
    EXPECT_TRUE(sheet.cell(1, 2).isEmpty());
    EXPECT_EQ(sheet.cell(2, 1), CellValue::number(30)) << "newest first";
    EXPECT_EQ(sheet.cell(2, 4), CellValue::text(u"技术部"_s));
    EXPECT_EQ(sheet.lastRow(1), 7) << "six rows, no limit";

    const DownloadRequest listed { u"select  序号,姓名 from table1 order by 序号 desc"_s, {},
        u"序号,姓名"_s, u"人力资源"_s };
    ASSERT_EQ(
        RowDownload(store, prompter, *presenter).run(listed), RowDownload::Outcome::Presented);
    workbook::Workbook second = presented(1);
    EXPECT_EQ(second.sheet(1).cell(1, 2), CellValue::text(u"姓名"_s));
    EXPECT_EQ(second.sheet(1).lastRow(1), 31);
}

TEST_F(RowDownloadTest, RefusalsAndFailures)
{
    const DownloadRequest good { u"select 序号 from table1"_s, {}, u"序号"_s, u"人力资源"_s };
    store.user.backupRange = core::Range(u"//"_s); // an empty 备份数据范围
    EXPECT_EQ(
        RowDownload(store, prompter, *presenter).run(good), RowDownload::Outcome::NoPermission);
    EXPECT_EQ(prompter.last().text, u"您没有这项权限。"_s);

    store.user.backupRange = core::Range(u"/2/1/"_s);
    for (const DownloadRequest &bad :
        { DownloadRequest { u"select 没有 from table1"_s, {}, u"没有"_s, u"人力资源"_s },
            DownloadRequest { u"select 序号 from table1"_s, {}, u"序号"_s, u"人力/资源"_s },
            DownloadRequest { u"select 序号 from table1"_s, {}, u"序号"_s, QString(40, u'长') } }) {
        prompter.clear();
        EXPECT_EQ(RowDownload(store, prompter, *presenter).run(bad), RowDownload::Outcome::Failed);
        ASSERT_EQ(prompter.messages().size(), 1);
        EXPECT_EQ(prompter.last().kind, testsupport::RecordingPrompter::Kind::Information);
        EXPECT_EQ(prompter.last().text, u"excel报表设置出错，请检查修改！"_s);
    }
    EXPECT_TRUE(presenter->presented().isEmpty());
}

// Opened in the spreadsheet, dates show whole (not "#####") and texts are
// not cut; one long text does not make its column wider than the maximum,
// and narrow columns keep the default width.
TEST_F(RowDownloadTest, ColumnsWideEnoughForDatesAndTextsWithinAMaximum)
{
    exec(u"update table1 set 姓名 = ? where 序号 = 30"_s, { QString(80, u'长') });
    exec(u"update table1 set 部门 = ? where 序号 = 29"_s, { u"市场营销与客户服务部"_s });
    const DownloadRequest request {
        u"select 序号,入职日期,姓名,部门 from table1 order by 序号 desc"_s, {},
        u"序号,入职日期,姓名,部门"_s, u"人力资源"_s
    };
    ASSERT_EQ(
        RowDownload(store, prompter, *presenter).run(request), RowDownload::Outcome::Presented);
    // For a look at it in LibreOffice (soffice --headless --convert-to pdf).
    if (const QString folder = qEnvironmentVariable("TIANBIAO_SCREENSHOT_DIR"); !folder.isEmpty())
        QFile::copy(presenter->presented().first().filePath, folder + u"/download.xlsx"_s);

    QProcess reader;
    reader.start(u"/usr/bin/python3"_s,
        { u"-c"_s,
            u"import sys, json, openpyxl\n"
            "s = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
            "d = s.column_dimensions\n"
            "print(json.dumps({k: (d[k].width if k in d and d[k].customWidth else None)"
            " for k in 'ABCD'} | {'date': str(s['B2'].value)}))"_s,
            presenter->presented().first().filePath });
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QJsonObject widths = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    ASSERT_FALSE(widths.isEmpty());

    // "2023/12/31" or "2023-12-31": ten characters and room either side.
    EXPECT_GE(widths[u"B"_s].toDouble(), 11) << widths[u"date"_s].toString().toStdString();
    EXPECT_EQ(widths[u"C"_s].toDouble(), 50) << "at most fifty characters";
    // Ten Chinese characters take twenty character widths.
    EXPECT_GE(widths[u"D"_s].toDouble(), 20);
    EXPECT_LE(widths[u"D"_s].toDouble(), 24);
    EXPECT_TRUE(widths[u"A"_s].isNull()) << "two-digit numbers fit the default width";
}

// Widths in the spreadsheet's character units: full-width characters count
// two, a text with line breaks counts its longest line.
TEST(ColumnWidths, DisplayWidthOfTexts)
{
    const struct
    {
        QString text;
        int width;
    } cases[] = {
        { u""_s, 0 }, { u"2023-01-05"_s, 10 }, { u"技术部"_s, 6 }, { u"excel报表"_s, 9 },
        { u"（全角）ＡＢ"_s, 12 }, { u"短\n较长的一行"_s, 10 }, { u"ab\r\ncdef"_s, 4 },
        { u"𠀀"_s, 2 }, // beyond the basic plane: one character, not two halves
    };
    for (const auto &c : cases)
        EXPECT_EQ(reports::displayWidth(c.text), c.width) << c.text.toStdString();
}

} // namespace
} // namespace reportstest
