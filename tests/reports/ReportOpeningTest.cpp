#include "ReportFixture.h"

#include "core/SystemText.h"
#include "reports/ReportOpening.h"

using namespace Qt::StringLiterals;
using reports::ReportOpening;
using testsupport::RecordingPrompter;
using Kind = reports::ReportOpening::Kind;

namespace reportstest {
namespace {

class ReportOpeningTest : public ReportFixture
{
protected:
    ReportOpening::Result open(const QString &number)
    {
        prompter.clear();
        return ReportOpening(store, prompter, *presenter).open(number, u"报表"_s);
    }
};

TEST_F(ReportOpeningTest, FillsTheContextFromTheDirectory)
{
    const QString number = addReport(u"上下文"_s,
        { { u"代码内容1"_s, u"a=1"_s }, { u"代码内容3"_s, u"b=2"_s }, { u"sql1"_s, u"select 1"_s },
            { u"sql1表号行号列号"_s, u" 1,2,1 "_s }, { u"sql2表号行号列号"_s, u"1,3,1"_s },
            { u"生成word保存路径"_s, u"D:\\word报表"_s }, { u"打开excel密码"_s, QVariant() } });
    ASSERT_EQ(open(number).kind, Kind::Workbook);
    const core::ReportContext &report = store.report;
    EXPECT_EQ(report.reportCode, u"a=1\r\nb=2"_s) << "NULL pages are skipped";
    EXPECT_EQ(report.targets[0], u"1,2,1"_s);
    EXPECT_EQ(report.targets[1], QString()) << "a target without its statement";
    EXPECT_EQ(report.openPassword, QString());
    EXPECT_EQ(report.wordFolder, u"D:\\word报表/"_s);
    EXPECT_EQ(report.templatePath, home->filePath(u"报表模板/人力资源统计分析可视化大屏.xlt"_s));
    ASSERT_EQ(report.sourceList.size(), 1);
    EXPECT_EQ(report.sourceList.first().dateColumns, u"B"_s);
    EXPECT_EQ(report.sourceList.first().auditRequired, QString());
    EXPECT_EQ(store.current.currentTable, u"table1"_s);
    EXPECT_TRUE(store.current.currentFieldList.startsWith(u"序号,入职日期,"_s));
}

TEST_F(ReportOpeningTest, RefusalsAndOtherKinds)
{
    exec(u"delete from table3"_s);
    struct Case
    {
        const char *name;
        QMap<QString, QVariant> values;
        QString range;
        Kind kind;
        RecordingPrompter::Kind box;
        QString text; // empty: no message
    };
    const QString noData = core::text(core::TextKey::ReportTableNoData);
    const QList<Case> cases {
        { "range 1/3 refuses 13", {}, u"/1/3/"_s, Kind::Ended, RecordingPrompter::Kind::Information,
            u"您没有这项权限。"_s },
        { "capital ending refused", { { u"报表模板名称"_s, u"报表模板/a.XLSX"_s } }, u"/全部/"_s,
            Kind::Ended, RecordingPrompter::Kind::Plain, u"报表模板名称不正确，请重新设置！"_s },
        { "empty source table", { { u"数据源"_s, u"table3"_s } }, u"/全部/"_s, Kind::Ended,
            RecordingPrompter::Kind::Information, noData },
        { "script report waits for its panel", { { u"启用代码生成报表界面"_s, u"是"_s } },
            u"/全部/"_s, Kind::QueryPanel, RecordingPrompter::Kind::Information, {} },
        { "word template", { { u"报表模板名称"_s, u"报表模板/a.docx"_s } }, u"/全部/"_s, Kind::Word,
            RecordingPrompter::Kind::Information, {} },
        { "source without directory row", { { u"数据源"_s, u"table9"_s } }, u"/全部/"_s,
            Kind::Ended, RecordingPrompter::Kind::Information,
            core::text(core::TextKey::ReportSourceNotInDirectory).arg(u"table9"_s) },
    };
    // Pad the directory so that the first added report is number 13.
    while (addReport(u"占位"_s, {}).toInt() < 12) { }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString number = addReport(u"报表"_s, c.values);
        store.user.viewReportRange = core::Range(c.range);
        const ReportOpening::Result result = open(number);
        EXPECT_EQ(result.kind, c.kind) << result.detail.toStdString();
        if (c.text.isEmpty()) {
            EXPECT_TRUE(prompter.empty());
        } else {
            ASSERT_EQ(prompter.messages().size(), 1);
            EXPECT_EQ(prompter.last().kind, c.box);
            EXPECT_EQ(prompter.last().text, c.text);
        }
    }
    store.user.viewReportRange = core::Range(u"/1/3/"_s);
    EXPECT_EQ(open(u"3"_s).kind, Kind::Ended) << "report 3 is table3, now empty";
    EXPECT_EQ(prompter.last().text, noData) << "but it passes the range";
}

} // namespace
} // namespace reportstest
