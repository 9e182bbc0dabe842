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

CliRun backup(const QTemporaryDir &home, const QStringList &arguments, const QString &password)
{
    return testsupport::runCli(
        QStringList { u"backup"_s } + arguments + QStringList { u"--home"_s, home.path() },
        { { u"TIANBIAO_PASSWORD"_s, password } });
}

// Runs statements on the demo database of a program folder; returns the
// first column of the last one's first row.
QVariant onDemoDatabase(const QTemporaryDir &home, const QStringList &statements)
{
    QVariant result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"backup-command-test"_s);
        db.setDatabaseName(QDir(home.path()).filePath(u"data/demo1.sqlite3"_s));
        EXPECT_TRUE(db.open());
        for (const QString &statement : statements) {
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
            if (query.next())
                result = query.value(0);
        }
    }
    QSqlDatabase::removeDatabase(u"backup-command-test"_s);
    return result;
}

TEST(BackupCommand, BacksUpTheUsersRangeAsASeparateProcess)
{
    QTemporaryDir home;
    QTemporaryDir output;
    const QString file = output.filePath(u"备份.xlsx"_s);
    const CliRun done = backup(home, { u"--user"_s, u"test"_s, u"--out"_s, file }, u"3917"_s);
    ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
    EXPECT_EQ(done.out.trimmed(), file);
    EXPECT_TRUE(done.err.contains(u"已备份 3 个数据表"_s)) << done.err.toStdString();
    {
        workbook::Workbook book = workbook::Workbook::open(file);
        EXPECT_EQ(book.sheet(1).name(), u"人力资源统计分析可视化大屏"_s);
        EXPECT_EQ(book.sheet(1).cell(1, 1), workbook::CellValue::text(u"序号"_s));
        const qint64 rows = onDemoDatabase(home, { u"select count(*) from table1"_s }).toLongLong();
        EXPECT_EQ(book.sheet(1).lastRow(1), rows + 1);
    }

    // A user limited to data table 3, without --out: 报表输出/ of the folder.
    // (His password was written by hand, in plain text; sign-in accepts it.)
    onDemoDatabase(home,
        { u"insert into mm (用户名,密码,excel显示比例,备份数据范围,允许登录机器码) "
          u"values('beifen01','Beifen01',100,'3','全部')"_s });
    const CliRun limited = backup(home, { u"--user"_s, u"beifen01"_s }, u"Beifen01"_s);
    ASSERT_EQ(limited.exitCode, 0) << limited.err.toStdString();
    const QString written = limited.out.trimmed();
    EXPECT_TRUE(written.startsWith(QDir(home.path()).filePath(u"报表输出/数据备份-"_s)))
        << written.toStdString();
    workbook::Workbook book = workbook::Workbook::open(written);
    EXPECT_EQ(book.sheet(1).name(), u"Sheet1"_s);
    EXPECT_EQ(book.sheet(3).name(), u"杜邦财务分析大屏电子看板"_s);

    // No backup range, a wrong password, a password on the command line.
    onDemoDatabase(home, { u"update mm set 备份数据范围='' where 用户名='beifen01'"_s });
    const CliRun refused = backup(home, { u"--user"_s, u"beifen01"_s }, u"Beifen01"_s);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_EQ(backup(home, { u"--user"_s, u"test"_s }, u"wrong"_s).exitCode, 1);
    EXPECT_EQ(
        backup(home, { u"--user"_s, u"test"_s, u"--password"_s, u"3917"_s }, u"3917"_s).exitCode,
        2);
}

// A backup stopped by --timeout (here: the data table directory takes far
// too long to read) ends with exit code 124 and the time-out message, and
// writes no file: neither the --out file nor one in 报表输出/.
TEST(BackupCommand, TimeoutWritesNoFile)
{
    QTemporaryDir home;
    QTemporaryDir output;
    const QString file = output.filePath(u"备份.xlsx"_s);
    ASSERT_EQ(backup(home, { u"--user"_s, u"test"_s, u"--out"_s, file }, u"3917"_s).exitCode, 0);
    ASSERT_TRUE(QFile::remove(file));
    onDemoDatabase(home,
        { u"alter table datatable rename to datatable_kept"_s,
            u"create view datatable as select * from datatable_kept where (with recursive "
            u"n(i) as (select 1 union all select i + 1 from n where i < 5000000000) "
            u"select count(*) from n) > 0"_s });
    for (const QStringList &out : { QStringList { u"--out"_s, file }, QStringList {} }) {
        const CliRun run = backup(
            home, QStringList { u"--user"_s, u"test"_s, u"--timeout"_s, u"1"_s } + out, u"3917"_s);
        EXPECT_EQ(run.exitCode, 124) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(u"操作超过了 1 秒的时限（--timeout），已中止。"_s))
            << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    EXPECT_FALSE(QFile::exists(file));
    const QStringList written
        = QDir(QDir(home.path()).filePath(u"报表输出"_s)).entryList(QDir::Files);
    EXPECT_TRUE(written.isEmpty()) << written.join(u' ').toStdString();
}

} // namespace
