#include "core/ProgramFolder.h"
#include "core/Store.h"
#include "ui/MessageBoxPrompter.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"tianbiao"_s);
    QApplication::setApplicationDisplayName(u"填表"_s);

    const QString home = core::ProgramFolder::choose(QApplication::arguments());
    const QString problem = core::ProgramFolder::prepare(home);
    if (!problem.isEmpty()) {
        ui::MessageBoxPrompter prompter;
        prompter.error(u"填表"_s, problem);
        return 1;
    }

    core::Store store;
    store.startup.programVersion = u"V1.0.55"_s;

    QMainWindow window;
    window.setObjectName(u"LoginWindow"_s);
    window.setWindowTitle(u"用户登录"_s);
    auto *label = new QLabel(u"填表：程序文件夹 %1"_s.arg(home), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(375, 232);
    window.show();
    return app.exec();
}
