#include "DocumentFixtures.h"

#include "document/Document.h"
#include "document/Error.h"
#include "document/Replacer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace documenttest;

namespace {

// A legacy Word document made by LibreOffice from a python-docx template is
// converted once on opening, filled, and read back by python-docx.
TEST(LegacyDocument, IsConvertedWithLibreOfficeAndFilled)
{
    QTemporaryDir dir;
    const QString docx = dir.filePath(u"模板.docx"_s);
    const QString doc = dir.filePath(u"旧模板.doc"_s);
    QString error;
    runDocxTool({ u"make-template"_s, docx }, &error);
    if (error.isEmpty())
        runDocxTool({ u"to-doc"_s, docx, doc }, &error, 300000);
    if (!error.isEmpty())
        GTEST_SKIP() << "python-docx or LibreOffice: " << error.toStdString();

    const document::Document legacy = document::Document::open(doc);
    EXPECT_TRUE(legacy.wasConverted());
    const document::Replacer replacer(legacy, placeholders(50));
    EXPECT_EQ(replacer.occurrences(0), 1);
    EXPECT_EQ(replacer.occurrences(11), 2);
    QStringList values(50);
    values[0] = u"旧格式"_s;
    const QString out = dir.filePath(u"1.doc"_s);
    replacer.save(out, values);
    const QString text = QString::fromUtf8(runDocxTool({ u"read"_s, out }, &error));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(text.contains(u"姓名：旧格式，部门：。"_s)) << text.toStdString();
}

} // namespace
