#include "reports/SheetFill.h"
#include "reports/ReportStatements.h"
#include "workbook/Workbook.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using reports::ReportStatements;
using workbook::CellType;
using workbook::Workbook;

namespace {

TEST(SheetFill, NumberTexts)
{
    struct Case
    {
        const char16_t *text;
        double leading;
        bool numeric;
    };
    const Case cases[] = {
        { u"3", 3, true },
        { u" 12 ", 12, true },
        { u"12abc", 12, false },
        { u"-1.5e2", -150, true },
        { u"", 0, false },
        { u"abc", 0, false },
        { u"3,4", 3, false },
        { u"inf", 0, false },
        { u"nan", 0, false },
        { u".5", 0.5, true },
        { u"1e", 1, false },
        { u"0x10", 0, false },
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_DOUBLE_EQ(reports::leadingNumber(text), c.leading) << text.toStdString();
        EXPECT_EQ(reports::isNumericText(text), c.numeric) << text.toStdString();
    }
}

// A sheet with `headings` headings in row 1 and `rows` data rows whose cells
// hold numeric texts.
Workbook sheetWith(int headings, int rows)
{
    Workbook book = Workbook::create();
    QList<QVariantList> block;
    QVariantList heading;
    for (int c = 1; c <= headings; ++c)
        heading << u"列%1"_s.arg(c);
    block << heading;
    for (int r = 2; r <= rows + 1; ++r) {
        QVariantList row;
        for (int c = 1; c <= headings + 2; ++c)
            row << QString::number(r * 10 + c);
        block << row;
    }
    book.sheet(1).writeBlock(1, 1, block);
    return book;
}

TEST(SheetFill, PassCoversBToTheLastHeadingColumn)
{
    struct Case
    {
        const char *name;
        int headings;
        int rows;
        int lastConverted; // 0: no pass at all
    };
    const Case cases[] = {
        { "six headings", 6, 119, 6 },
        { "sixty headings measured as 51", 60, 5, 51 },
        { "one heading: no range", 1, 5, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Workbook book = sheetWith(c.headings, c.rows);
        workbook::Worksheet sheet = book.sheet(1);
        const reports::SheetMeasure measure = reports::measureSheet(sheet);
        EXPECT_EQ(measure.count, std::min(c.headings, 51));
        EXPECT_EQ(measure.lastRow, c.rows + 1);
        reports::applyFillFixups(sheet, u"BA1"_s, {});
        const int last = c.rows + 1;
        EXPECT_EQ(sheet.cell(last, 1).type(), CellType::Text); // row numbers stay as written
        for (int column = 2; column <= c.headings + 2; ++column) {
            const bool converted = column <= c.lastConverted;
            EXPECT_EQ(sheet.cell(2, column).type(), converted ? CellType::Number : CellType::Text)
                << "column " << column;
            EXPECT_EQ(
                sheet.cell(last, column).type(), converted ? CellType::Number : CellType::Text)
                << "column " << column;
        }
        EXPECT_TRUE(sheet.cell(u"BA1"_s).isEmpty());
    }
}

TEST(SheetFill, DatesFormattedOnlyBelowHeadingsWithData)
{
    Workbook book = Workbook::create();
    workbook::Worksheet sheet = book.sheet(1);
    sheet.writeBlock(1, 1, { { u"序号"_s, u"日期"_s, u"金额"_s } });
    reports::applyFillFixups(sheet, u"BA1"_s, u"B"_s);
    EXPECT_EQ(sheet.numberFormat(2, 2), u"General"_s) << "no data row: nothing formatted";

    sheet.writeBlock(2, 1, { { 1, u"2025-03-04"_s, u"12.50"_s }, { 2, u"2025-12-31"_s, u"x"_s } });
    reports::applyFillFixups(sheet, u"BA1"_s, u"B"_s);
    EXPECT_EQ(sheet.cell(2, 2).type(), CellType::DateTime);
    EXPECT_EQ(sheet.cell(2, 2).toDateTime().date(), QDate(2025, 3, 4));
    EXPECT_EQ(sheet.numberFormat(3, 2), u"yyyy/m/d;@"_s);
    EXPECT_EQ(sheet.cell(2, 3), workbook::CellValue::number(12.5));
    EXPECT_EQ(sheet.cell(3, 3), workbook::CellValue::text(u"x"_s));

    EXPECT_THROW(reports::applyFillFixups(sheet, u"BA1"_s, u"B,2"_s), workbook::Error);
}

TEST(ReportStatements, PlaceholdersCannotChangeAStatement)
{
    const QStringList dropDowns { u"2024"_s, u"O'Brien"_s, u"1 or 1=1"_s, u"-5"_s, u""_s };
    struct Case
    {
        const char16_t *statement;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        { u"select 金额 from table3 where 字段1='下拉框A'",
            u"select 金额 from table3 where 字段1='2024'"_s },
        { u"where 姓名='下拉框B'", u"where 姓名='O''Brien'"_s },
        { u"where 序号=下拉框A", u"where 序号=2024"_s },
        { u"where 序号=下拉框C", std::nullopt },
        { u"where 序号=下拉框B", std::nullopt },
        { u"select 10-下拉框D", u"select 10-(-5)"_s },
        { u"where a='下拉框E' and b='it''s 下拉框A'", u"where a='' and b='it''s 2024'"_s },
        { u"where a=下拉框E", std::nullopt },
        { u"select '下拉框F', 下拉框", u"select '下拉框F', 下拉框"_s },
        // Apostrophes in comments and quoted names do not open a literal.
        { u"select 1 -- the year's rows\nwhere a=下拉框C", std::nullopt },
        { u"select 1 -- the year's rows\nwhere a='下拉框C'",
            u"select 1 -- the year's rows\nwhere a='1 or 1=1'"_s },
        { u"select /* don't */ 1 where a=下拉框C", std::nullopt },
        { u"select /* don't */ 1 where a='下拉框B'", u"select /* don't */ 1 where a='O''Brien'"_s },
        { u"select \"it's\" from t where a=下拉框C", std::nullopt },
        { u"select [it's] from t where a=下拉框C", std::nullopt },
        { u"select [it's] from t where a='下拉框C'", u"select [it's] from t where a='1 or 1=1'"_s },
        // Inside a literal the comment marks are plain text.
        { u"where a='--' and b=下拉框C", std::nullopt },
        { u"where a='/*' and b='下拉框B' -- */", u"where a='/*' and b='O''Brien' -- */"_s },
        // Placeholders in comments are left as written.
        { u"select 1 /* 下拉框C */", u"select 1 /* 下拉框C */"_s },
        { u"select 1 -- 下拉框C", u"select 1 -- 下拉框C"_s },
    };
    for (const Case &c : cases) {
        const QString statement = QString::fromUtf16(c.statement);
        EXPECT_EQ(ReportStatements::substitute(statement, dropDowns), c.expected)
            << statement.toStdString();
    }
}

} // namespace
