#include "ReportFixture.h"

#include "reports/RowDownload.h"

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

} // namespace
} // namespace reportstest
