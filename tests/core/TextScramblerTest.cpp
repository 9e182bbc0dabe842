#include "core/TextScrambler.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct FixedPair
{
    const char *name;
    std::function<QString(const QString &)> encode;
    std::function<QString(const QString &)> decode;
};

const FixedPair kPairs[] = {
    { "server", core::EncodeServer, core::DecodeServer },
    { "dbname", core::EncodeDbName, core::DecodeDbName },
    { "dbuser", core::EncodeDbUser, core::DecodeDbUser },
    { "dbpassword", core::EncodeDbPassword, core::DecodeDbPassword },
    { "filler", core::EncodeFiller, core::DecodeFiller },
    { "account", core::EncodeAccount, core::DecodeAccount },
    { "bopassword", core::EncodeBoPassword, core::DecodeBoPassword },
};

QString allPrintableAscii()
{
    QString s;
    for (char16_t c = 32; c <= 126; ++c)
        s.append(QChar(c));
    return s;
}

void PrintTo(const FixedPair &pair, std::ostream *os)
{
    *os << pair.name;
}

class FixedPairTest : public ::testing::TestWithParam<FixedPair>
{ };

TEST_P(FixedPairTest, KFoldRoundTripRestoresPrintableAscii)
{
    const FixedPair &pair = GetParam();
    const QString samples[] = { u""_s, u"a"_s, u"sa"_s, u"192.168.1.10,1433"_s, u"P@ss;w'o\"rd{}"_s,
        allPrintableAscii() };
    for (const QString &sample : samples) {
        for (int k = 1; k <= 4; ++k) {
            QString s = sample;
            for (int i = 0; i < k; ++i)
                s = pair.encode(s);
            for (int i = 0; i < k; ++i)
                s = pair.decode(s);
            EXPECT_EQ(s, sample) << pair.name << " k=" << k;
        }
    }
}

TEST_P(FixedPairTest, OutputIsPrintableAndTwiceTheIntermediateLength)
{
    const FixedPair &pair = GetParam();
    const QString text = allPrintableAscii();
    const QString once = pair.encode(text);
    EXPECT_EQ(once.size(), 2 * (text.size() + 1));
    for (QChar c : once) {
        EXPECT_GE(c.unicode(), 33) << pair.name;
        EXPECT_LE(c.unicode(), 126) << pair.name;
    }
    // The next layer must still carry it.
    EXPECT_EQ(pair.decode(pair.decode(pair.encode(once))), text);
}

TEST_P(FixedPairTest, EmptyAndSingleCharacter)
{
    const FixedPair &pair = GetParam();
    const QString empty = pair.encode(QString());
    ASSERT_EQ(empty.size(), 2);
    EXPECT_EQ(empty.at(0), empty.at(1)); // both are the base letter
    EXPECT_EQ(pair.decode(empty), QString());

    const QString one = pair.encode(u"x"_s);
    EXPECT_EQ(one.size(), 4);
    EXPECT_EQ(pair.decode(one), u"x"_s);

    // A one-character piece scrambled four times.
    QString s = u"x"_s;
    for (int i = 0; i < 4; ++i)
        s = pair.encode(s);
    EXPECT_EQ(s.size(), 46);
}

TEST_P(FixedPairTest, UndecodableInputRaises)
{
    const FixedPair &pair = GetParam();
    const QString good = pair.encode(u"abc"_s);
    const QString bad[] = { QString(), good.left(3), u"~~~~"_s, u"\u4e2d\u6587"_s };
    for (const QString &b : bad)
        EXPECT_THROW(pair.decode(b), core::ScrambleError) << pair.name << " " << b.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pairs, FixedPairTest, ::testing::ValuesIn(kPairs),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(LayerScrambler, ParametersChangedBetweenCallsDoNotRestore)
{
    core::LayerScrambler layer;
    layer.layerRadix = 523;
    layer.layerBase = 48;
    const QString text = u"0123456789ABCDEFGHIJ"_s;
    const QString scrambled = layer.EncodeLayer(text);
    EXPECT_EQ(layer.DecodeLayer(scrambled), text);

    layer.layerRadix = 619;
    QString restored;
    try {
        restored = layer.DecodeLayer(scrambled);
    } catch (const core::ScrambleError &) {
        restored = u"<error>"_s;
    }
    EXPECT_NE(restored, text);

    layer.layerRadix = 523;
    layer.layerBase = 51;
    try {
        restored = layer.DecodeLayer(scrambled);
    } catch (const core::ScrambleError &) {
        restored = u"<error>"_s;
    }
    EXPECT_NE(restored, text);
}

TEST(LayerScrambler, InvalidParametersRaiseInsteadOfDividing)
{
    core::LayerScrambler layer; // radix 0
    EXPECT_THROW(layer.DecodeLayer(u"AAAA"_s), core::ScrambleError);
}

} // namespace
