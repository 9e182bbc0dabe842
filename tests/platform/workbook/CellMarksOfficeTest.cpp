// LibreOffice reads the fills and comments of a marked copy and keeps them
// when it saves the workbook again.

#include "OutsideReader.h"
#include "workbook/Workbook.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace workbook;

namespace {

TEST(Office, LibreOfficeKeepsFillsAndComments)
{
    QTemporaryDir dir;
    const QString script = testsupport::workbookFixture(u"../marks.py"_s);
    const QString source = dir.filePath(u"clerk.xlsx"_s);
    const testsupport::ReaderResult made = testsupport::runReader({ script, u"make"_s, source });
    if (made.status == testsupport::ReaderResult::Missing)
        GTEST_SKIP() << "openpyxl is not installed";
    ASSERT_EQ(made.status, testsupport::ReaderResult::Ok) << made.errors.toStdString();

    const QString marked = dir.filePath(u"marked.xlsx"_s);
    {
        Workbook book = Workbook::open(source);
        book.sheet(1).setFillColor(2, 2, 0xFF0000);
        book.sheet(1).setComment(2, 2, u"金额超出范围"_s, u"填表"_s);
        book.sheet(1).setFillColor(6, 1, 0xFF0000);
        book.sheet(1).setComment(6, 1, u"空单元格"_s, u"填表"_s);
        book.save(marked);
    }
    const QString out = dir.filePath(u"soffice"_s);
    QDir().mkpath(out);
    const testsupport::ReaderResult r
        = testsupport::runReader({ script, u"soffice"_s, marked, out });
    if (r.status == testsupport::ReaderResult::Missing)
        GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_EQ(r.status, testsupport::ReaderResult::Ok) << r.errors.toStdString();
    const QJsonObject sheet = QJsonDocument::fromJson(r.output).object()[u"录入"_s].toObject();
    const QJsonObject b2 = sheet[u"B2"_s].toObject();
    EXPECT_EQ(b2[u"fill"_s].toString(), u"FF0000"_s);
    EXPECT_EQ(b2[u"comment"_s].toString(), u"金额超出范围"_s);
    EXPECT_EQ(b2[u"value"_s].toDouble(), 12.5);
    EXPECT_TRUE(b2[u"bold"_s].toBool());
    EXPECT_EQ(sheet[u"A6"_s].toObject()[u"comment"_s].toString(), u"空单元格"_s);
    EXPECT_EQ(sheet[u"A6"_s].toObject()[u"fill"_s].toString(), u"FF0000"_s);
    // The clerk's own comments are still there.
    EXPECT_EQ(sheet[u"D3"_s].toObject()[u"comment"_s].toString(), u"另一条"_s);
    EXPECT_EQ(sheet[u"C2"_s].toObject()[u"value"_s].toString(), u"  两头有空格 "_s);
}

} // namespace
