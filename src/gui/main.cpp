#include "core/ProgramFolder.h"
#include "core/ProgramVersion.h"
#include "program/Program.h"
#include "program/ScreenshotAid.h"
#include "ui/MessageBoxPrompter.h"
#include "ui/Translations.h"

#include <QApplication>
#include <QTextStream>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// --help and --version answer before any window exists, so they work without
// a display.
bool answerInformationOption(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            QTextStream(stdout) << u"tianbiao "_s << core::ProgramVersion::display() << u'\n';
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            QTextStream(stdout)
                << u"用法：tianbiao [选项]\n"
                   u"填表：报表与数据采集系统（图形界面）。\n\n"
                   u"选项：\n"
                   u"  --home 目录     使用这个程序文件夹；默认是环境变量 TIANBIAO_HOME，\n"
                   u"                  否则 ~/.local/share/tianbiao\n"
                   u"  --help          显示本说明\n"
                   u"  --version       打印程序版本\n\n"
                   u"没有的程序文件夹从程序自带的文件夹新建；已有的程序文件夹在启动时更新\n"
                   u"程序自带而用户没有改过的文件，改过的文件保留原样，新版本另存在旁边，\n"
                   u"记在程序文件夹的 启动日志.txt 里。\n"
                   u"批处理命令见 tianbiao-cli --help。\n"_s;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (answerInformationOption(argc, argv))
        return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"tianbiao"_s);
    QApplication::setApplicationVersion(core::ProgramVersion::number());
    QGuiApplication::setDesktopFileName(u"tianbiao"_s);
    // Standard buttons and dialogs in Chinese. No display name: window titles
    // are the program's own, without " — 填表" appended.
    ui::installChineseTranslations(app);

    const QString home = core::ProgramFolder::choose(QApplication::arguments());
    const QString problem = core::ProgramFolder::prepare(home);
    if (!problem.isEmpty()) {
        ui::MessageBoxPrompter(nullptr).error(u"填表"_s, problem);
        return 1;
    }

    program::Program program(home);
    if (!program.start())
        return 0;
    program::startScreenshotAid(program);
    return app.exec();
}
