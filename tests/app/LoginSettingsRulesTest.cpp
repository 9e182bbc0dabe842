#include "app/LoginSettingsRules.h"
#include "core/SystemText.h"
#include "testsupport/RecordingPrompter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

app::LoginSettingsFields fields(
    QString account, QString password, QString user = {}, QString userPassword = {})
{
    app::LoginSettingsFields f;
    f.backOfficeAccount = std::move(account);
    f.backOfficePassword = std::move(password);
    f.presetUserName = std::move(user);
    f.presetPassword = std::move(userPassword);
    f.systemName = u"填表系统"_s;
    f.loginTitle = u"用户登录"_s;
    return f;
}

TEST(LoginSettingsRules, ValidationTable)
{
    using core::TextKey;
    const QString userShape
        = u"除体验用户名test或者用户名为空以外，登录用户名和密码要求6-16位非汉字字符！"_s;
    const QString userMix
        = u"除体验用户名test或者用户名为空以外，登录密码要求包含大小写字母和数字！"_s;
    const struct
    {
        const char *name;
        app::LoginSettingsFields fields;
        QString refusal; // empty: accepted
    } cases[] = {
        { "demo account and demo password", fields(u"test"_s, u"3917"_s), {} },
        { "demo account skips the length rule", fields(u"test"_s, u"Ab1"_s), {} },
        { "demo account, weak password", fields(u"test"_s, u"abc"_s),
            core::text(TextKey::LoginSettingsBackOfficeComposition) },
        { "underscore in the account", fields(u"admin_01"_s, u"Abcdef1"_s),
            core::text(TextKey::LoginSettingsPunctuation) },
        { "short account", fields(u"admin"_s, u"Abcdef1"_s),
            core::text(TextKey::LoginSettingsBackOfficeLength) },
        { "strong credentials", fields(u"admin01"_s, u"Abcdef1"_s), {} },
        { "password without digit", fields(u"admin01"_s, u"Abcdefg"_s),
            core::text(TextKey::LoginSettingsBackOfficeComposition) },
        { "empty preset user skips its rules", fields(u"test"_s, u"3917"_s, {}, u"x"_s), {} },
        { "preset user test skips its rules", fields(u"test"_s, u"3917"_s, u"test"_s, u"1"_s), {} },
        { "short preset user", fields(u"test"_s, u"3917"_s, u"zhang"_s, u"Abcdef1"_s), userShape },
        { "weak preset password", fields(u"test"_s, u"3917"_s, u"zhangsan"_s, u"abcdefg1"_s),
            userMix },
        { "good preset user", fields(u"test"_s, u"3917"_s, u"zhangsan"_s, u"Abcdef1"_s), {} },
    };
    for (const auto &c : cases) {
        testsupport::RecordingPrompter prompter;
        const bool ok = app::validateLoginSettings(c.fields, prompter);
        EXPECT_EQ(ok, c.refusal.isEmpty()) << c.name;
        if (!c.refusal.isEmpty()) {
            ASSERT_FALSE(prompter.empty()) << c.name;
            EXPECT_EQ(prompter.last().text, c.refusal) << c.name;
            EXPECT_EQ(prompter.last().title, core::standardTitle()) << c.name;
        }
    }
}

TEST(LoginSettingsRules, EmptySoftwareNameRefused)
{
    app::LoginSettingsFields f = fields(u"test"_s, u"3917"_s);
    f.systemName = u"  "_s;
    testsupport::RecordingPrompter prompter;
    EXPECT_FALSE(app::validateLoginSettings(f, prompter));
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::LoginSettingsSoftwareNameEmpty));
}

} // namespace
