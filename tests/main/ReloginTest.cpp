#include "app/windows/LoginWindow.h"
#include "app/windows/StartupController.h"
#include "core/ProgramFolder.h"
#include "core/Store.h"
#include "main/MainWindow.h"
#include "program/Program.h"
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
    testsupport::RecordingPrompter prompter;
    program::Program program(home.path(), &prompter);
    program.setInstanceLockFolder(home.filePath(u"run"_s));
    ASSERT_TRUE(program.start());
    QPointer<app::LoginWindow> first = program.startup().window();
    first->findChild<QPushButton *>(u"denru67"_s)->click();
    QPointer<mainwindow::MainWindow> mainWindow = program.mainWindow();
    ASSERT_TRUE(mainWindow) << (prompter.empty() ? std::string()
                                                 : prompter.last().text.toStdString());
    QTest::qWait(50);
    EXPECT_FALSE(first);
    // The first building shows the demo reports.
    EXPECT_GE(mainWindow->tree()->topLevelItem(0)->childCount(), 2);
    EXPECT_FALSE(program.store().user.storedPassword.isEmpty());

    prompter.clear();
    mainWindow->menuAction(u"login2"_s)->trigger();
    QTest::qWait(50);
    EXPECT_FALSE(mainWindow); // closed and deleted
    ASSERT_NE(program.startup().window(), nullptr);
    EXPECT_TRUE(program.startup().window()->isVisible());
    EXPECT_TRUE(prompter.empty());

    // The next sign-in reaches a main window with the program's commands:
    // 软件信息设置 is refused for want of the right, not as unavailable.
    program.startup().window()->findChild<QPushButton *>(u"denru67"_s)->click();
    ASSERT_TRUE(program.mainWindow());
    program.store().user.rightSoftwareInfo = u"否"_s;
    program.mainWindow()->menuAction(u"logininfo"_s)->trigger();
    ASSERT_FALSE(prompter.empty());
    EXPECT_EQ(prompter.last().text, program.store().settings.noPermissionText);
    program.mainWindow()->relogin();
    QTest::qWait(50);
    program.startup().window()->close();
}

} // namespace
