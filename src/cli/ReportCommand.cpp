#include "cli/ReportCommand.h"

#include "cli/CommandLine.h"
#include "cli/Deadline.h"
#include "cli/UserSession.h"

#include "app/SignIn.h"
#include "core/MachineCode.h"
#include "core/ProgramFolder.h"
#include "core/Prompter.h"
#include "core/SettingsWorkbooks.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "reports/DesktopPresenter.h"
#include "reports/QueryPanel.h"
#include "reports/ReportBuild.h"
#include "reports/ReportOpening.h"
#include "reports/WordReport.h"

#include <QFileInfo>
#include <QMap>
#include <QTextStream>

namespace cli {

using namespace Qt::StringLiterals;

namespace {

const QString kUsage
    = u"用法：tianbiao-cli report 报表名称 --user 用户名 [--out 文件] [--server 服务器] [--home "
      u"文件夹]\n"
      "  以该用户的身份登录（与登录窗口相同的检查，并记入登录日志），按其权限和显示比例生成\n"
      "  模板报表（含报表代码和sql语句；查询下拉框为空），不打开表格程序：用于定时生成报表。\n"
      "  --out      结果文件（.xlsx）；省略时保存为 "
      "<程序文件夹>/报表输出/<报表名称>-<时间>.xlsx。\n"
      "             Word报表：--out "
      "是保存文档的文件夹（须已存在）；省略时用报表目录中设置的文件夹。\n"
      "  --server   服务器列表中的一项（如 体验服务器1）；省略时用登录窗口默认选中的一项。\n"
      "  --timeout  时限（秒），默认 600，0 表示不限；超时则中止，退出码 124。\n"
      "  密码取自环境变量 TIANBIAO_PASSWORD，没有时从标准输入读一行；不接受命令行上的密码。\n"
      "  退出码：0 已生成，1 未能生成（原因写在标准错误上），2 用法错误，124 超时。\n"_s;

// A Word report: one document per row into the report's Word folder, or
// into `outputFolder` (--out). Prints the folder and the documents written.
int buildWordReport(core::Store &store, core::Prompter &prompter, reports::Presenter &presenter,
    const QString &home, const QString &outputFolder)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    reports::WordReport word(store, prompter, presenter);
    word.setProgramFolder(home);
    const reports::WordReport::Result result = word.buildFromTable(outputFolder);
    switch (result.outcome) {
    case reports::WordReport::Outcome::Written:
        for (const QString &file : result.files)
            out << file << '\n';
        return 0;
    case reports::WordReport::Outcome::NoData:
        return 0;
    case reports::WordReport::Outcome::Refused:
    case reports::WordReport::Outcome::Failed:
        if (!result.detail.isEmpty())
            err << "报表未能生成：" << result.detail << '\n';
        return 1;
    }
    return 1;
}

// Builds the report `reportName` for the signed-in user of `session`.
int buildNamedReport(UserSession &session, const QString &reportName, const QString &outputFile)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    core::Store &store = session.store;
    ConsolePrompter &prompter = session.prompter;
    const QString &home = session.home;
    const std::optional<QString> number
        = reports::ReportOpening::findReportNumber(*store.sharedConnection, reportName);
    if (!number) {
        err << core::text(core::TextKey::ReportNotFound) << '\n';
        return 1;
    }

    reports::DesktopPresenter presenter({ home, outputFile, false });
    reports::ReportOpening opening(store, prompter, presenter);
    const reports::ReportOpening::Result opened = opening.open(*number, reportName);
    switch (opened.kind) {
    case reports::ReportOpening::Kind::Workbook:
        break;
    case reports::ReportOpening::Kind::QueryPanel:
        err << "“" << reportName << "”要在查询界面中选择条件后生成，不能在命令行生成。\n";
        return 1;
    case reports::ReportOpening::Kind::Word:
        return buildWordReport(store, prompter, presenter, home, outputFile);
    case reports::ReportOpening::Kind::Ended:
        if (!opened.detail.isEmpty())
            err << opened.detail << '\n';
        return 1;
    }

    // No query panel without a display: report code and statements see
    // drop-downs that hold nothing.
    reports::QueryPanel panel;
    const reports::TemplateReport::Result result
        = reports::buildTemplateReport(store, prompter, presenter, panel);
    switch (result.outcome) {
    case reports::TemplateReport::Outcome::Presented:
        out << result.presentation.filePath << '\n';
        return 0;
    case reports::TemplateReport::Outcome::EndedPresented:
        out << result.presentation.filePath << '\n';
        err << "报表没有完整生成：" << result.detail << '\n';
        return 1;
    case reports::TemplateReport::Outcome::EndedSilently:
    case reports::TemplateReport::Outcome::Cancelled:
    case reports::TemplateReport::Outcome::SettingsError:
    case reports::TemplateReport::Outcome::SaveFailed:
        err << "报表未能生成：" << result.detail << '\n';
        return 1;
    }
    return 1;
}

} // namespace

int runReport(const QStringList &arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.contains(u"--help"_s) || arguments.contains(u"-h"_s)) {
        out << kUsage;
        return 0;
    }

    const QStringList known { u"--user"_s, u"--out"_s, u"--server"_s, u"--home"_s, u"--timeout"_s };
    const std::optional<ParsedOptions> parsed
        = parseOptions(arguments, known, kUsage, u"TIANBIAO_PASSWORD"_s);
    if (!parsed)
        return 2;
    const QMap<QString, QString> &options = parsed->options;
    const QStringList &names = parsed->positional;
    if (names.size() != 1 || options.value(u"--user"_s).isEmpty()) {
        err << kUsage;
        return 2;
    }
    const int seconds = parsed->timeoutSeconds;
    // A report whose code or statements never end (or a server that stops
    // answering) is ended when the time runs out.
    Deadline deadline(seconds, {});
    const QString reportName = names.first();
    // The output path is taken before the program folder becomes the current directory.
    const QString outputFile = options.contains(u"--out"_s)
        ? QFileInfo(options.value(u"--out"_s)).absoluteFilePath()
        : QString();

    const std::unique_ptr<UserSession> session = signInFromOptions(options);
    if (!session)
        return 1;
    deadline.watch(session->store.sharedConnection->cancellation());

    const int status = buildNamedReport(*session, reportName, outputFile);
    if (status != 0 && deadline.expired()) {
        err << Deadline::expiredText(seconds) << '\n';
        return Deadline::kExitCode;
    }
    return status;
}

} // namespace cli
