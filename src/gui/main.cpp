#include "core/ProgramFolder.h"
#include "program/Program.h"
#include "program/ScreenshotAid.h"
#include "ui/MessageBoxPrompter.h"
#include "ui/Translations.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"tianbiao"_s);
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
