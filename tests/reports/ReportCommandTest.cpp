#include "testsupport/CliRun.h"
#include "workbook/Workbook.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using testsupport::CliRun;

// tianbiao-cli report on its own fresh program folder.
CliRun report(const QTemporaryDir &home, const QStringList &arguments, const QString &password)
{
    return testsupport::runCli(
        QStringList { u"report"_s } + arguments + QStringList { u"--home"_s, home.path() },
        { { u"TIANBIAO_PASSWORD"_s, password } });
}

TEST(ReportCommand, BuildsASeedReportForASignedInUser)
{
    QTemporaryDir home;
    QTemporaryDir output;
    const QString file = output.filePath(u"人力资源.xlsx"_s);
    const CliRun built = report(home,
        { u"人力资源统计分析可视化大屏"_s, u"--user"_s, u"test"_s, u"--out"_s, file }, u"3917"_s);
    ASSERT_EQ(built.exitCode, 0) << built.err.toStdString();
    EXPECT_EQ(built.out.trimmed(), file);
    workbook::Workbook book = workbook::Workbook::open(file);
    EXPECT_EQ(book.sheet(3).cell(2, 1), workbook::CellValue::number(30));
    EXPECT_EQ(book.sheet(3).numberFormat(2, 2), u"yyyy/m/d;@"_s);

    // Without --out the workbook goes to 报表输出/ of the program folder.
    const CliRun second
        = report(home, { u"量本利分析可视化看板"_s, u"--user"_s, u"test"_s }, u"3917"_s);
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.trimmed().startsWith(
        QDir(home.path()).filePath(u"报表输出/量本利分析可视化看板-"_s)));
}

TEST(ReportCommand, RunsReportCodeAndStatements)
{
    QTemporaryDir home;
    QTemporaryDir output;
    const QString file = output.filePath(u"量本利.xlsx"_s);
    // The first run creates the demo database of the fresh program folder.
    ASSERT_EQ(report(home, { u"量本利分析可视化看板"_s, u"--user"_s, u"test"_s, u"--out"_s, file },
                  u"3917"_s)
                  .exitCode,
        0);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"report-command-test"_s);
        db.setDatabaseName(QDir(home.path()).filePath(u"data/demo1.sqlite3"_s));
        ASSERT_TRUE(db.open());
        QSqlQuery update(db);
        ASSERT_TRUE(
            update.prepare(u"update twomenu set 代码内容1=?, sql1=?, sql1表号行号列号='2,8,1' "
                           "where 报表名称='量本利分析可视化看板'"_s));
        // Stored code writes its apostrophes as ///.
        update.addBindValue(
            u"Set c = CreateObject(\"ADODB.Connection\")\r\nc.Open \"\"\r\n"
            "c.Execute \"insert into reportcode (表数,行数,列数,数据) values (2,5,3,///12.50///)\""_s);
        update.addBindValue(u"select count(*) from table2"_s);
        ASSERT_TRUE(update.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase(u"report-command-test"_s);

    QFile::remove(file);
    const CliRun built = report(
        home, { u"量本利分析可视化看板"_s, u"--user"_s, u"test"_s, u"--out"_s, file }, u"3917"_s);
    ASSERT_EQ(built.exitCode, 0) << built.err.toStdString();
    workbook::Workbook book = workbook::Workbook::open(file);
    EXPECT_EQ(book.sheet(2).cell(5, 3), workbook::CellValue::number(12.5))
        << "written by the report code";
    EXPECT_EQ(book.sheet(2).cell(8, 1), workbook::CellValue::number(12))
        << "written by statement 1";
}

// A report whose code or statement never ends is stopped by --timeout: the
// code is interrupted or the statement cancelled (the report says it was
// cancelled rather than the process being ended from outside), exit code
// 124 with the time-out message, and no workbook written.
TEST(ReportCommand, TimeoutCancelsTheReportAndWritesNothing)
{
    const QString endless = u"with recursive n(i) as (select 1 union all select i + 1 from n "
                            u"where i < 5000000000) select count(*) from n"_s;
    const struct
    {
        const char *name;
        QString code;
        QString statement;
    } cases[] = {
        { "endless report code", u"Do\r\nLoop"_s, {} },
        { "endless statement in the code",
            u"Set c = CreateObject(\"ADODB.Connection\")\r\nc.Open \"\"\r\nc.Execute \""_s + endless
                + u"\""_s,
            {} },
        { "endless report statement", {}, endless },
    };
    QTemporaryDir home;
    QTemporaryDir output;
    const QString file = output.filePath(u"量本利.xlsx"_s);
    ASSERT_EQ(report(home, { u"量本利分析可视化看板"_s, u"--user"_s, u"test"_s, u"--out"_s, file },
                  u"3917"_s)
                  .exitCode,
        0);
    ASSERT_TRUE(QFile::remove(file));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"report-timeout-test"_s);
            db.setDatabaseName(QDir(home.path()).filePath(u"data/demo1.sqlite3"_s));
            ASSERT_TRUE(db.open());
            QSqlQuery update(db);
            ASSERT_TRUE(update.prepare(
                u"update twomenu set 代码内容1=?, sql1=?, "
                u"sql1表号行号列号='2,8,1' where 报表名称='量本利分析可视化看板'"_s));
            update.addBindValue(c.code.isEmpty() ? QVariant() : QVariant(c.code));
            update.addBindValue(c.statement.isEmpty() ? QVariant() : QVariant(c.statement));
            ASSERT_TRUE(update.exec());
            db.close();
        }
        QSqlDatabase::removeDatabase(u"report-timeout-test"_s);
        const CliRun run = report(home,
            { u"量本利分析可视化看板"_s, u"--user"_s, u"test"_s, u"--out"_s, file, u"--timeout"_s,
                u"1"_s },
            u"3917"_s);
        EXPECT_EQ(run.exitCode, 124) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(u"报表已取消，没有生成结果文件。"_s)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(u"操作超过了 1 秒的时限（--timeout），已中止。"_s))
            << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_FALSE(QDir(QDir(home.path()).filePath(u"报表输出"_s)).exists());
    }
}

TEST(ReportCommand, RefusesWithoutAValidSignInOrReport)
{
    QTemporaryDir home;
    QTemporaryDir output;
    const QString file = output.filePath(u"r.xlsx"_s);
    struct Case
    {
        const char *name;
        QStringList arguments;
        QString password;
        int exitCode;
    };
    const Case cases[] = {
        { "wrong password",
            { u"人力资源统计分析可视化大屏"_s, u"--user"_s, u"test"_s, u"--out"_s, file },
            u"1234"_s, 1 },
        { "unknown report", { u"没有这张报表"_s, u"--user"_s, u"test"_s, u"--out"_s, file },
            u"3917"_s, 1 },
        { "password on the command line",
            { u"x"_s, u"--user"_s, u"test"_s, u"--password"_s, u"3917"_s }, u"3917"_s, 2 },
        { "no user", { u"人力资源统计分析可视化大屏"_s }, u"3917"_s, 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(report(home, c.arguments, c.password).exitCode, c.exitCode);
        EXPECT_FALSE(QFile::exists(file));
    }
}

} // namespace
