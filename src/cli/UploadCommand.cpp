#include "cli/UploadCommand.h"

#include "cli/CommandLine.h"
#include "cli/Deadline.h"
#include "cli/UserSession.h"

#include "app/SignIn.h"
#include "core/Directory.h"
#include "core/MachineCode.h"
#include "core/ProgramFolder.h"
#include "core/SettingsWorkbooks.h"
#include "core/Store.h"
#include "data/Upload.h"

#include <QFileInfo>
#include <QTextStream>

namespace cli {

using namespace Qt::StringLiterals;

namespace {

const QString kUsage
    = u"用法：tianbiao-cli upload 数据表名称 文件 --user 用户名 [--mode 替换|增加] [--check]\n"
      u"                         [--marked-copy] [--server 服务器] [--home 文件夹]\n"
      u"                         [--timeout 秒数]\n"
      u"  以该用户的身份登录（与登录窗口相同的检查，并记入登录日志），把文件中数据表目录所设\n"
      u"  工作表的数据上传到数据表（数据表名称为目录中的名称或数据表文件名）：与上传窗口相同的\n"
      u"  检查和权限，全部数据在一个事务中写入，出错时数据表保持原样。用于定时导入。\n"
      u"  --mode     替换（删除未审核的数据后上传）或增加；省略时用数据表目录中的上传方式。\n"
      u"  --check    只检查列标题和全部单元格，列出每个有误的单元格，不写入任何数据。\n"
      u"  --marked-copy  有误时在程序文件夹的“报表输出”中保存上传文件的副本：有误的单元格\n"
      u"             标成红色，批注写明原因（列标题有误时标出该列标题）。\n"
      u"  --timeout  时限（秒），默认 600，0 表示不限；超时则中止并撤销已写入的数据，退出码 124。\n"
      u"  密码取自环境变量 TIANBIAO_PASSWORD，没有时从标准输入读一行；不接受命令行上的密码。\n"
      u"  退出码：0 已写入（--check：没有错误），1 未写入（原因写在标准错误上），2 用法错误，\n"
      u"          124 超时。\n"_s;

} // namespace

int runUpload(const QStringList &arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.contains(u"--help"_s) || arguments.contains(u"-h"_s)) {
        out << kUsage;
        return 0;
    }
    QStringList rest = arguments;
    const bool checkOnly = rest.removeAll(u"--check"_s) > 0;
    const bool markedCopy = rest.removeAll(u"--marked-copy"_s) > 0;
    const QStringList known { u"--user"_s, u"--mode"_s, u"--server"_s, u"--home"_s,
        u"--timeout"_s };
    const std::optional<ParsedOptions> parsed
        = parseOptions(rest, known, kUsage, u"TIANBIAO_PASSWORD"_s);
    if (!parsed)
        return 2;
    const QMap<QString, QString> &options = parsed->options;
    const QStringList &names = parsed->positional;
    const QString mode = options.value(u"--mode"_s);
    if (names.size() != 2 || options.value(u"--user"_s).isEmpty()
        || (options.contains(u"--mode"_s) && mode != u"替换" && mode != u"增加")) {
        err << kUsage;
        return 2;
    }
    const int seconds = parsed->timeoutSeconds;
    // A cleanup script that never ends, a statement the server never
    // answers: the upload is cancelled and its transaction rolled back.
    Deadline deadline(seconds, {});
    const QString tableName = names.at(0);
    // Taken before the program folder becomes the current directory.
    const QString file = QFileInfo(names.at(1)).absoluteFilePath();

    const std::unique_ptr<UserSession> session = signInFromOptions(options);
    if (!session)
        return 1;
    core::Store &store = session->store;
    ConsolePrompter &prompter = session->prompter;
    const QString &home = session->home;
    deadline.watch(store.sharedConnection->cancellation());

    const sql::Result<QList<core::DataTableRow>> rows
        = core::Directory(*store.sharedConnection).dataTables();
    if (!rows) {
        err << rows.error().message << '\n';
        return 1;
    }
    const auto table = std::find_if(rows->cbegin(), rows->cend(), [&](const auto &row) {
        return row.tableFileName
            && (row.directoryName == tableName || *row.tableFileName == tableName);
    });
    if (table == rows->cend()) {
        err << "数据表目录中找不到“" << tableName << "”。\n";
        return 1;
    }

    data::UploadOptions upload;
    upload.mode = options.contains(u"--mode"_s) ? mode : table->uploadMode.value_or(QString());
    upload.workbookPath = file;
    upload.checkOnly = checkOnly;
    upload.markedCopy = markedCopy ? data::MarkedCopy::Save : data::MarkedCopy::Skip;
    const data::UploadResult result
        = data::Upload(store, prompter, home)
              .run({ *table->tableFileName, QString::number(table->number),
                       table->closingStatus.value_or(QString()) },
                  upload);
    if (!result.markedCopyPath.isEmpty())
        out << "标注副本：" << result.markedCopyPath << '\n';
    const bool finished = result.outcome == data::UploadOutcome::Committed
        || result.outcome == data::UploadOutcome::NoData
        || result.outcome == data::UploadOutcome::Checked;
    if (!finished && deadline.expired()) {
        err << Deadline::expiredText(seconds) << '\n';
        return Deadline::kExitCode;
    }
    switch (result.outcome) {
    case data::UploadOutcome::Committed:
    case data::UploadOutcome::NoData:
        return 0;
    case data::UploadOutcome::Checked:
        out << "检查通过，没有发现有误的单元格。\n";
        return 0;
    case data::UploadOutcome::BadCells:
        for (const data::BadCell &cell : result.badCells)
            out << cell.message << '\n';
        if (result.badCellCount > result.badCells.size())
            out << "……共" << result.badCellCount << "处有误，只列出前" << result.badCells.size()
                << "处。\n";
        return 1;
    case data::UploadOutcome::Refused:
    case data::UploadOutcome::Failed:
    case data::UploadOutcome::Cancelled:
        return 1;
    }
    return 1;
}

} // namespace cli
