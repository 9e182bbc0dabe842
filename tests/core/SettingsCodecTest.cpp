#include "core/SettingsCodec.h"

#include "core/SystemText.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using core::PieceValue;

namespace {

struct Values
{
    QString server, dbName, dbUser, dbPassword, account, boPassword, backend;
};

core::SettingsUpdate fullUpdate(const Values &v)
{
    core::SettingsUpdate u;
    u.dynamicTitle = u"是"_s;
    u.prefillCredentials = u"显示"_s;
    u.presetUserName = u"  test "_s;
    u.presetPassword = u"3917"_s;
    u.demoDatabaseMode = u"不是"_s;
    u.schemaVersionToken = u"a1904013520"_s;
    u.pieces = {
        { PieceValue::Server, v.server },
        { PieceValue::DbName, v.dbName },
        { PieceValue::DbUser, v.dbUser },
        { PieceValue::DbPassword, v.dbPassword },
        { PieceValue::Filler, core::fillerValue() },
        { PieceValue::Account, v.account },
        { PieceValue::BoPassword, v.boPassword },
        { PieceValue::Backend, v.backend },
        { PieceValue::Reserved39, QString() },
    };
    return u;
}

core::SettingsCells savedCells(const Values &v, quint32 seed = 7)
{
    QRandomGenerator random(seed);
    core::SettingsCells cells;
    cells[2] = u"保留2"_s;
    cells[3] = u"保留3"_s;
    core::encodeSettings(cells, fullUpdate(v), random);
    return cells;
}

const Values kTypical { u"192.168.1.20,1433"_s, u"baobiao"_s, u"sa"_s, u"Pa$$w0rd!"_s, u"admin"_s,
    u"s3cret-99"_s, u"postgresql"_s };

struct RoundTripCase
{
    const char *name;
    Values values;
};

class SettingsRoundTrip : public testing::TestWithParam<RoundTripCase>
{ };

TEST_P(SettingsRoundTrip, RestoresEveryValueAndSigns)
{
    const Values &v = GetParam().values;
    const core::SettingsCells cells = savedCells(v);

    EXPECT_TRUE(core::verifySignature(cells));
    EXPECT_EQ(core::restorePieceValue(cells, PieceValue::Server), v.server.trimmed());
    EXPECT_EQ(core::restorePieceValue(cells, PieceValue::DbName), v.dbName.trimmed());
    EXPECT_EQ(core::restorePieceValue(cells, PieceValue::DbUser), v.dbUser.trimmed());
    EXPECT_EQ(core::restorePieceValue(cells, PieceValue::DbPassword), v.dbPassword.trimmed());
    EXPECT_EQ(core::restorePieceValue(cells, PieceValue::Account), v.account.trimmed());
    EXPECT_EQ(core::restorePieceValue(cells, PieceValue::BoPassword), v.boPassword.trimmed());
    EXPECT_EQ(core::restorePieceValue(cells, PieceValue::Backend), v.backend);
    EXPECT_EQ(core::restorePieceValue(cells, PieceValue::Filler), core::fillerValue());
    EXPECT_EQ(core::restorePieceValue(cells, PieceValue::Reserved39), QString());

    // Every piece cell carries a full slice of the signature before its payload.
    for (int row = core::kFirstPieceRow; row <= core::kLastPieceRow; ++row)
        EXPECT_GT(cells.value(row).size(), 100) << "B" << row;
    // Plain cells and the untouched reserved ones.
    EXPECT_EQ(cells.value(2), u"保留2"_s);
    EXPECT_EQ(cells.value(3), u"保留3"_s);
    EXPECT_EQ(cells.value(5), u"是"_s);
    EXPECT_EQ(cells.value(7), u"test"_s);
    EXPECT_EQ(core::restoreSchemaVersionToken(cells), u"a1904013520"_s);
    // Every layer character is printable ASCII and never a space.
    for (int row = 10; row <= core::kLastPieceRow; ++row) {
        for (QChar c : cells.value(row))
            ASSERT_TRUE(c.unicode() > 32 && c.unicode() < 127) << "B" << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, SettingsRoundTrip,
    testing::Values(RoundTripCase { "typical", kTypical },
        // Values exactly as long as their cut positions need: the last piece is empty.
        RoundTripCase { "shortest",
            { u"abc"_s, u"xyz"_s, u"u"_s, u"pwd"_s, u"acc"_s, u"abcd"_s, u"sqlite"_s } },
        // Shorter than the cuts (a back-office password under the account "test").
        RoundTripCase { "shorter", { u"a"_s, u""_s, u""_s, u"p"_s, u"test"_s, u"39"_s, u""_s } },
        RoundTripCase { "every printable character",
            { u" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s,
                u"[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"_s, u"~~~~"_s, u"    x y  "_s, u"{}"_s,
                u"~!@#$%^&*()_+"_s, u"mssql"_s } },
        RoundTripCase { "long values",
            { QString(70, u'S'), QString(70, u'n'), QString(30, u'u'), QString(70, u'p'),
                QString(70, u'a'), QString(70, u'b'), u"sqlite"_s } }),
    [](const testing::TestParamInfo<RoundTripCase> &testInfo) {
        std::string name = testInfo.param.name;
        for (char &c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

TEST(SettingsCodec, FourCharacterBackOfficePasswordLeavesLastPieceEmpty)
{
    EXPECT_EQ(core::detail::splitIntoPieces(PieceValue::BoPassword, u" abcd "_s),
        (QStringList { u"a"_s, u"bc"_s, u"d"_s, QString() }));
    EXPECT_EQ(core::detail::splitIntoPieces(PieceValue::Server, u"host1"_s),
        (QStringList { u"h"_s, u"os"_s, u"t1"_s }));
    EXPECT_EQ(core::detail::splitIntoPieces(PieceValue::DbUser, u"sa"_s),
        (QStringList { u"s"_s, u"a"_s }));

    Values v = kTypical;
    v.boPassword = u"abcd"_s;
    const core::SettingsCells cells = savedCells(v);
    EXPECT_TRUE(core::verifySignature(cells));
    EXPECT_EQ(core::restorePieceValue(cells, PieceValue::BoPassword), u"abcd"_s);
}

TEST(SettingsCodec, AnyEditedCharacterOfTheSignedCellsFailsTheCheck)
{
    const core::SettingsCells cells = savedCells(kTypical);
    ASSERT_TRUE(core::verifySignature(cells));

    // Each position of B10 to B39, changed to a neighbouring printable
    // character (the parameter digits included). Every fifth position keeps
    // the run short; the parameter digits and cell ends are always covered.
    int tried = 0;
    for (int row = 10; row <= core::kLastPieceRow; ++row) {
        const QString original = cells.value(row);
        for (qsizetype i = 0; i < original.size(); ++i) {
            const bool parameterDigit = (row >= 10 && row <= 12 && i >= 1000 && i < 1006)
                || (row == 10 && i >= 1102 && i < 1105);
            const bool edge = i < 2 || i >= original.size() - 2 || (i >= 98 && i < 102);
            if (!parameterDigit && !edge && i % 5 != row % 5)
                continue;
            for (int delta : { 1, -1 }) {
                core::SettingsCells edited = cells;
                QString text = original;
                const char16_t c = text.at(i).unicode();
                const char16_t replacement = char16_t(c + delta);
                if (replacement <= 32 || replacement >= 127)
                    continue;
                text[i] = QChar(replacement);
                edited[row] = text;
                ++tried;
                ASSERT_FALSE(core::verifySignature(edited))
                    << "B" << row << " character " << (i + 1) << " changed by " << delta;
            }
        }
        // Removing or appending a character fails as well.
        if (original.isEmpty())
            continue; // B14, B15 hold nothing when the signature is short
        core::SettingsCells shorter = cells;
        shorter[row] = original.left(original.size() - 1);
        EXPECT_FALSE(core::verifySignature(shorter)) << "B" << row << " shortened";
        core::SettingsCells longer = cells;
        longer[row] = original + original.right(1);
        EXPECT_FALSE(core::verifySignature(longer)) << "B" << row << " lengthened";
    }
    EXPECT_GT(tried, 1000);
}

TEST(SettingsCodec, SavingOnlyTheBackOfficePasswordRewritesEveryPieceCell)
{
    const core::SettingsCells before = savedCells(kTypical, 1);
    core::SettingsCells after = before;
    core::SettingsUpdate update;
    update.pieces = { { PieceValue::BoPassword, u"newpass"_s } };
    QRandomGenerator random(2);
    core::encodeSettings(after, update, random);

    ASSERT_TRUE(core::verifySignature(after));
    for (int row = 10; row <= core::kLastPieceRow; ++row) {
        if (before.value(row).isEmpty())
            continue;
        EXPECT_NE(after.value(row).left(100), before.value(row).left(100)) << "B" << row;
        if (row >= core::kFirstPieceRow) {
            EXPECT_NE(after.value(row).mid(100), before.value(row).mid(100)) << "B" << row;
        }
    }
    EXPECT_NE(core::layerParameters(after, core::LayerSet::Inner),
        core::layerParameters(before, core::LayerSet::Inner));
    EXPECT_NE(core::layerParameters(after, core::LayerSet::Outer),
        core::layerParameters(before, core::LayerSet::Outer));

    EXPECT_EQ(core::restorePieceValue(after, PieceValue::BoPassword), u"newpass"_s);
    EXPECT_EQ(core::restorePieceValue(after, PieceValue::Server), kTypical.server);
    EXPECT_EQ(core::restorePieceValue(after, PieceValue::DbName), kTypical.dbName);
    EXPECT_EQ(core::restorePieceValue(after, PieceValue::DbUser), kTypical.dbUser);
    EXPECT_EQ(core::restorePieceValue(after, PieceValue::DbPassword), kTypical.dbPassword);
    EXPECT_EQ(core::restorePieceValue(after, PieceValue::Account), kTypical.account);
    EXPECT_EQ(core::restorePieceValue(after, PieceValue::Backend), kTypical.backend);
    // Plain cells the caller did not name stay as they were.
    for (int row : { 5, 6, 7, 8, 9, 40 })
        EXPECT_EQ(after.value(row), before.value(row)) << "B" << row;
}

TEST(SettingsCodec, RefusedSavesLeaveTheCellsUnchanged)
{
    const core::SettingsCells valid = savedCells(kTypical);
    struct Case
    {
        const char *name;
        core::SettingsCells cells;
        PieceValue value;
        QString text;
    };
    core::SettingsCells tampered = valid;
    tampered[20] = tampered[20].left(150);
    const Case cases[] = {
        { "not ascii", valid, PieceValue::Server, u"服务器"_s },
        { "control character", valid, PieceValue::DbPassword, u"ab\tc"_s },
        { "too long for its cell", valid, PieceValue::DbUser, QString(60, u'x') },
        { "nothing to carry over", core::SettingsCells {}, PieceValue::BoPassword, u"abcd"_s },
        { "unreadable piece to carry over", tampered, PieceValue::BoPassword, u"abcd"_s },
    };
    for (const Case &c : cases) {
        core::SettingsCells cells = c.cells;
        core::SettingsUpdate update;
        update.presetUserName = u"changed"_s;
        update.pieces = { { c.value, c.text } };
        QRandomGenerator random(3);
        EXPECT_THROW(core::encodeSettings(cells, update, random), core::SettingsError) << c.name;
        EXPECT_EQ(cells, c.cells) << c.name;
    }
}

TEST(SettingsCodec, EachSaveDrawsNewParameters)
{
    const core::SettingsCells a = savedCells(kTypical, 11);
    const core::SettingsCells b = savedCells(kTypical, 12);
    EXPECT_NE(a.value(16), b.value(16));
    for (const auto &cells : { a, b }) {
        for (auto set :
            { core::LayerSet::Signature, core::LayerSet::Inner, core::LayerSet::Outer }) {
            const core::LayerParameters p = core::layerParameters(cells, set);
            EXPECT_TRUE(p.radix >= 100 && p.radix <= 999);
            EXPECT_TRUE(p.base >= 10 && p.base <= 99);
        }
    }
}

} // namespace
