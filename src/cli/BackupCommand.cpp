#include "cli/BackupCommand.h"

#include "cli/CommandLine.h"
#include "cli/Deadline.h"
#include "cli/UserSession.h"

#include "app/SignIn.h"
#include "core/MachineCode.h"
#include "core/ProgramFolder.h"
#include "core/SettingsWorkbooks.h"
#include "core/Store.h"
#include "data/Backup.h"
#include "reports/DesktopPresenter.h"

#include <QFileInfo>
#include <QTextStream>

namespace cli {

using namespace Qt::StringLiterals;

namespace {

const QString kUsage
    = u"用法：tianbiao-cli backup --user 用户名 [--out 文件] [--server 服务器] [--home 文件夹]\n"
      "                         [--timeout 秒数]\n"
      "  以该用户的身份登录（与登录窗口相同的检查，并记入登录日志），把其“备份数据范围”内的\n"
      "  数据表按数据表目录逐表写入备份模板“报表模板/备份.xltx”的工作表，不打开表格程序：\n"
      "  用于每晚定时备份。\n"
      "  --out      结果文件（.xlsx，已有的会被替换）；省略时保存为 "
      "<程序文件夹>/报表输出/数据备份-<时间>.xlsx。\n"
      "  --server   服务器列表中的一项（如 体验服务器1）；省略时用登录窗口默认选中的一项。\n"
      "  --timeout  时限（秒），默认 600，0 表示不限；超时则中止，不写结果文件，退出码 124。\n"
      "  密码取自环境变量 TIANBIAO_PASSWORD，没有时从标准输入读一行；不接受命令行上的密码。\n"
      "  退出码：0 已备份，1 未能备份（原因写在标准错误上），2 用法错误，124 超时。\n"_s;

} // namespace

int runBackup(const QStringList &arguments)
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
    if (!parsed->positional.isEmpty() || options.value(u"--user"_s).isEmpty()) {
        err << kUsage;
        return 2;
    }
    const int seconds = parsed->timeoutSeconds;
    // A table that takes too long to read or a server that stops answering:
    // the backup is cancelled before anything is written.
    Deadline deadline(seconds, {});
    // The output path is taken before the program folder becomes the current directory.
    const QString outputFile = options.contains(u"--out"_s)
        ? QFileInfo(options.value(u"--out"_s)).absoluteFilePath()
        : QString();

    const std::unique_ptr<UserSession> session = signInFromOptions(options);
    if (!session)
        return 1;
    core::Store &store = session->store;
    ConsolePrompter &prompter = session->prompter;
    const QString &home = session->home;
    deadline.watch(store.sharedConnection->cancellation());

    reports::DesktopPresenter presenter({ home, outputFile, false });
    data::Backup backup(store, prompter, presenter, home);
    const data::Backup::Result result
        = backup.write(data::Backup::Scope::UserRange, data::Backup::templatePath(home, false));
    if (result.outcome != data::Backup::Outcome::Presented) {
        if (!deadline.expired())
            return 1;
        err << Deadline::expiredText(seconds) << '\n';
        return Deadline::kExitCode;
    }
    out << result.presentation.filePath << '\n';
    err << u"已备份 %1 个数据表，共 %2 行。\n"_s.arg(result.tablesCopied).arg(result.rowsCopied);
    return 0;
}

} // namespace cli
