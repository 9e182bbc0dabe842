#include "core/DemoRows.h"
#include "core/OverrideSheets.h"
#include "core/SchemaCreator.h"
#include "core/Store.h"
#include "reports/ReportOpening.h"
#include "reports/RowDownload.h"
#include "reports/TemplateReport.h"
#include "testsupport/RecordingPresenter.h"
#include "testsupport/RecordingPrompter.h"
#include "testsupport/TemporaryHome.h"
#include "testsupport/TestDatabase.h"
#include "workbook/Workbook.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using workbook::CellType;
using workbook::CellValue;

namespace {

// The report path on the PostgreSQL backend (the cluster scripts/test
// starts): directory reads with bound keys, the newest-rows fetch with the
// audit filter, a report statement with a placeholder and a download with a
// bound value, all through QPSQL.
TEST(PostgresReports, DemoReportStatementAndDownload)
{
    TB_OPEN_TEST_DATABASE(database, sql::Backend::Postgresql);
    const core::SchemaCreationResult created = core::SchemaCreator::createMissing(
        database->connection(), u","_s, core::NoOverrideSheets());
    ASSERT_EQ(created.outcome, core::SchemaOutcome::Created) << created.error.message.toStdString();
    ASSERT_TRUE(core::DemoRows::insert(database->connection()).ok());
    ASSERT_TRUE(
        database->connection()
            .execute(u"update datatable set 报表数据是否要审核='是' where 数据表文件名='table1'"_s)
            .ok());
    ASSERT_TRUE(database->connection()
                    .execute(u"update table1 set 审核状态='已审核' where 序号 <= 10"_s)
                    .ok());
    ASSERT_TRUE(database->connection()
                    .execute(u"update twomenu set sql1=?, sql1表号行号列号='2,3,2' where 序号=1"_s,
                        { u"select 姓名, 工资 from table1 where 部门='下拉框A' order by 序号"_s })
                    .ok());

    testsupport::TemporaryHome home;
    QTemporaryDir output;
    core::Store store;
    store.sharedConnection = database->openAnother();
    store.connectedFlag = u"yess"_s;
    store.user.viewReportRange = core::Range(u"/全部/"_s);
    store.user.backupRange = core::Range(u"/全部/"_s);
    store.user.excelZoom = 85;
    testsupport::RecordingPrompter prompter;
    testsupport::RecordingPresenter presenter(output.path());

    const QString name = u"人力资源统计分析可视化大屏"_s;
    const std::optional<QString> number
        = reports::ReportOpening::findReportNumber(*store.sharedConnection, name);
    ASSERT_TRUE(number.has_value());
    const reports::ReportOpening::Result opened
        = reports::ReportOpening(store, prompter, presenter).open(*number, name);
    ASSERT_EQ(opened.kind, reports::ReportOpening::Kind::Workbook) << opened.detail.toStdString();
    reports::TemplateReport report(store, prompter, presenter);
    report.setDropDownTexts({ u"技术部"_s });
    const reports::TemplateReport::Result result = report.build();
    ASSERT_EQ(result.outcome, reports::TemplateReport::Outcome::Presented)
        << result.detail.toStdString();
    EXPECT_TRUE(prompter.empty());

    workbook::Workbook book = workbook::Workbook::open(result.presentation.filePath);
    workbook::Worksheet data = book.sheet(3);
    EXPECT_EQ(data.cell(2, 1), CellValue::number(10)) << "audited rows only, newest first";
    EXPECT_EQ(data.lastRow(1), 11);
    EXPECT_EQ(data.cell(2, 2).type(), CellType::DateTime);
    EXPECT_EQ(data.cell(2, 8).type(), CellType::Number);
    EXPECT_EQ(book.sheet(2).cell(3, 2).type(), CellType::Text)
        << "statement 1 at B3 of worksheet 2";
    EXPECT_EQ(book.sheet(2).cell(3, 3).type(), CellType::Text)
        << "no headings on worksheet 2: no pass";
    EXPECT_EQ(book.sheet(2).cell(8, 2).type(), CellType::Text);
    EXPECT_TRUE(book.sheet(2).cell(9, 2).isEmpty());
    EXPECT_EQ(book.sheet(1).zoom(), 85);

    store.current.currentTable = u"table1"_s;
    store.current.currentTableNumber = u"1"_s;
    const reports::DownloadRequest request {
        u"select  序号,姓名 from table1 where 姓名 ilike ? order by 序号 desc"_s, { u"%王%"_s },
        u"序号,姓名"_s, u"人力资源"_s
    };
    ASSERT_EQ(reports::RowDownload(store, prompter, presenter).run(request),
        reports::RowDownload::Outcome::Presented);
    workbook::Workbook downloaded = workbook::Workbook::open(presenter.presented().last().filePath);
    EXPECT_EQ(downloaded.sheet(1).cell(1, 2), CellValue::text(u"姓名"_s));
    EXPECT_EQ(downloaded.sheet(1).cell(2, 1).type(), CellType::Number);
    EXPECT_EQ(downloaded.sheet(1).lastRow(1), 4) << "王 is every tenth of the 30 names";
}

} // namespace
