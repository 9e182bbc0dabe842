#include "program/ScreenshotAid.h"

#include "app/windows/LoginWindow.h"
#include "app/windows/StartupController.h"
#include "core/Flags.h"
#include "main/MainWindow.h"
#include "program/Program.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QTreeWidget>

namespace program {

using namespace Qt::StringLiterals;

namespace {

// Saves the visible main window (or else the active window) to `path` after
// `delay` ms and ends the program.
void saveScreenshotLater(const QString &path, int delay, core::Store &store)
{
    QTimer::singleShot(delay, qApp, [path, &store] {
        QWidget *window = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<mainwindow::MainWindow *>(w) && w->isVisible())
                window = w;
        }
        if (!window)
            window = QApplication::activeWindow();
        if (!window && !QApplication::topLevelWidgets().isEmpty())
            window = QApplication::topLevelWidgets().first();
        if (window)
            window->grab().save(path);
        store.startup.exitWithoutAsking = core::exitWithoutAsking;
        QCoreApplication::exit(0);
    });
}

void openFirstItem(mainwindow::MainWindow &window, const QString &mode)
{
    window.activateWindow();
    if (mode == core::viewmode::lookData)
        window.lookdata();
    else if (mode == core::viewmode::manageData)
        window.managedata();
    else
        window.lookreport();
    // The first item below the first category.
    QTreeWidgetItem *root = window.tree()->topLevelItem(0);
    QTreeWidgetItem *category = root && root->childCount() ? root->child(0) : nullptr;
    QTreeWidgetItem *item = category && category->childCount() ? category->child(0) : nullptr;
    if (item && mode != core::viewmode::lookReport) {
        window.tree()->setCurrentItem(item);
        window.nodeClick(item);
    }
}

} // namespace

void startScreenshotAid(Program &program)
{
    const QString screenshot = qEnvironmentVariable("TIANBIAO_SCREENSHOT");
    const QString mode = qEnvironmentVariable("TIANBIAO_SCREENSHOT_MODE");
    core::Store &store = program.store();
    if (mode.isEmpty()) {
        if (!screenshot.isEmpty())
            saveScreenshotLater(screenshot, 1500, store);
        return;
    }
    QTimer::singleShot(300, qApp, [&program, &store, mode, screenshot] {
        if (!program.startup().window())
            return;
        // Signing in runs to its end here (the demo database is created on
        // first use).
        if (auto *signIn = program.startup().window()->findChild<QAbstractButton *>(u"denru67"_s))
            signIn->click();
        QTimer::singleShot(300, qApp, [&program, &store, mode, screenshot] {
            if (mainwindow::MainWindow *window = program.mainWindow())
                openFirstItem(*window, mode);
            if (!screenshot.isEmpty())
                saveScreenshotLater(screenshot, 1000, store);
        });
    });
}

} // namespace program
