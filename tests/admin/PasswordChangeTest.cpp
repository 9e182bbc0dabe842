#include "AdminFixture.h"

#include "admin/PasswordChange.h"
#include "core/PasswordHash.h"
#include "core/SystemText.h"

using namespace Qt::StringLiterals;
using admin::PasswordChange;
using core::TextKey;
using Kind = testsupport::RecordingPrompter::Kind;

namespace admintest {
namespace {

// The user zhangsan01 / Oldpass1 signed in, with the right to change it.
class PasswordChangeTest : public AdminFixture
{
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        if (IsSkipped())
            return;
        exec(u"insert into mm (用户名,密码,excel显示比例,修改密码) values(?,?,100,'是')"_s,
            { u"zhangsan01"_s, core::PasswordHash::hash(u"Oldpass1"_s) });
        ASSERT_TRUE(signIn(u"zhangsan01"_s, u"Oldpass1"_s));
    }

    PasswordChange::Outcome change(
        const QString &oldText, const QString &newText, const QString &confirmation)
    {
        return PasswordChange(store, prompter).change(oldText, newText, confirmation);
    }

    QString stored()
    {
        return scalar(u"select 密码 from mm where 用户名='zhangsan01'"_s).toString();
    }
};

TEST_P(PasswordChangeTest, RefusalsInTheOrderOfTheSteps)
{
    const struct
    {
        const char *name;
        QString oldText, newText, confirmation;
        TextKey refusal;
    } cases[] = {
        { "punctuation in the old password", u"Old#pass1"_s, u"Newpass1"_s, u"Newpass1"_s,
            TextKey::PasswordForbiddenCharacter },
        { "full-width comma in the confirmation", u"Oldpass1"_s, u"Newpass1"_s, u"Newpass1，"_s,
            TextKey::PasswordForbiddenCharacter },
        { "new password too short", u"Oldpass1"_s, u"Ab1"_s, u"Ab1"_s, TextKey::PasswordLength },
        { "an empty field", u""_s, u"Newpass1"_s, u"Newpass1"_s, TextKey::PasswordLength },
        { "17 characters", u"Oldpass1"_s, u"Abcdefghijklmno12"_s, u"Abcdefghijklmno12"_s,
            TextKey::PasswordLength },
        { "no digit", u"Oldpass1"_s, u"Newpasss"_s, u"Newpasss"_s, TextKey::PasswordComposition },
        { "no lower-case letter", u"Oldpass1"_s, u"NEWPASS1"_s, u"NEWPASS1"_s,
            TextKey::PasswordComposition },
        { "a Chinese character", u"Oldpass1"_s, u"Newpass1中"_s, u"Newpass1中"_s,
            TextKey::PasswordComposition },
        { "wrong old password", u"Oldpass2"_s, u"Newpass1"_s, u"Newpass1"_s,
            TextKey::PasswordOldWrong },
        { "the hash typed as the old password", stored(), u"Newpass1"_s, u"Newpass1"_s,
            TextKey::PasswordForbiddenCharacter },
        { "confirmation differs by a trailing blank", u"Oldpass1"_s, u"Newpass1"_s, u"Newpass1 "_s,
            TextKey::PasswordMismatch },
    };
    const QString before = stored();
    for (const auto &c : cases) {
        prompter.clear();
        EXPECT_EQ(change(c.oldText, c.newText, c.confirmation), PasswordChange::Outcome::Refused)
            << c.name;
        ASSERT_EQ(prompter.messages().size(), 1) << c.name;
        EXPECT_EQ(prompter.last().kind, Kind::Information) << c.name;
        EXPECT_EQ(prompter.last().text, core::text(c.refusal)) << c.name;
    }
    EXPECT_EQ(stored(), before);
}

TEST_P(PasswordChangeTest, TheDemoAccountIsRefusedEvenWithItsPassword)
{
    ASSERT_TRUE(signIn(u"test"_s, u"3917"_s));
    EXPECT_EQ(change(u"3917"_s, u"Newpass1"_s, u"Newpass1"_s), PasswordChange::Outcome::Refused);
    EXPECT_EQ(prompter.last().text, core::text(TextKey::PasswordDemoAccount));
}

TEST_P(PasswordChangeTest, TheNewPasswordSignsInAndTheOldDoesNot)
{
    // Blanks around the typed text are not part of the password, as at sign-in.
    EXPECT_EQ(
        change(u"Oldpass1"_s, u" Newpass1 "_s, u" Newpass1 "_s), PasswordChange::Outcome::Changed);
    EXPECT_EQ(prompter.last().text, core::text(TextKey::PasswordChanged));
    EXPECT_TRUE(core::PasswordHash::isHash(stored()));
    EXPECT_TRUE(core::PasswordHash::verify(stored(), u"Newpass1"_s));
    EXPECT_TRUE(signIn(u"zhangsan01"_s, u"Newpass1"_s));
    EXPECT_FALSE(signIn(u"zhangsan01"_s, u"Oldpass1"_s));
}

TEST_P(PasswordChangeTest, APlainTextRowWrittenByHandIsAcceptedOnce)
{
    exec(u"update mm set 密码='Handmade1' where 用户名='zhangsan01'"_s);
    EXPECT_EQ(
        change(u"Handmade1"_s, u"Newpass2"_s, u"Newpass2"_s), PasswordChange::Outcome::Changed);
    EXPECT_TRUE(core::PasswordHash::isHash(stored()));
    EXPECT_TRUE(signIn(u"zhangsan01"_s, u"Newpass2"_s));
}

TEST_P(PasswordChangeTest, ADatabaseFailureIsShownAndChangesNothing)
{
    const QString before = stored();
    store.sharedConnection->close();
    EXPECT_EQ(change(u"Oldpass1"_s, u"Newpass1"_s, u"Newpass1"_s), PasswordChange::Outcome::Failed);
    ASSERT_FALSE(prompter.empty());
    EXPECT_EQ(prompter.last().kind, Kind::Error);
    EXPECT_EQ(stored(), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, PasswordChangeTest,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql), backendName);

} // namespace
} // namespace admintest
