#include "ReportFixture.h"

#include "core/DemoRows.h"
#include "platform/sql/Connection.h"
#include "reports/QueryPanel.h"
#include "reports/ReportBuild.h"
#include "reports/ReportMessages.h"
#include "reports/ReportOpening.h"
#include "reports/ScriptReport.h"
#include "reports/windows/ProgressDialog.h"

#include <QDir>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;
using reports::ProgressDialog;
using reports::ReportOpening;
using testsupport::RecordingPrompter;

namespace reportstest {
namespace {

// Report code that never ends by itself: a loop, or a statement that counts
// for hours.
const QString kLoop = u"Do\r\nLoop"_s;
const QString kEndlessStatement
    = u"Set conn = CreateObject(\"ADODB.Connection\")\r\nconn.Open \"\"\r\n"
      u"conn.Execute \"with recursive n(i) as (select 1 union all select i + 1 from n "
      u"where i < 5000000000) select count(*) from n\""_s;

class ReportCancelTest : public ReportFixture
{
protected:
    // Runs `build` under the progress window and presses "取消" once the
    // window shows. Returns whether it was pressed.
    bool buildAndCancel(const QString &title, const std::function<void()> &build)
    {
        ProgressDialog progress;
        bool pressed = false;
        QTimer presser;
        presser.setInterval(50);
        QObject::connect(&presser, &QTimer::timeout, &presser, [&] {
            QProgressDialog *dialog = progress.dialog();
            if (!dialog || !dialog->isVisible() || pressed)
                return;
            QPushButton *cancel = dialog->findChild<QPushButton *>();
            if (!cancel || cancel->text() != reports::cancelButtonText())
                return;
            saveScreenshot(*dialog);
            pressed = true;
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        presser.start();
        {
            const ProgressDialog::WorkScope work(progress, db().cancellation(), title);
            build();
        }
        EXPECT_EQ(progress.dialog(), nullptr) << "the window closes with the work";
        return pressed;
    }

    // TIANBIAO_TEST_SCREENSHOTS=<folder>: the window as the user sees it.
    static void saveScreenshot(QWidget &window)
    {
        const QString folder = qEnvironmentVariable("TIANBIAO_TEST_SCREENSHOTS");
        if (!folder.isEmpty())
            window.grab().save(QDir(folder).filePath(u"progress-window.png"_s));
    }

    // After the cancelled report: one message that says so, nothing
    // presented, and the connection takes statements again.
    void expectCancelled()
    {
        ASSERT_EQ(prompter.messages().size(), 1);
        EXPECT_EQ(prompter.last().kind, RecordingPrompter::Kind::Information);
        EXPECT_EQ(prompter.last().text, reports::reportCancelledText());
        EXPECT_TRUE(presenter->presented().isEmpty());
        const sql::Result<QVariant> one = db().scalar(u"select 1"_s);
        ASSERT_TRUE(one.ok()) << one.error().message.toStdString();
    }

    reports::QueryPanel panel;
};

// A template report whose code never ends: the progress window shows, its
// cancel ends the code (or its statement), and nothing is written.
TEST_F(ReportCancelTest, CancelEndsTemplateReportCode)
{
    const QString templateName = writeTemplate(u"不停.xlsx"_s, 3, { { 3, { u"序号"_s } } });
    for (const auto &[name, code] : { std::pair { "endless loop", kLoop },
             std::pair { "endless statement", kEndlessStatement } }) {
        SCOPED_TRACE(name);
        prompter.clear();
        const QString number = addReport(
            u"不停的报表"_s, { { u"报表模板名称"_s, templateName }, { u"代码内容1"_s, code } });
        ASSERT_EQ(ReportOpening(store, prompter, *presenter).open(number, u"不停的报表"_s).kind,
            ReportOpening::Kind::Workbook);
        reports::TemplateReport::Result result;
        EXPECT_TRUE(buildAndCancel(u"不停的报表"_s,
            [&] { result = reports::buildTemplateReport(store, prompter, *presenter, panel); }));
        EXPECT_EQ(result.outcome, reports::TemplateReport::Outcome::Cancelled)
            << result.detail.toStdString();
        expectCancelled();
        exec(u"delete from twomenu where 序号 = ?"_s, { number });
    }
}

// The same for a report generated from the query panel by its code.
TEST_F(ReportCancelTest, CancelEndsScriptReportCode)
{
    const QString name = core::DemoRows::scriptReportName();
    const std::optional<QString> number = ReportOpening::findReportNumber(db(), name);
    ASSERT_TRUE(number.has_value());
    ASSERT_EQ(ReportOpening(store, prompter, *presenter).open(*number, name).kind,
        ReportOpening::Kind::QueryPanel);
    panel.show(store.report);
    exec(u"update twomenu set 代码内容1 = ? where 序号 = ?"_s, { kLoop, *number });
    reports::ScriptReport::Result result;
    EXPECT_TRUE(buildAndCancel(name,
        [&] { result = reports::ScriptReport(store, prompter, *presenter, panel).generate(); }));
    EXPECT_EQ(result.outcome, reports::ScriptReport::Outcome::Cancelled)
        << result.detail.toStdString();
    expectCancelled();
}

} // namespace
} // namespace reportstest
