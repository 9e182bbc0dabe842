#include "workbook/CellReference.h"
#include "workbook/CellValue.h"
#include "workbook/Error.h"
#include "workbook/detail/TextConversion.h"

#include <gtest/gtest.h>

#include <vector>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace workbook;

TEST(ColumnLetters, CountsLikeTheSpreadsheet)
{
    const struct
    {
        int column;
        const char *letters;
    } cases[] = { { 1, "A" }, { 2, "B" }, { 26, "Z" }, { 27, "AA" }, { 51, "AY" }, { 52, "AZ" },
        { 53, "BA" }, { 702, "ZZ" }, { 703, "AAA" }, { 16384, "XFD" } };
    for (const auto &c : cases) {
        EXPECT_EQ(columnLetters(c.column), QString::fromLatin1(c.letters)) << c.column;
        EXPECT_EQ(columnNumber(QString::fromLatin1(c.letters)), c.column) << c.letters;
    }
    EXPECT_EQ(columnNumber(u"ay"_s), 51);
    for (const QString &bad : { u""_s, u"A1"_s, u"XFE"_s, u"ABCD"_s, u"列"_s })
        EXPECT_THROW(columnNumber(bad), InvalidReference) << bad.toStdString();
    EXPECT_THROW(columnLetters(0), InvalidReference);
    EXPECT_THROW(columnLetters(16385), InvalidReference);
}

TEST(CellAddress, ParsesAndPrintsAddressesAndRanges)
{
    EXPECT_EQ(CellAddress::parse(u"B10"_s), (CellAddress { 10, 2 }));
    EXPECT_EQ(CellAddress::parse(u"$ay$1048576"_s), (CellAddress { 1048576, 51 }));
    EXPECT_EQ((CellAddress { 2, 1 }).toString(), u"A2"_s);
    for (const QString &bad :
        { u"B0"_s, u"10"_s, u"B"_s, u"B1048577"_s, u"B-1"_s, u"B1 0"_s, u"B1.5"_s })
        EXPECT_THROW(CellAddress::parse(bad), InvalidReference) << bad.toStdString();
    const CellRange r = CellRange::parse(u"F120:B2"_s);
    EXPECT_EQ(r.toString(), u"B2:F120"_s);
    EXPECT_EQ(r.rowCount(), 119);
    EXPECT_EQ(r.columnCount(), 5);
    EXPECT_EQ(CellRange::parse(u"A1"_s).toString(), u"A1"_s);
}

TEST(CellValue, SerialsFollowTheSpreadsheetCalendar)
{
    const struct
    {
        QDateTime when;
        double serial;
    } cases[] = {
        { QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC), 1 },
        { QDateTime(QDate(1900, 2, 28), QTime(0, 0), Qt::UTC), 59 },
        { QDateTime(QDate(1900, 3, 1), QTime(0, 0), Qt::UTC), 61 }, // after the phantom 1900-02-29
        { QDateTime(QDate(2023, 1, 5), QTime(0, 0), Qt::UTC), 44931 },
        { QDateTime(QDate(2023, 1, 5), QTime(18, 0), Qt::UTC), 44931.75 },
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(CellValue::serialFromDateTime(c.when), c.serial) << c.serial;
        EXPECT_EQ(CellValue::dateTimeFromSerial(c.serial), c.when) << c.serial;
    }
    EXPECT_EQ(CellValue::dateTime(44931.5).toString(), u"2023-01-05 12:00:00"_s);
    EXPECT_EQ(CellValue::dateTime(44931).toString(), u"2023-01-05"_s);
    EXPECT_EQ(CellValue::number(12.5).toString(), u"12.5"_s);
    EXPECT_EQ(CellValue::number(3).toString(), u"3"_s);
    EXPECT_EQ(CellValue::number(0.1 + 0.2).toString(), u"0.3"_s); // 15 significant digits
}

TEST(CellValue, NumbersReadAsTextInTheGeneralFormat)
{
    const struct
    {
        double value;
        const char *text;
    } cases[] = {
        { 100000, "100000" },
        { 0.0001, "0.0001" },
        { -0.0001, "-0.0001" },
        { 1234567, "1234567" },
        { 123456789012345, "123456789012345" }, // 15 digits, still without exponent
        { 1e15, "1E+15" },
        { 1.5e20, "1.5E+20" },
        { -2.5e-10, "-2.5E-10" },
        { 1e-9, "0.000000001" },
        { 0.1 + 0.2, "0.3" },
        { 1.0 / 3, "0.333333333333333" },
        { 2.0 / 3, "0.666666666666667" }, // rounded at the 15th digit
        { 12345.678901234567, "12345.6789012346" },
        { 9.9999999999999999, "10" },
        { 999999999999999.9, "1E+15" }, // rounding carries into the next power
        { -42.5, "-42.5" },
        { 1e100, "1E+100" },
        { 5e-324, "4.94065645841247E-324" },
        { -0.0, "0" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(formatNumber(c.value), QString::fromLatin1(c.text)) << c.text;
        EXPECT_EQ(CellValue::number(c.value).toString(), QString::fromLatin1(c.text)) << c.text;
        char16_t buffer[kNumberTextCapacity];
        EXPECT_EQ(QStringView(buffer, formatNumberTo(c.value, buffer)), QString::fromLatin1(c.text))
            << c.text;
    }
    EXPECT_EQ(formatNumber(std::nan("")), u"#NUM!"_s);
}

// The short path for integers and a few decimals writes what the general one does.
TEST(CellValue, NumberTextWithoutAllocatingMatchesTheGeneralFormat)
{
    std::vector<double> values { 0.5, 0.05, 0.0005, 0.00005, 1e-5, 10, 100.1, 0.3, 2.675, 1.005,
        -1234.5678, 99999999999999.9, 999999999999999, 99999999999.99995, 123456789012.3456,
        9007199254740993.0, 1e14 + 0.5 };
    for (int i = -2000; i <= 2000; ++i) {
        values.push_back(i * 1.25 + 7);
        values.push_back(i / 8.0);
        values.push_back(i * 0.01);
        values.push_back(i * 0.001 + 0.0001);
        values.push_back(i * 1234567.891);
        values.push_back(double(i) * i * i * 12345.67);
    }
    char16_t buffer[kNumberTextCapacity];
    for (const double value : values)
        EXPECT_EQ(QStringView(buffer, formatNumberTo(value, buffer)), formatNumber(value))
            << std::to_string(value);
}

TEST(CellValue, DatabaseValuesKeepTheirKind)
{
    EXPECT_EQ(CellValue::fromVariant(QVariant()).type(), CellType::Empty);
    EXPECT_EQ(
        CellValue::fromVariant(QVariant(QMetaType(QMetaType::QString))).type(), CellType::Empty);
    EXPECT_EQ(CellValue::fromVariant(u"00123"_s), CellValue::text(u"00123"_s));
    EXPECT_EQ(CellValue::fromVariant(qlonglong(7)), CellValue::number(7));
    EXPECT_EQ(CellValue::fromVariant(2.5), CellValue::number(2.5));
    EXPECT_EQ(CellValue::fromVariant(true), CellValue::boolean(true));
    EXPECT_EQ(CellValue::fromVariant(QDate(2023, 1, 5)).toDouble(), 44931);
}

TEST(TextConversion, NumericTexts)
{
    const struct
    {
        const char *text;
        std::optional<double> number;
    } cases[] = {
        { "12", 12 },
        { " -3.5 ", -3.5 },
        { "1,234.5", 1234.5 },
        { "1e3", 1000 },
        { ".5", 0.5 },
        { "5.", 5 },
        { "12%", 0.12 },
        { "(7)", -7 },
        { "+4", 4 },
        { "00123", 123 },
        { "", std::nullopt },
        { "abc", std::nullopt },
        { "1,23", std::nullopt },
        { "0x10", std::nullopt },
        { "1 2", std::nullopt },
        { "-", std::nullopt },
        { "1e400", std::nullopt },
        { "inf", std::nullopt },
        { "nan", std::nullopt },
        { "2023-01-05", std::nullopt },
        { "e5", std::nullopt },
        { "(-7)", std::nullopt },
    };
    for (const auto &c : cases) {
        const auto got = detail::parseNumericText(QString::fromUtf8(c.text));
        ASSERT_EQ(got.has_value(), c.number.has_value()) << c.text;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.number) << c.text;
        }
    }
}

TEST(TextConversion, DateTexts)
{
    const struct
    {
        const char *text;
        std::optional<double> serial;
    } cases[] = {
        { "2023-01-05", 44931 },
        { "2023/1/5", 44931 },
        { "2023.1.5", 44931 },
        { "2023年1月5日", 44931 },
        { "2023-01-05 18:00", 44931.75 },
        { "2023-01-05T18:00:00", 44931.75 },
        { "2023-02-30", std::nullopt },
        { "2023-01-05 25:00", std::nullopt },
        { "05/01/2023", std::nullopt },
        { "abc", std::nullopt },
        { "1899-12-31", std::nullopt },
    };
    for (const auto &c : cases) {
        const auto got = detail::parseDateText(QString::fromUtf8(c.text));
        ASSERT_EQ(got.has_value(), c.serial.has_value()) << c.text;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.serial) << c.text;
        }
    }
}
