#include "cli/Commands.h"
#include "core/ProgramVersion.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

void printHelp(QTextStream &out)
{
    out << "用法：tianbiao-cli <命令> [参数…]\n\n命令：\n";
    for (const cli::Command &command : cli::allCommands())
        out << "  " << QString::fromUtf8(command.name).leftJustified(16)
            << QString::fromUtf8(command.summary) << '\n';
    out << "\n每个命令的用法：tianbiao-cli <命令> --help\n"
        << "\n选项：\n  --help          显示本说明\n  --version       打印程序版本\n";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"tianbiao-cli"_s);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.first() == u"--help" || arguments.first() == u"-h") {
        printHelp(arguments.isEmpty() ? err : out);
        return arguments.isEmpty() ? 2 : 0;
    }
    if (arguments.first() == u"--version") {
        out << u"tianbiao-cli "_s << core::ProgramVersion::display() << u'\n';
        return 0;
    }
    const QString name = arguments.takeFirst();
    for (const cli::Command &command : cli::allCommands()) {
        if (name == QString::fromUtf8(command.name))
            return command.run(arguments);
    }
    err << "未知命令：" << name << "\n\n";
    printHelp(err);
    return 2;
}
