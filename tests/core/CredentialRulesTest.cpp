#include "core/CredentialRules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(CredentialRules, SignInTypedTexts)
{
    const struct
    {
        const char *name;
        QString user;
        QString password;
        bool userOk;
        bool passwordOk;
    } cases[] = {
        { "demo user, one-character password", u"test"_s, u"x"_s, true, true },
        { "demo user with blanks", u" test "_s, QString(), true, true },
        { "six lower-case letters", u"zhangsan"_s, u"abcdef"_s, true, false },
        { "capital, four lower, digit", u"zhangsan"_s, u"Abcde1"_s, true, true },
        { "question mark counts as upper", u"zhangsan"_s, u"abcd?1"_s, true, true },
        { "Chinese character refused", u"zhangsan"_s, u"Abcd1中"_s, true, false },
        { "password of 17 characters", u"zhangsan"_s, u"Abcdefghijklmno12"_s, true, false },
        { "password of 16 characters", u"zhangsan"_s, u"Abcdefghijklmn12"_s, true, true },
        { "user name of 17 characters", u"abcdefghijklmnopq"_s, u"Abcde1"_s, false, true },
        { "user name of 5 characters", u"abcde"_s, u"Abcde1"_s, false, true },
        { "Chinese user name of 6 characters", u"张三李四王五"_s, u"Abcde1"_s, true, true },
        { "space inside password", u"zhangsan"_s, u"Abc de1"_s, true, false },
        { "at sign is upper", u"zhangsan"_s, u"abc@12"_s, true, true },
        { "bracket is not upper", u"zhangsan"_s, u"abc[12"_s, true, false },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(core::signInUserNameAcceptable(c.user), c.userOk) << c.name;
        EXPECT_EQ(core::signInPasswordAcceptable(c.user, c.password), c.passwordOk) << c.name;
    }
}

TEST(CredentialRules, CharacterClassBoundaries)
{
    EXPECT_FALSE(core::isUpperClass(QChar(59)));
    EXPECT_TRUE(core::isUpperClass(QChar(60)));
    EXPECT_TRUE(core::isUpperClass(QChar(90)));
    EXPECT_FALSE(core::isUpperClass(QChar(91)));
    EXPECT_FALSE(core::isLowerClass(QChar(96)));
    EXPECT_TRUE(core::isLowerClass(QChar(97)));
    EXPECT_TRUE(core::isLowerClass(QChar(122)));
    EXPECT_FALSE(core::isLowerClass(QChar(123)));
    EXPECT_FALSE(core::isAllowedClass(QChar(32)));
    EXPECT_TRUE(core::isAllowedClass(QChar(33)));
    EXPECT_TRUE(core::isAllowedClass(QChar(126)));
    EXPECT_FALSE(core::isAllowedClass(QChar(127)));
    EXPECT_FALSE(core::isAllowedClass(u'中'));
}

} // namespace
