#include "app/windows/LoginWindow.h"
#include "app/windows/StartupController.h"
#include "core/ProgramFolder.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "testsupport/RecordingPrompter.h"
#include "testsupport/TemporaryHome.h"
#include "ui/Translations.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Kind = testsupport::RecordingPrompter::Kind;

namespace {

// A fresh program folder (dist/ plus default settings) and a started
// sign-in window.
class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(core::ProgramFolder::prepare(home.path()).isEmpty());
        controller.setInstanceLockFolder(home.filePath(u"run"_s));
        ASSERT_TRUE(controller.start());
        window = controller.window();
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QTest::qWait(50);
    }

    void TearDown() override
    {
        store.startup.exitWithoutAsking = u"直接退出"_s;
        if (controller.window())
            controller.window()->close();
        delete mainWindow;
    }

    QString typedTitle() const { return window->windowTitle(); }

    testsupport::TemporaryHome home { false };
    core::Store store;
    testsupport::RecordingPrompter prompter;
    QMainWindow *mainWindow = nullptr;
    app::StartupController controller { store, home.path(),
        [this](core::Store &) -> QWidget * {
            mainWindow = new QMainWindow;
            mainWindow->setWindowTitle(store.settings.systemName);
            mainWindow->show();
            return mainWindow;
        },
        &prompter };
    app::LoginWindow *window = nullptr;
};

TEST_F(StartupTest, FreshFolderShowsDemoServersAndPrefilledAccount)
{
    EXPECT_FALSE(window->windowTitle().isEmpty());
    EXPECT_FALSE(window->systemLabel()->text().isEmpty());
    EXPECT_EQ(window->userNameField()->text(), u"test"_s);
    EXPECT_EQ(window->passwordField()->text(), u"3917"_s);
    ASSERT_EQ(window->serverList()->count(), 2);
    EXPECT_EQ(window->serverList()->itemText(0), u"体验服务器1"_s);
    EXPECT_EQ(window->serverList()->itemText(1), u"体验服务器2"_s);
    EXPECT_EQ(window->serverList()->currentIndex(), 0);
    EXPECT_EQ(store.startup.programVersion, u"V1.0.55"_s);
    EXPECT_FALSE(store.startup.machineCode.isEmpty());
}

TEST_F(StartupTest, SignInOpensTheMainWindowAndLogs)
{
    window->findChild<QPushButton *>(u"denru67"_s)->click();
    ASSERT_NE(mainWindow, nullptr)
        << (prompter.empty() ? std::string() : prompter.last().text.toStdString());
    EXPECT_EQ(mainWindow->windowTitle(), store.settings.systemName);
    EXPECT_EQ(store.user.userName, u"test"_s);
    const auto rows = store.sharedConnection->scalar(u"select count(*) from loginlist"_s);
    EXPECT_EQ(rows->toInt(), 1);
    QTest::qWait(20);
    EXPECT_EQ(controller.window(), nullptr); // the sign-in window closed without asking
}

// Enter on the server drop-down signs in, as the default button does; the
// window opened with the focus in the user name.
TEST_F(StartupTest, EnterOnTheServerListSignsIn)
{
    EXPECT_EQ(window->focusWidget(), window->userNameField());
    window->serverList()->setFocus();
    QTest::keyClick(window->serverList(), Qt::Key_Return);
    ASSERT_NE(mainWindow, nullptr)
        << (prompter.empty() ? std::string() : prompter.last().text.toStdString());
}

// Qt's own Chinese texts for standard buttons.
TEST(Translations, StandardButtonsSpeakChinese)
{
    ASSERT_TRUE(ui::installChineseTranslations(*QCoreApplication::instance()));
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), u"确定"_s);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), u"取消"_s);
}

TEST_F(StartupTest, WrongPasswordRefusesAndFocusesTheUserName)
{
    window->passwordField()->setText(u"3918"_s);
    window->passwordField()->setFocus();
    window->findChild<QPushButton *>(u"denru67"_s)->click();
    EXPECT_EQ(mainWindow, nullptr);
    ASSERT_FALSE(prompter.empty());
    EXPECT_EQ(prompter.last().kind, Kind::Error);
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::SignInWrongCredentials));
    EXPECT_TRUE(window->userNameField()->hasFocus());
}

TEST_F(StartupTest, BackOfficeOpensOnlyWithItsCredentials)
{
    auto doubleClickName = [this] {
        bool opened = false;
        QTimer::singleShot(200, [&opened] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                opened = modal->objectName() == u"BackOfficeWindow";
                static_cast<QDialog *>(modal)->reject();
            }
        });
        QTest::mouseDClick(window->systemLabel(), Qt::LeftButton);
        QTest::qWait(300);
        return opened;
    };
    window->userNameField()->setText(u"test "_s);
    window->passwordField()->setText(u"39#17"_s); // "#" is removed before comparing
    EXPECT_TRUE(doubleClickName());
    // Closing the hub re-reads the settings and refills the fields.
    EXPECT_EQ(window->serverList()->count(), 2);

    prompter.clear();
    window->userNameField()->setText(u"test"_s);
    window->passwordField()->setText(u"wrong"_s);
    EXPECT_FALSE(doubleClickName());
    EXPECT_TRUE(prompter.empty()); // silent
}

// The hub's 数据备份 backs up every table of the demo database, without any
// signed-in user, into 报表输出/.
TEST_F(StartupTest, BackOfficeBackupNeedsNoUser)
{
    qputenv("TIANBIAO_VIEWER", "/bin/true");
    prompter.queueAnswers({ true, false });
    QTimer::singleShot(200, [] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            if (auto *button = modal->findChild<QPushButton *>(u"Command8"_s))
                button->click();
            static_cast<QDialog *>(modal)->reject();
        }
    });
    QTest::mouseDClick(window->systemLabel(), Qt::LeftButton);
    QTest::qWait(300);
    qunsetenv("TIANBIAO_VIEWER");
    EXPECT_TRUE(store.user.userName.isEmpty());
    ASSERT_FALSE(prompter.empty());
    EXPECT_EQ(prompter.last().text, u"数据已下载到excel表，请保存！"_s);
    const QStringList written
        = QDir(home.filePath(u"报表输出"_s)).entryList({ u"数据备份-*.xlsx"_s }, QDir::Files);
    EXPECT_EQ(written.size(), 1);
}

TEST_F(StartupTest, ExitAsksOnceAndNoKeepsTheWindow)
{
    prompter.queueAnswers({ false });
    window->findChild<QPushButton *>(u"cmdExit"_s)->click();
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, Kind::Question);
    EXPECT_TRUE(window->isVisible());
}

TEST(StartupInstance, SecondInstanceIsRefused)
{
    QTemporaryDir folder;
    auto first = app::StartupController::acquireInstanceLock(folder.path());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(app::StartupController::acquireInstanceLock(folder.path()), nullptr);
    first.reset();
    EXPECT_NE(app::StartupController::acquireInstanceLock(folder.path()), nullptr);
}

// A second copy with its own message boxes shows "系统提示" and ends
// normally; the box was once owned by the sign-in window that its own event
// loop deleted, which crashed the program before the box appeared.
TEST(StartupInstance, SecondCopyShowsTheBoxAndEnds)
{
    testsupport::TemporaryHome home(false);
    ASSERT_TRUE(core::ProgramFolder::prepare(home.path()).isEmpty());
    auto first = app::StartupController::acquireInstanceLock(home.filePath(u"run"_s));
    ASSERT_NE(first, nullptr);
    core::Store store;
    app::StartupController second(store, home.path(), [](core::Store &) { return nullptr; });
    second.setInstanceLockFolder(home.filePath(u"run"_s));
    QString shown;
    QTimer::singleShot(200, [&shown] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                shown = box->windowTitle() + u'|' + box->text();
                box->accept();
            }
        }
    });
    EXPECT_FALSE(second.start());
    EXPECT_EQ(shown, u"系统提示|"_s + core::text(core::TextKey::AlreadyRunning));
    EXPECT_EQ(second.window(), nullptr);
    QTest::qWait(20);
}

} // namespace
