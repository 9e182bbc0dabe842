#include "app/LoginWindow.h"
#include "app/StartupController.h"
#include "core/ProgramFolder.h"
#include "core/Store.h"
#include "main/MainWindow.h"
#include "testsupport/RecordingPrompter.h"
#include "testsupport/TemporaryHome.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Sign-in opens the main window on the demo database; 重新登录 brings back a
// fresh sign-in window and closes the main window without asking.
TEST(Relogin, ReturnsToAFreshSignInWindow)
{
    testsupport::TemporaryHome home(false);
    ASSERT_TRUE(core::ProgramFolder::prepare(home.path()).isEmpty());
    core::Store store;
    testsupport::RecordingPrompter prompter;
    app::StartupController *controller = nullptr;
    QPointer<mainwindow::MainWindow> mainWindow;
    app::StartupController startup(
        store, home.path(),
        [&](core::Store &signedIn) -> QWidget * {
            mainwindow::MainWindowHooks hooks;
            hooks.relogin = [&controller] { controller->start(); };
            mainWindow = new mainwindow::MainWindow(signedIn, prompter, home.path(), std::move(hooks));
            mainWindow->setAttribute(Qt::WA_DeleteOnClose);
            mainWindow->show();
            return mainWindow;
        },
        &prompter);
    controller = &startup;
    startup.setInstanceLockFolder(home.filePath(u"run"_s));
    ASSERT_TRUE(startup.start());
    QPointer<app::LoginWindow> first = startup.window();
    first->findChild<QPushButton *>(u"denru67"_s)->click();
    ASSERT_TRUE(mainWindow) << (prompter.empty() ? std::string() : prompter.last().text.toStdString());
    QTest::qWait(50);
    EXPECT_FALSE(first);
    // The first building shows the demo reports.
    EXPECT_GE(mainWindow->tree()->topLevelItem(0)->childCount(), 2);
    EXPECT_FALSE(store.user.storedPassword.isEmpty());

    prompter.clear();
    mainWindow->menuAction(u"login2"_s)->trigger();
    QTest::qWait(50);
    EXPECT_FALSE(mainWindow); // closed and deleted
    ASSERT_NE(startup.window(), nullptr);
    EXPECT_TRUE(startup.window()->isVisible());
    EXPECT_TRUE(prompter.empty());

    startup.window()->close();
}

} // namespace
