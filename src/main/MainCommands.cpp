#include "main/MainCommands.h"

#include "core/Prompter.h"
#include "core/SystemText.h"
#include "ui/CommandContext.h"
#include "ui/CommandRegistry.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace mainwindow {

using namespace Qt::StringLiterals;

namespace {

void openHelp(ui::CommandContext &context)
{
    const QString path = context.programFolder() + u"/报表模板/使用帮助.txt"_s;
    if (!QFileInfo::exists(path)) {
        context.prompter().information(core::standardTitle(), u"找不到帮助文件：%1"_s.arg(path));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        context.prompter().information(
            core::standardTitle(), u"没有能打开帮助文件的程序，请用文本编辑器打开：%1"_s.arg(path));
}

} // namespace

void registerCommands(ui::CommandRegistry &registry)
{
    registry.add({ u"mnuHelpCHM"_s, core::Right::None, openHelp });
}

} // namespace mainwindow
