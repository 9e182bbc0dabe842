#include "AdminFixture.h"

#include "admin/AdminMessages.h"
#include "admin/PasswordChange.h"
#include "admin/windows/AdminCommands.h"
#include "admin/windows/JiqimaWindow.h"
#include "admin/windows/PasswordDialog.h"
#include "admin/windows/UserManagerWindow.h"
#include "core/PasswordHash.h"
#include "platform/sql/RecordsetModel.h"
#include "testsupport/WindowFixture.h"
#include "ui/CommandRegistry.h"
#include "ui/GridEditor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace admintest {
namespace {

// With TIANBIAO_WINDOW_SHOTS=<folder>, each window is also saved as a PNG for
// a look at its layout.
void saveShot(QWidget &window, const QString &name)
{
    const QString folder = qEnvironmentVariable("TIANBIAO_WINDOW_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window.grab().save(QDir(folder).filePath(name + u".png"_s));
}

// Every word-wrapped note shows all its lines.
void expectNotesFit(QWidget &window)
{
    for (QLabel *label : window.findChildren<QLabel *>()) {
        if (label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << label->objectName().toStdString();
        }
    }
}

class AdminWindowsTest : public AdminFixture
{
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        if (IsSkipped())
            return;
        signInAsTest();
    }
};

TEST_P(AdminWindowsTest, CommandsOfTheMenuItemsAndTheirRights)
{
    ui::CommandRegistry registry;
    admin::registerCommands(registry);
    const struct
    {
        QString name;
        core::Right right;
    } expected[] = {
        { u"mnuUserMgmt"_s, core::Right::UserManagement },
        { u"password"_s, core::Right::ChangePassword },
        { u"jiqimaguanli"_s, core::Right::ComputerList },
    };
    for (const auto &e : expected) {
        const ui::Command *command = registry.find(e.name);
        ASSERT_NE(command, nullptr) << e.name.toStdString();
        EXPECT_EQ(command->right, e.right) << e.name.toStdString();
        EXPECT_TRUE(command->run) << e.name.toStdString();
    }
}

TEST_P(AdminWindowsTest, PasswordDialogChangesAndCloses)
{
    exec(u"insert into mm (用户名,密码,excel显示比例,修改密码) values('zhangsan01',?,100,'是')"_s,
        { core::PasswordHash::hash(u"Oldpass1"_s) });
    ASSERT_TRUE(signIn(u"zhangsan01"_s, u"Oldpass1"_s));
    admin::PasswordChange change(store, prompter);
    admin::PasswordDialog dialog(change);
    EXPECT_EQ(dialog.windowTitle(), u"修改密码"_s);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    saveShot(dialog, u"PasswordDialog"_s);
    expectNotesFit(dialog);
    EXPECT_EQ(dialog.findChild<QLabel *>(u"Label4"_s)->text(), admin::passwordRuleNote());
    const QString names[] = { u"txt_1"_s, u"txt_2"_s, u"txt_3"_s };
    for (const QString &name : names) {
        auto *field = dialog.findChild<QLineEdit *>(name);
        ASSERT_NE(field, nullptr) << name.toStdString();
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_EQ(field->maxLength(), 15);
    }
    auto *button = dialog.findChild<QPushButton *>(u"cmdModifyPwd"_s);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), u"更改(&M)"_s);
    EXPECT_TRUE(button->isDefault());

    QTest::keyClicks(dialog.field(1), u"Oldpass1"_s);
    QTest::keyClicks(dialog.field(2), u"Newpass1"_s);
    QTest::keyClicks(dialog.field(3), u"Newpass2"_s);
    button->click();
    EXPECT_TRUE(dialog.isVisible()) << "a refusal leaves the window open";
    // Entering a box selects its content, so typing replaces it.
    dialog.field(3)->setFocus();
    QTest::qWait(20);
    EXPECT_EQ(dialog.field(3)->selectedText(), u"Newpass2"_s);
    QTest::keyClicks(dialog.field(3), u"Newpass1"_s);
    button->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(signIn(u"zhangsan01"_s, u"Newpass1"_s));
}

TEST_P(AdminWindowsTest, UserManagerWindowShowsMaskedUsersAndAdds)
{
    admin::UserManagerWindow window(store, prompter);
    EXPECT_EQ(window.windowTitle(), u"用户管理"_s);
    ASSERT_TRUE(window.openGrid());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    saveShot(window, u"UserManagerWindow"_s);
    expectNotesFit(window);
    testsupport::expectButtonTextsFit(window, { u"Command1"_s, u"Command2"_s });

    auto *grid = window.findChild<QTableView *>(u"DataGrid1"_s);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 1);
    const int password = window.grid()->recordset()->columnIndex(u"密码"_s);
    EXPECT_EQ(grid->model()->index(0, password).data().toString(), admin::passwordMask());
    EXPECT_EQ(window.findChild<QLabel *>(u"Label2"_s)->text(), admin::userNote2());
    EXPECT_EQ(window.findChild<QLabel *>(u"Label3"_s)->text(), admin::userNote3());
    EXPECT_EQ(window.findChild<QLabel *>(u"Label4"_s)->text(), admin::userNote4());

    auto *add = window.findChild<QPushButton *>(u"Command1"_s);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->text(), u"增加用户"_s);
    add->click();
    ASSERT_EQ(grid->model()->rowCount(), 2);
    const int name = window.grid()->recordset()->columnIndex(u"用户名"_s);
    EXPECT_EQ(grid->model()->index(1, name).data().toString(), u"new2"_s);
    EXPECT_EQ(grid->model()->index(1, password).data().toString(), admin::passwordMask());

    // The context menu deletes rows; users are added by the button only.
    EXPECT_TRUE(grid->findChild<QAction *>(u"actionDeleteRows"_s)->isVisible());
    EXPECT_FALSE(grid->findChild<QAction *>(u"actionAddRow"_s)->isVisible());
    QTest::keyClick(grid, Qt::Key_Insert);
    EXPECT_EQ(grid->model()->rowCount(), 2);

    // The Delete key on the own row is refused.
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, name));
    grid->selectRow(0);
    QTest::keyClick(grid, Qt::Key_Delete);
    ASSERT_FALSE(prompter.empty());
    EXPECT_EQ(prompter.last().text, admin::userDeleteOwnRowText());
    EXPECT_EQ(grid->model()->rowCount(), 2);

    auto *refresh = window.findChild<QPushButton *>(u"Command2"_s);
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->text(), u"刷新修改的内容"_s);
    exec(u"update mm set excel显示比例=90 where 用户名='test'"_s);
    refresh->click();
    EXPECT_EQ(store.user.excelZoom, 90);

    // Activated while marked as not connected: a new shared connection, and
    // the grid edits through it.
    store.connectedFlag = u"noo"_s;
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activate);
    EXPECT_TRUE(store.isConnected());
    const int department = window.grid()->recordset()->columnIndex(u"部门"_s);
    EXPECT_TRUE(grid->model()->setData(grid->model()->index(0, department), u"办公室"_s));
    EXPECT_EQ(scalar(u"select 部门 from mm where 用户名='test'"_s).toString(), u"办公室"_s);
}

TEST_P(AdminWindowsTest, JiqimaWindowShowsThisMachineCodeAndAdds)
{
    admin::JiqimaWindow window(store, prompter);
    EXPECT_EQ(window.objectName(), u"jiqima"_s);
    EXPECT_EQ(window.windowTitle(), u"登录电脑管理"_s);
    ASSERT_TRUE(window.openGrid());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    saveShot(window, u"JiqimaWindow"_s);
    expectNotesFit(window);
    testsupport::expectButtonTextsFit(window, { u"Command1"_s });

    auto *code = window.findChild<QLineEdit *>(u"txtMachineCode"_s);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->text(), QString::fromUtf16(kMachineCode));
    EXPECT_TRUE(code->isReadOnly());
    EXPECT_EQ(window.findChild<QLabel *>(u"Label1"_s)->text(), admin::computerNote());

    auto *grid = window.findChild<QTableView *>(u"DataGrid1"_s);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 1);
    auto *add = window.findChild<QPushButton *>(u"Command1"_s);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->text(), u"增加登录电脑"_s);
    add->click();
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(scalar(u"select count(*) from jiqima where 机器码='请录入机器码'"_s).toInt(), 1);

    // The Insert key opens a new row in the grid.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Insert);
    ASSERT_EQ(grid->model()->rowCount(), 3);
    const int codeColumn = window.grid()->recordset()->columnIndex(u"机器码"_s);
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(2, codeColumn), u" BEEF "_s));
    // Closing the window writes the row.
    window.reject();
    EXPECT_EQ(scalar(u"select count(*) from jiqima where 机器码='BEEF'"_s).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, AdminWindowsTest, ::testing::Values(sql::Backend::Sqlite), backendName);

} // namespace
} // namespace admintest
