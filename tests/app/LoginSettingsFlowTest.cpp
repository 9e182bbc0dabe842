#include "app/LoginSettingsFlow.h"
#include "app/windows/SoftwareInfoDialog.h"
#include "core/ProgramFolder.h"
#include "core/SettingsWorkbooks.h"
#include "core/SharedConnection.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "testsupport/RecordingPrompter.h"
#include "testsupport/TemporaryHome.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class SettingsFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(core::ProgramFolder::prepare(home.path()).isEmpty());
        ASSERT_TRUE(settings.ReadSwitchSheet());
        core::SignInFields fields;
        ASSERT_EQ(settings.ReadSettings(fields), core::SettingsWorkbooks::ReadResult::Read);
    }

    // What the sign-in window shows after reading the files again.
    core::SignInFields reread(core::Store &fresh)
    {
        testsupport::RecordingPrompter quiet;
        core::SettingsWorkbooks again(fresh, quiet, home.path());
        EXPECT_TRUE(again.ReadSwitchSheet());
        core::SignInFields fields;
        EXPECT_EQ(again.ReadSettings(fields), core::SettingsWorkbooks::ReadResult::Read);
        EXPECT_TRUE(again.ReadBackOfficeCredentials().ok);
        return fields;
    }

    testsupport::TemporaryHome home { false };
    core::Store store;
    testsupport::RecordingPrompter prompter;
    core::SettingsWorkbooks settings { store, prompter, home.path() };
};

TEST_F(SettingsFlowTest, SaveWritesBothWorkbooksAndMemory)
{
    app::LoginSettingsFlow flow(store, prompter, settings);
    app::LoginSettingsFields f = flow.load();
    EXPECT_EQ(f.backOfficeAccount, u"test"_s);
    EXPECT_EQ(f.backOfficePassword, u"3917"_s);
    EXPECT_TRUE(f.prefill);

    f.backOfficeAccount = u"admin01"_s;
    f.backOfficePassword = u"Admin2026"_s;
    f.prefill = false;
    f.systemName = u"车间填表系统"_s;
    f.loginTitle = u"车间登录"_s;
    f.noPermissionText = u"没有这项权限"_s;
    f.dynamicTitle = true;
    ASSERT_TRUE(flow.save(f));
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::LoginSettingsSaved));
    EXPECT_EQ(store.settings.noPermissionText, u"没有这项权限"_s);

    core::Store fresh;
    const core::SignInFields fields = reread(fresh);
    EXPECT_TRUE(fields.userName.isEmpty()); // not pre-filled any more
    EXPECT_TRUE(fields.password.isEmpty());
    EXPECT_EQ(fresh.settings.systemName, u"车间填表系统"_s);
    EXPECT_EQ(fresh.settings.loginTitle, u"车间登录"_s);
    EXPECT_EQ(fresh.settings.dynamicTitle, u"是"_s);
    EXPECT_EQ(fresh.settings.backOfficeAccount, u"admin01"_s);
    EXPECT_EQ(fresh.settings.backOfficePassword, u"Admin2026"_s);
    EXPECT_EQ(fresh.settings.demoDatabaseMode, u"是"_s); // untouched
}

TEST_F(SettingsFlowTest, DemoAccountIsRemindedAndRefusalsWriteNothing)
{
    app::LoginSettingsFlow flow(store, prompter, settings);
    app::LoginSettingsFields f = flow.load();
    ASSERT_TRUE(flow.save(f));
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::LoginSettingsSavedDemoAccount));

    f.systemName = u"不会保存"_s;
    f.backOfficeAccount = u"admin_01"_s; // underscore is punctuation
    EXPECT_FALSE(flow.save(f));
    core::Store fresh;
    reread(fresh);
    EXPECT_NE(fresh.settings.systemName, u"不会保存"_s);
    EXPECT_EQ(fresh.settings.backOfficeAccount, u"test"_s);
}

TEST_F(SettingsFlowTest, SoftwareInfoRoundTripKeepsQuotes)
{
    // The back office reaches a demo database before anyone signed in to it.
    store.connection
        = *core::SharedConnection::demoPreset(core::SharedConnection::demoServer1Entry());
    app::SoftwareInfoDialog dialog(store, prompter);
    ASSERT_TRUE(dialog.load());
    dialog.findChild<QLineEdit *>(u"Text1"_s)->setText(u"O'Neil 的系统"_s);
    dialog.findChild<QPlainTextEdit *>(u"Text2"_s)->setPlainText(u"第一行\n第二行"_s);
    dialog.findChild<QPushButton *>(u"Command1"_s)->click();
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::SoftwareInfoSaved));

    app::SoftwareInfoDialog again(store, prompter);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.findChild<QLineEdit *>(u"Text1"_s)->text(), u"O'Neil 的系统"_s);
    EXPECT_EQ(again.findChild<QPlainTextEdit *>(u"Text2"_s)->toPlainText(), u"第一行\n第二行"_s);
    const auto count = store.sharedConnection->scalar(u"select count(*) from logininfo"_s);
    EXPECT_EQ(count->toInt(), 1);
}

// A save the files refuse says why and changes nothing in memory.
TEST_F(SettingsFlowTest, RefusedWriteSaysWhy)
{
    const struct
    {
        const char *what;
        QStringList files; // below 报表模板/, made unreadable after loading
    } cases[] = {
        { "settings workbook", { u"sys.xls"_s, u"sys2.xlsx"_s } },
        { "switch sheet", { u"excel版本设置.xls"_s } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TemporaryHome caseHome { false };
        ASSERT_TRUE(core::ProgramFolder::prepare(caseHome.path()).isEmpty());
        core::Store caseStore;
        testsupport::RecordingPrompter boxes;
        core::SettingsWorkbooks workbooks(caseStore, boxes, caseHome.path());
        ASSERT_TRUE(workbooks.ReadSwitchSheet());
        app::LoginSettingsFlow flow(caseStore, boxes, workbooks);
        app::LoginSettingsFields f = flow.load();
        for (const QString &name : c.files) {
            QFile file(caseHome.filePath(u"报表模板/"_s + name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not a workbook");
        }
        const QString oldName = caseStore.settings.systemName;
        f.systemName = u"不会生效"_s;
        boxes.clear();
        EXPECT_FALSE(flow.save(f));
        ASSERT_EQ(boxes.messages().size(), 1);
        EXPECT_EQ(boxes.last().kind, testsupport::RecordingPrompter::Kind::Error);
        EXPECT_TRUE(boxes.last().text.startsWith(u"设置没有保存："_s))
            << boxes.last().text.toStdString();
        EXPECT_GT(boxes.last().text.size(), QString(u"设置没有保存："_s).size());
        EXPECT_EQ(caseStore.settings.systemName, oldName);
    }
}

} // namespace
