#include "app/StartupController.h"
#include "core/ProgramFolder.h"
#include "core/Store.h"
#include "ui/MessageBoxPrompter.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The window a signed-in user reaches.
QWidget *openMainWindow(core::Store &store)
{
    auto *window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(u"MainWindow"_s);
    window->setWindowTitle(store.settings.systemName);
    auto *label = new QLabel(u"%1（%2）已登录"_s.arg(store.user.userName, store.user.personName), window);
    label->setAlignment(Qt::AlignCenter);
    window->setCentralWidget(label);
    window->resize(900, 600);
    window->show();
    return window;
}

} // namespace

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
    app::StartupController startup(store, home, openMainWindow);
    if (!startup.start())
        return 0;

    // For documentation and visual checks: TIANBIAO_SCREENSHOT=file.png saves
    // the active window shortly after start and ends the program.
    const QString screenshot = qEnvironmentVariable("TIANBIAO_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(1500, &app, [screenshot] {
            QWidget *window = QApplication::activeWindow();
            if (!window && !QApplication::topLevelWidgets().isEmpty())
                window = QApplication::topLevelWidgets().first();
            if (window)
                window->grab().save(screenshot);
            QCoreApplication::exit(0);
        });
    }
    return app.exec();
}
