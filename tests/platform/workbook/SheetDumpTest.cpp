#include "OutsideReader.h"

#include "workbook/Workbook.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace workbook;

namespace {

struct DumpRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

DumpRun dump(const QStringList &arguments,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TIANBIAO_CLI), QStringList { u"sheet"_s, u"dump"_s } + arguments);
    process.waitForFinished(60000);
    return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError()) };
}

} // namespace

TEST(SheetDump, PrintsAddressTypeAndValueOfEveryCell)
{
    const DumpRun r = dump(
        { testsupport::workbookFixture(u"template_chart_pivot.xltx"_s), u"--sheet"_s, u"2"_s });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(
        u"# 工作表 2 汇总\nA1\ttext\t合计\nB1\tnumber\t7\t=SUM(数据!C2:C1000)\n"_s))
        << r.out.toStdString();

    const DumpRun legacy
        = dump({ testsupport::workbookFixture(u"legacy.xls"_s), u"--sheet"_s, u"1"_s });
    // The date format is the file's own (LibreOffice wrote this one).
    EXPECT_TRUE(legacy.out.contains(u"\nC2\tdatetime\t2023-01-05\t[$-409]yyyy\\\\-mm\\\\-dd\n"_s))
        << legacy.out.toStdString();
}

TEST(SheetDump, ReadsThePasswordFromTheEnvironmentAndReportsErrors)
{
    Workbook book = Workbook::create();
    book.sheet(1).setCell(u"B2"_s, CellValue::text(u"机密\t内容"_s));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"加密.xlsx"_s);
    book.save(path, u"口令"_s);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TB_SHEET_PASSWORD"_s, u"口令"_s);
    const DumpRun ok = dump({ path, u"--password-env"_s, u"TB_SHEET_PASSWORD"_s }, environment);
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out, u"# 工作表 1 Sheet1\nB2\ttext\t机密\\t内容\n"_s);

    const DumpRun missing = dump({ path });
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(u"密码"_s)) << missing.err.toStdString();
    EXPECT_EQ(dump({ path, u"--password-env"_s, u"TB_NOT_SET_ANYWHERE"_s }).exitCode, 2);
    EXPECT_EQ(dump({ path, u"--sheet"_s, u"0"_s }).exitCode, 2);
    EXPECT_EQ(dump({}).exitCode, 2);
}
