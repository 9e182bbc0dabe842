#include "cli/Commands.h"

#include "cli/BackupCommand.h"
#include "cli/InitDbCommand.h"
#include "cli/ReportCommand.h"
#include "cli/ScriptCommand.h"
#include "cli/SettingsCommand.h"
#include "cli/SheetCommand.h"
#include "cli/UploadCommand.h"

#include "core/ProgramVersion.h"
#include "core/SystemText.h"

#include <QTextStream>

namespace cli {

using namespace Qt::StringLiterals;

namespace {

int runVersion(const QStringList &)
{
    QTextStream(stdout) << u"tianbiao-cli "_s << core::ProgramVersion::display() << u'\n';
    return 0;
}

int runText(const QStringList &arguments)
{
    // Prints the restored form of a stored text (as written in cell B40).
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.size() != 1) {
        err << "用法：tianbiao-cli restore-text 存储形式\n";
        return 2;
    }
    const QString plain = core::RestoreText(arguments.first());
    if (plain.isEmpty() && !arguments.first().isEmpty()) {
        err << "不是有效的存储形式\n";
        return 1;
    }
    out << plain << '\n';
    return 0;
}

} // namespace

QList<Command> allCommands()
{
    return {
        { "version", "打印程序版本", runVersion },
        { "restore-text", "还原一段存储形式的文本", runText },
        { "sheet", "列出工作簿中工作表的单元格", runSheet },
        { "init-db", "在数据库中创建缺少的数据表", runInitDb },
        { "settings", "显示或修改设置工作簿中的设置", runSettings },
        { "script", "运行 VBScript 脚本文件", runScript },
        { "report", "以某用户身份生成模板报表（定时报表）", runReport },
        { "backup", "以某用户身份备份其备份范围内的数据表（定时备份）", runBackup },
        { "upload", "以某用户身份把Excel数据上传到数据表（定时导入）", runUpload },
    };
}

} // namespace cli
