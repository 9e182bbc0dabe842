#include "core/SystemText.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(SystemText, EveryCatalogueEntryRestoresToNonEmptyText)
{
    for (int i = 0; i < core::kTextKeyCount; ++i) {
        const auto key = static_cast<core::TextKey>(i);
        EXPECT_FALSE(core::text(key).isEmpty()) << core::textKeyName(key).toStdString();
    }
    EXPECT_FALSE(core::standardTitle().isEmpty());
}

TEST(SystemText, StoredFormRoundTripsAndHidesTheText)
{
    const QString samples[]
        = { u"a1904013520"_s, u"填表系统"_s, u"line1\nline2 'quoted'"_s, u"\U0001F600 非BMP"_s };
    for (const QString &plain : samples) {
        const QString stored = core::StoreText(plain);
        EXPECT_FALSE(stored.contains(plain)) << plain.toStdString();
        for (QChar c : stored)
            EXPECT_LT(c.unicode(), 128);
        EXPECT_EQ(core::RestoreText(stored), plain);
    }
}

TEST(SystemText, NotAStoredTextRestoresToEmpty)
{
    EXPECT_EQ(core::RestoreText(u"ABC"_s), QString()); // odd length
    EXPECT_EQ(core::RestoreText(u"a1b2"_s), QString()); // outside the alphabet
    EXPECT_EQ(core::RestoreText(u"中文"_s), QString());
}

} // namespace
