#include "admin/DatabaseSettingsRules.h"
#include "core/SystemText.h"
#include "testsupport/RecordingPrompter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using admin::DatabaseAction;
using admin::DatabaseFields;
using Kind = testsupport::RecordingPrompter::Kind;

namespace {

TEST(DatabaseSettingsRules, PrivateAddresses)
{
    const struct
    {
        QString server;
        bool isPrivate;
    } cases[] = {
        { u"10.0.0.1"_s, true },
        { u"192.168.0.16,8829"_s, true },
        { u"127.0.0.1,8829"_s, true },
        { u"172.16.0.1"_s, true },
        { u"172.31.255.1"_s, true },
        { u"172.160.1.1"_s, true },
        { u"172.15.0.1"_s, false },
        { u"172.32.0.1"_s, false },
        { u"8.8.8.8"_s, false },
        { u"192.169.0.1"_s, false },
        { u"db.example.com"_s, false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(admin::isPrivateAddress(c.server), c.isPrivate) << c.server.toStdString();
}

struct Case
{
    const char *name;
    DatabaseFields fields;
    QString backOfficeAccount;
    DatabaseAction action;
    QList<bool> answers;
    bool accepted;
    core::TextKey refusal; // checked when not accepted
};

DatabaseFields mssql(QString server, QString db, QString user, QString password)
{
    return { u"mssql"_s, std::move(server), std::move(db), std::move(user), std::move(password),
        false };
}

TEST(DatabaseSettingsRules, ValidationTable)
{
    using core::TextKey;
    const auto save = DatabaseAction::SaveParameters;
    const auto init = DatabaseAction::Initialise;
    const Case cases[] = {
        { "local server with the demo account",
            mssql(u"127.0.0.1,8829"_s, u"tianbiao"_s, u"sa"_s, u"Abcde12"_s), u"test"_s, save, {},
            true, {} },
        { "LAN server with the demo account",
            mssql(u"192.168.0.16,8829"_s, u"tianbiao"_s, u"sa"_s, u"Abcde12"_s), u"test"_s, save,
            {}, false, TextKey::DbSettingsDemoAccount },
        { "master on a private address, weak password",
            mssql(u"192.168.0.16,8829"_s, u"master"_s, u"sa"_s, u"abcdef"_s), u"admin1"_s, save, {},
            true, {} },
        { "master on a public address",
            mssql(u"8.8.8.8,1433"_s, u"master"_s, u"sa"_s, u"Abcde12"_s), u"admin1"_s, save, {},
            false, TextKey::DbSettingsMasterOnPublic },
        { "password without capitals",
            mssql(u"192.168.0.16"_s, u"tianbiao"_s, u"sa"_s, u"abcde12"_s), u"admin1"_s, save, {},
            false, TextKey::DbSettingsPasswordComposition },
        { "less-than sign counts as a capital",
            mssql(u"192.168.0.16"_s, u"tianbiao"_s, u"sa"_s, u"abc<12"_s), u"admin1"_s, save, {},
            true, {} },
        { "server of 8 characters", mssql(u"10.0.0.1"_s, u"tianbiao"_s, u"sa"_s, u"Abcde12"_s),
            u"admin1"_s, save, {}, false, TextKey::DbSettingsServerInvalid },
        { "account of one character", mssql(u"192.168.0.16"_s, u"tianbiao"_s, u"s"_s, u"Abcde12"_s),
            u"admin1"_s, save, {}, false, TextKey::DbSettingsAccountInvalid },
        { "Chinese database name",
            mssql(u"192.168.0.16"_s, u"填表数据库名称"_s, u"sa"_s, u"Abcde12"_s), u"admin1"_s, save,
            {}, false, TextKey::DbSettingsNameOrPasswordInvalid },
        { "blank inside the password",
            mssql(u"192.168.0.16"_s, u"tianbiao"_s, u"sa"_s, u"Abc de12"_s), u"admin1"_s, save, {},
            false, TextKey::DbSettingsNameOrPasswordInvalid },
        { "remote initialise answered Yes",
            mssql(u"192.168.0.16"_s, u"tianbiao"_s, u"sa"_s, u"Abcde12"_s), u"admin1"_s, init,
            { true }, true, {} },
        { "remote initialise answered No",
            mssql(u"192.168.0.16"_s, u"tianbiao"_s, u"sa"_s, u"Abcde12"_s), u"admin1"_s, init,
            { false }, false, TextKey::DbInitCancelled },
        { "sqlite plain file name", { u"sqlite"_s, {}, u"office_2026"_s, {}, {}, false }, u"test"_s,
            init, {}, true, {} },
        { "sqlite name leaving the data folder",
            { u"sqlite"_s, {}, u"../../etc/x"_s, {}, {}, false }, u"test"_s, init, {}, false,
            TextKey::DbSettingsNameOrPasswordInvalid },
    };
    for (const Case &c : cases) {
        testsupport::RecordingPrompter prompter;
        prompter.queueAnswers(c.answers);
        const bool accepted
            = admin::validateDatabaseFields(c.fields, c.action, c.backOfficeAccount, prompter);
        EXPECT_EQ(accepted, c.accepted) << c.name;
        if (!c.accepted) {
            ASSERT_FALSE(prompter.empty()) << c.name;
            EXPECT_EQ(prompter.last().kind, Kind::Information) << c.name;
            EXPECT_EQ(prompter.last().title, core::standardTitle()) << c.name;
            EXPECT_EQ(prompter.last().text, core::text(c.refusal)) << c.name;
        }
    }
}

TEST(DatabaseSettingsRules, OnlyRemoteInitialiseAsks)
{
    testsupport::RecordingPrompter local;
    EXPECT_TRUE(admin::validateDatabaseFields(
        mssql(u"127.0.0.1,8829"_s, u"tianbiao"_s, u"sa"_s, u"Abcde12"_s),
        DatabaseAction::Initialise, u"admin1"_s, local));
    EXPECT_TRUE(local.empty());

    testsupport::RecordingPrompter remoteSave;
    EXPECT_TRUE(admin::validateDatabaseFields(
        mssql(u"192.168.0.16"_s, u"tianbiao"_s, u"sa"_s, u"Abcde12"_s),
        DatabaseAction::SaveParameters, u"admin1"_s, remoteSave));
    EXPECT_TRUE(remoteSave.empty());
}

} // namespace
