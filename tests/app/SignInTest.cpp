#include "app/SignIn.h"
#include "core/OverrideSheets.h"
#include "core/PasswordHash.h"
#include "core/SchemaCreator.h"
#include "core/SettingsWorkbooks.h"
#include "core/SharedConnection.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "testsupport/RecordingPrompter.h"
#include "testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using core::TextKey;
using Kind = testsupport::RecordingPrompter::Kind;

namespace {

// A program folder with its own SQLite database "office01" (schema and seed
// rows, user test/3917), reached through the entry "server1".
class SignInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store.startup.machineCode = u"A1B2C3D4E5F6A7B8C9D0"_s;
        store.settings.schemaVersionToken = core::SchemaCreator::versionMarker();
        store.settings.backOfficeAccount = u"admin01"_s;
        store.connection = { u""_s, u"office01"_s, u""_s, u""_s, u"sqlite"_s };

        auto db = sql::Connection::open(core::SharedConnection::settingsOf(store));
        ASSERT_TRUE(db.ok()) << db.error().message.toStdString();
        const auto created
            = core::SchemaCreator::createMissing(**db, u","_s, core::NoOverrideSheets());
        ASSERT_EQ(created.outcome, core::SchemaOutcome::Created)
            << created.error.message.toStdString();
        admin = std::move(db).value();
    }

    app::SignIn::Result signIn(
        const QString &user, const QString &password, const QString &entry = u"server1"_s)
    {
        app::SignIn signIn(store, prompter, settings);
        return signIn.run(user, password, entry);
    }

    qint64 loginRows() { return admin->scalar(u"select count(*) from loginlist"_s)->toLongLong(); }

    testsupport::TemporaryHome home;
    core::Store store;
    testsupport::RecordingPrompter prompter;
    core::SettingsWorkbooks settings { store, prompter, home.path() };
    std::unique_ptr<sql::Connection> admin;
};

TEST_F(SignInTest, DemoUserSignsInAndIsLogged)
{
    const auto result = signIn(u"test"_s, u"3917"_s);
    ASSERT_TRUE(result.signedIn);
    EXPECT_TRUE(store.isConnected());
    EXPECT_TRUE(store.hasTable(u"mm"_s));
    EXPECT_EQ(store.user.userName, u"test"_s);
    EXPECT_EQ(store.user.department, u"管理部"_s);
    EXPECT_TRUE(core::PasswordHash::isHash(store.user.storedPassword));
    EXPECT_EQ(loginRows(), 1);
    const auto row = admin->query(u"select 用户名, 机器码, 登录时间 from loginlist"_s);
    EXPECT_EQ(row->value(0, u"用户名"_s).toString(), u"test"_s);
    EXPECT_EQ(row->value(0, u"机器码"_s).toString(), store.startup.machineCode);
    EXPECT_FALSE(row->value(0, u"登录时间"_s).toString().isEmpty());
    // Own database with the demo back-office account → advice B only.
    store.settings.backOfficeAccount = u"test"_s;
    prompter.clear();
    ASSERT_TRUE(signIn(u"test"_s, u"3917"_s).signedIn);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().text, core::text(TextKey::SignInAdviceDemoAccount));
}

// User names compare without regard to case, as on SQL Server's default
// collation, on every backend.
TEST_F(SignInTest, UserNamesIgnoreCase)
{
    ASSERT_TRUE(admin
                    ->execute(u"insert into mm (用户名, 密码, excel显示比例) values (?, ?, 100)"_s,
                        { u"ZhangSan"_s, core::PasswordHash::hash(u"Abcde1"_s) })
                    .ok());
    EXPECT_TRUE(signIn(u"zhangsan"_s, u"Abcde1"_s).signedIn);
    EXPECT_TRUE(signIn(u"ZHANGSAN"_s, u"Abcde1"_s).signedIn);
}

TEST_F(SignInTest, RefusalsBeforeAndAfterConnecting)
{
    const struct
    {
        const char *name;
        QString user, password, machineCode;
        Kind kind;
        TextKey text;
        bool focus;
    } cases[] = {
        { "no machine code", u"test"_s, u"3917"_s, u"无机器码"_s, Kind::Information,
            TextKey::SignInNoMachineCode, false },
        { "17-character user name", u"abcdefghijklmnopq"_s, u"Abcde1"_s, {}, Kind::Information,
            TextKey::SignInUserNameLength, false },
        { "weak password", u"zhangsan"_s, u"abcdef"_s, {}, Kind::Information,
            TextKey::SignInPasswordRule, false },
        { "wrong password", u"test"_s, u"3918"_s, {}, Kind::Error, TextKey::SignInWrongCredentials,
            true },
        { "unknown user", u"zhangsan"_s, u"Abcde1"_s, {}, Kind::Error,
            TextKey::SignInWrongCredentials, true },
        { "hostile user name", u"x' or '1'='1"_s, u"Abcde1"_s, {}, Kind::Error,
            TextKey::SignInWrongCredentials, true },
    };
    const QString machine = store.startup.machineCode;
    for (const auto &c : cases) {
        store.startup.machineCode = c.machineCode.isEmpty() ? machine : c.machineCode;
        prompter.clear();
        const auto result = signIn(c.user, c.password);
        EXPECT_FALSE(result.signedIn) << c.name;
        EXPECT_EQ(result.focusUserName, c.focus) << c.name;
        ASSERT_EQ(prompter.messages().size(), 1) << c.name;
        EXPECT_EQ(prompter.last().kind, c.kind) << c.name;
        EXPECT_EQ(prompter.last().text, core::text(c.text)) << c.name;
    }
    EXPECT_EQ(loginRows(), 0);
}

TEST_F(SignInTest, QuoteInTheNameIsStrippedBeforeTheLookup)
{
    ASSERT_TRUE(admin
                    ->execute(u"insert into mm (用户名, 密码, excel显示比例) values (?, ?, 100)"_s,
                        { u"zhangsan"_s, core::PasswordHash::hash(u"Abcde1"_s) })
                    .ok());
    EXPECT_TRUE(signIn(u"zhang'san"_s, u"Abcde1"_s).signedIn);
    EXPECT_EQ(store.user.userName, u"zhang'san"_s); // the typed text, trimmed
}

TEST_F(SignInTest, PermittedComputers)
{
    const struct
    {
        const char *name;
        QString jiqima; // the only permitted computer
        QVariant allowed; // mm.允许登录机器码
        bool signedIn;
        TextKey refusal;
    } cases[] = {
        { "everyone, any computer", u"全部"_s, QVariant(), true, {} },
        { "this computer listed", u"A1B2C3D4E5F6A7B8C9D0"_s, u"全部"_s, true, {} },
        { "other computer only", u"FFFF"_s, QVariant(), false,
            TextKey::SignInComputerNotPermitted },
        { "user limited to this computer", u"全部"_s, u"xx,A1B2C3D4E5F6A7B8C9D0"_s, true, {} },
        { "user limited to another computer", u"全部"_s, u"FFFF"_s, false,
            TextKey::SignInUserComputerRefused },
        { "user with empty list", u"全部"_s, u""_s, false, TextKey::SignInUserComputerRefused },
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(admin->execute(u"update jiqima set 机器码=?"_s, { c.jiqima }).ok());
        ASSERT_TRUE(admin->execute(u"update mm set 允许登录机器码=?"_s, { c.allowed }).ok());
        prompter.clear();
        EXPECT_EQ(signIn(u"test"_s, u"3917"_s).signedIn, c.signedIn) << c.name;
        if (!c.signedIn) {
            ASSERT_FALSE(prompter.empty()) << c.name;
            EXPECT_EQ(prompter.last().kind, Kind::Error) << c.name;
            EXPECT_EQ(prompter.last().text, core::text(c.refusal)) << c.name;
        }
    }
}

TEST_F(SignInTest, VersionMismatchRefusesAndMarksDisconnected)
{
    ASSERT_TRUE(admin->execute(u"update logininfo set 版本='old'"_s).ok());
    EXPECT_FALSE(signIn(u"test"_s, u"3917"_s).signedIn);
    EXPECT_EQ(store.connectedFlag, u"noo"_s);
    EXPECT_EQ(prompter.last().text, core::text(TextKey::SignInVersionMismatch));
}

TEST_F(SignInTest, PlainTextPasswordIsAcceptedOnceAndHashed)
{
    ASSERT_TRUE(admin->execute(u"update mm set 密码='Secret1'"_s).ok());
    ASSERT_TRUE(signIn(u"test"_s, u"Secret1"_s).signedIn);
    const QString stored = admin->scalar(u"select 密码 from mm"_s)->toString();
    EXPECT_TRUE(core::PasswordHash::isHash(stored));
    EXPECT_TRUE(core::PasswordHash::verify(stored, u"Secret1"_s));
    EXPECT_TRUE(signIn(u"test"_s, u"Secret1"_s).signedIn);
}

TEST_F(SignInTest, SoftwareInformationReachesTheSwitchSheet)
{
    ASSERT_TRUE(settings.ReadSwitchSheet());
    const QString oldTitle = store.settings.loginTitle;
    ASSERT_TRUE(
        admin->execute(u"update logininfo set 软件名称=?, 登录页标题=''"_s, { u"新系统名"_s })
            .ok());
    ASSERT_TRUE(signIn(u"test"_s, u"3917"_s).signedIn);
    EXPECT_EQ(store.settings.systemName, u"新系统名"_s);
    EXPECT_EQ(store.settings.loginTitle, oldTitle); // empty database values are not copied

    core::Store fresh;
    testsupport::RecordingPrompter quiet;
    core::SettingsWorkbooks reread(fresh, quiet, home.path());
    ASSERT_TRUE(reread.ReadSwitchSheet());
    EXPECT_EQ(fresh.settings.systemName, u"新系统名"_s);
    EXPECT_EQ(fresh.settings.loginTitle, oldTitle);
}

TEST_F(SignInTest, DemoPresetSkipsVersionCheckAndAdvice)
{
    store.settings.schemaVersionToken = u"something else"_s;
    store.settings.backOfficeAccount = u"test"_s;
    store.settings.demoDatabaseMode = u"是"_s;
    ASSERT_TRUE(signIn(u"test"_s, u"3917"_s, core::SharedConnection::demoServer1Entry()).signedIn);
    EXPECT_TRUE(prompter.empty());
    const auto rows = store.sharedConnection->scalar(u"select count(*) from table1"_s);
    EXPECT_GT(rows->toInt(), 0);
}

} // namespace
