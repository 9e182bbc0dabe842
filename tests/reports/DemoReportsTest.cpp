#include "ReportFixture.h"

#include "reports/ReportOpening.h"
#include "reports/TemplateReport.h"

#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;
using reports::ReportOpening;
using reports::TemplateReport;

namespace reportstest {
namespace {

using DemoReportsTest = ReportFixture;

// The three seed reports built from the demo database, as LibreOffice
// recalculates and renders them (check-demo-reports.py).
TEST_F(DemoReportsTest, SeedReportsOpenInLibreOfficeWithTheirData)
{
    if (QStandardPaths::findExecutable(u"soffice"_s).isEmpty()
        || QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed (scripts/install-deps)";

    const QStringList names { u"人力资源统计分析可视化大屏"_s, u"量本利分析可视化看板"_s,
        u"杜邦财务分析大屏电子看板"_s };
    QStringList files;
    for (const QString &name : names) {
        const std::optional<QString> number = ReportOpening::findReportNumber(db(), name);
        ASSERT_TRUE(number.has_value()) << name.toStdString();
        ASSERT_EQ(ReportOpening(store, prompter, *presenter).open(*number, name).kind,
            ReportOpening::Kind::Workbook);
        const TemplateReport::Result result = TemplateReport(store, prompter, *presenter).build();
        ASSERT_EQ(result.outcome, TemplateReport::Outcome::Presented)
            << result.detail.toStdString();
        files << result.presentation.filePath;
    }
    EXPECT_TRUE(prompter.empty());

    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(u"/usr/bin/python3"_s,
        QStringList { QStringLiteral(REPORTS_TEST_DIR "/check-demo-reports.py") } + files);
    ASSERT_TRUE(check.waitForFinished(600000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
}

} // namespace
} // namespace reportstest
