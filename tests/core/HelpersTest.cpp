#include "core/Helpers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(QuoteSql, DoublesEverySingleQuote)
{
    const struct
    {
        QString in, out;
    } cases[] = {
        { u"it's"_s, u"it''s"_s },
        { u"no quotes"_s, u"no quotes"_s },
        { u"''"_s, u"''''"_s },
        { u"'; drop table mm; --"_s, u"''; drop table mm; --"_s },
        { QString(), QString() },
    };
    for (const auto &c : cases)
        EXPECT_EQ(core::QuoteSql(c.in), c.out) << c.in.toStdString();
}

TEST(Punctuation, FullSetHas32AsciiAnd20OtherCharacters)
{
    int ascii = 0;
    for (char16_t c = 0; c < 128; ++c)
        ascii += core::isPunctuation(QChar(c)) ? 1 : 0;
    EXPECT_EQ(ascii, 32);

    const QString others = u"，。、；’【】·！￥…（）—《》？：“｜"_s;
    ASSERT_EQ(others.size(), 20);
    for (QChar c : others)
        EXPECT_TRUE(core::isPunctuation(c)) << QString(c).toStdString();

    // Letters, digits, space, CJK ideographs and other quotes are not in the set.
    for (QChar c : u"aZ09 中‘”"_s)
        EXPECT_FALSE(core::isPunctuation(c)) << QString(c).toStdString();
}

TEST(Punctuation, UploadSetAllowsSlash)
{
    EXPECT_TRUE(core::isPunctuation(u'/'));
    EXPECT_FALSE(core::isPunctuation(u'/', core::PunctuationSet::WithoutSlash));
    EXPECT_TRUE(core::isPunctuation(u'-', core::PunctuationSet::WithoutSlash));
}

TEST(Punctuation, StripAndContains)
{
    EXPECT_EQ(core::stripPunctuation(u" t'e;s-t，张三 "_s), u" test张三 "_s);
    EXPECT_TRUE(core::containsPunctuation(u"abc!"_s));
    EXPECT_FALSE(core::containsPunctuation(u"abc123"_s));
    EXPECT_EQ(
        core::stripPunctuation(u"2024/05"_s, core::PunctuationSet::WithoutSlash), u"2024/05"_s);
}

} // namespace
