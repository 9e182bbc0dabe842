// Cell fills and comments: what openpyxl reads back from a marked copy.

#include "OutsideReader.h"
#include "workbook/Workbook.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace workbook;

namespace {

constexpr uint32_t kRed = 0xFF0000;

QString marksScript()
{
    return testsupport::workbookFixture(u"../marks.py"_s);
}

// sheet → cell → what marks.py read.
QJsonObject readMarks(const QString &file, const QStringList &command = { u"read"_s })
{
    QStringList arguments { marksScript() };
    arguments << command.first() << file << command.mid(1);
    const testsupport::ReaderResult r = testsupport::runReader(arguments);
    if (r.status == testsupport::ReaderResult::Missing)
        return {};
    EXPECT_EQ(r.status, testsupport::ReaderResult::Ok) << r.errors.toStdString();
    return QJsonDocument::fromJson(r.output).object();
}

QString makeClerkWorkbook(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(u"clerk.xlsx"_s);
    const testsupport::ReaderResult r = testsupport::runReader({ marksScript(), u"make"_s, path });
    EXPECT_EQ(r.status, testsupport::ReaderResult::Ok) << r.errors.toStdString();
    return path;
}

QString makeNewWorkbook(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(u"new.xlsx"_s);
    Workbook book = Workbook::create();
    Worksheet sheet = book.sheet(1);
    sheet.rename(u"录入"_s);
    sheet.setCell(1, 1, CellValue::text(u"名称"_s));
    sheet.setCell(2, 2, CellValue::number(12.5));
    sheet.setNumberFormat({ { 2, 2 }, { 2, 2 } }, u"0.00"_s);
    sheet.setCell(2, 3, CellValue::text(u"  两头有空格 "_s));
    book.addSheet(u"其他"_s).setCell(1, 1, CellValue::number(1));
    book.save(path);
    return path;
}

struct Source
{
    const char *name;
    QString (*make)(const QTemporaryDir &);
    bool styled; // B2 is bold with a border; A1 and D3 carry comments by 王
};

class CellMarks : public ::testing::TestWithParam<Source>
{ };

TEST_P(CellMarks, FillsAndCommentsReadBackWithEverythingElseKept)
{
    QTemporaryDir dir;
    const QString source = GetParam().make(dir);
    const QByteArray sourceBytes = testsupport::readFile(source);
    const QJsonObject before = readMarks(source);
    if (before.isEmpty())
        GTEST_SKIP() << "openpyxl is not installed";

    const QString marked = dir.filePath(u"marked.xlsx"_s);
    {
        Workbook book = Workbook::open(source);
        Worksheet sheet = book.sheet(1);
        // A styled number, an empty cell, a cell that may already carry a comment.
        for (const auto &[row, column] : { std::pair { 2, 2 }, { 5, 3 }, { 1, 1 } }) {
            sheet.setFillColor(row, column, kRed);
            sheet.setComment(row, column, u"第%1行有误 <&>"_s.arg(row), u"填表"_s);
        }
        book.sheet(2).setComment(1, 1, u"另一个工作表"_s, u"填表"_s);
        book.save(marked);
    }
    EXPECT_EQ(testsupport::readFile(source), sourceBytes) << "the source was written";

    const QJsonObject after = readMarks(marked);
    const QJsonObject sheet = after[u"录入"_s].toObject();
    for (const auto &[cell, row] : { std::pair { u"B2"_s, 2 }, { u"C5"_s, 5 }, { u"A1"_s, 1 } }) {
        const QJsonObject c = sheet[cell].toObject();
        EXPECT_EQ(c[u"fill"_s].toString(), u"FF0000"_s) << cell.toStdString();
        EXPECT_EQ(c[u"comment"_s].toString(), u"第%1行有误 <&>"_s.arg(row)) << cell.toStdString();
        EXPECT_EQ(c[u"author"_s].toString(), u"填表"_s) << cell.toStdString();
    }
    const QJsonObject b2 = sheet[u"B2"_s].toObject();
    EXPECT_EQ(b2[u"value"_s].toDouble(), 12.5);
    EXPECT_EQ(b2[u"format"_s].toString(), u"0.00"_s);
    EXPECT_EQ(sheet[u"C2"_s].toObject()[u"value"_s].toString(), u"  两头有空格 "_s);
    EXPECT_TRUE(sheet[u"C2"_s].toObject()[u"fill"_s].isNull()) << "an unmarked cell was filled";
    EXPECT_EQ(after[u"其他"_s].toObject()[u"A1"_s].toObject()[u"comment"_s].toString(),
        u"另一个工作表"_s);
    if (GetParam().styled) {
        EXPECT_TRUE(b2[u"bold"_s].toBool());
        EXPECT_TRUE(b2[u"border"_s].toBool());
        EXPECT_EQ(sheet[u"D2"_s].toObject()[u"value"_s].toString(), u"2024-03-05T00:00:00"_s);
        const QJsonObject d3 = sheet[u"D3"_s].toObject();
        EXPECT_EQ(d3[u"comment"_s].toString(), u"另一条"_s) << "an existing comment was lost";
        EXPECT_EQ(d3[u"author"_s].toString(), u"王"_s);
    }

    // Marking the marked copy again adds to its comments and fills.
    const QString again = dir.filePath(u"again.xlsx"_s);
    {
        Workbook book = Workbook::open(marked);
        book.sheet(1).setFillColor(3, 4, 0x00B050);
        book.sheet(1).setComment(3, 4, u"第二轮"_s, u"审核"_s);
        book.save(again);
    }
    const QJsonObject second = readMarks(again)[u"录入"_s].toObject();
    EXPECT_EQ(second[u"D3"_s].toObject()[u"fill"_s].toString(), u"00B050"_s);
    EXPECT_EQ(second[u"D3"_s].toObject()[u"comment"_s].toString(), u"第二轮"_s);
    EXPECT_EQ(second[u"D3"_s].toObject()[u"author"_s].toString(), u"审核"_s);
    EXPECT_EQ(second[u"B2"_s].toObject()[u"comment"_s].toString(), u"第2行有误 <&>"_s);
    EXPECT_EQ(second[u"B2"_s].toObject()[u"fill"_s].toString(), u"FF0000"_s);
}

INSTANTIATE_TEST_SUITE_P(Sources, CellMarks,
    ::testing::Values(Source { "openpyxl_sheet_with_comments", makeClerkWorkbook, true },
        Source { "new_workbook", makeNewWorkbook, false }),
    [](const ::testing::TestParamInfo<Source> &source) { return std::string(source.param.name); });

} // namespace
