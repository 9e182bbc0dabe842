#include "core/PasswordHash.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using core::PasswordHash;

namespace {

// Known answers computed with Python's hashlib.pbkdf2_hmac('sha256', …,
// 120000, 8) for the salt bytes 01..06.
TEST(PasswordHash, MatchesAnIndependentPbkdf2)
{
    const QByteArray salt("\x01\x02\x03\x04\x05\x06", 6);
    EXPECT_EQ(PasswordHash::hashWithSalt(u"3917"_s, salt), u"$AQIDBAUGdDFo0bKQ4ho"_s);
    EXPECT_EQ(PasswordHash::hashWithSalt(u"密码Abc1"_s, salt), u"$AQIDBAUGHfWQsjJ/08U"_s);
}

TEST(PasswordHash, FitsTheColumnAndVerifies)
{
    const QString first = PasswordHash::hash(u"3917"_s);
    const QString second = PasswordHash::hash(u"3917"_s);
    EXPECT_EQ(first.size(), 20); // mm.密码 is nvarchar(20)
    EXPECT_TRUE(PasswordHash::isHash(first));
    EXPECT_NE(first, second); // fresh salt each time
    EXPECT_TRUE(PasswordHash::verify(first, u"3917"_s));
    EXPECT_TRUE(PasswordHash::verify(second, u"3917"_s));
    EXPECT_FALSE(PasswordHash::verify(first, u"3918"_s));
    EXPECT_FALSE(PasswordHash::verify(first, first)); // the stored text is no password
    EXPECT_FALSE(PasswordHash::verify(first, u""_s));
}

// A plain-text password written by hand or by an override statement is
// recognised as such and compared as it stands (sign-in then replaces it).
TEST(PasswordHash, PlainTextIsComparedAsItStands)
{
    const struct
    {
        const char *name;
        QString stored;
        QString typed;
        bool isHash;
        bool matches;
    } cases[] = {
        { "plain match", u"Abc12345"_s, u"Abc12345"_s, false, true },
        { "plain differs in case", u"Abc12345"_s, u"abc12345"_s, false, false },
        { "empty stored", u""_s, u""_s, false, true },
        { "marker but too short", u"$AQIDBAUGdDFo0bKQ4h"_s, u"$AQIDBAUGdDFo0bKQ4h"_s, false, true },
        { "marker with a foreign character", u"$AQIDBAUGdDFo0bKQ4h!"_s, u"x"_s, false, false },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PasswordHash::isHash(c.stored), c.isHash) << c.name;
        EXPECT_EQ(PasswordHash::verify(c.stored, c.typed), c.matches) << c.name;
    }
}

} // namespace
