#include "testsupport/CliRun.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using testsupport::CliRun;

// A workbook written by openpyxl with the employees' captions and `rows`
// (JSON arrays of the cells after the date, which is always 2024-01-05).
QString writeWorkbook(const QTemporaryDir &dir, const QString &name, const QStringList &rows)
{
    QString json = u"[[\"入职日期\",\"姓名\",\"部门\",\"性别\",\"年龄\",\"学历\",\"工资\"]"_s;
    for (const QString &row : rows)
        json += u",[{\"date\":\"2024-01-05\"},"_s + row + u"]"_s;
    QFile spec(dir.filePath(name + u".json"_s));
    EXPECT_TRUE(spec.open(QIODevice::WriteOnly));
    spec.write((u"[{\"title\":\"人力资源\",\"rows\":"_s + json + u"]}]"_s).toUtf8());
    spec.close();
    const QString path = dir.filePath(name);
    QProcess writer;
    writer.setProcessChannelMode(QProcess::MergedChannels);
    writer.start(u"/usr/bin/python3"_s,
        { QStringLiteral(DATA_TEST_DIR "/write-upload-workbook.py"), spec.fileName(), path });
    EXPECT_TRUE(writer.waitForFinished(60000));
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAll().toStdString();
    return path;
}

QStringList names(const QTemporaryDir &home)
{
    QStringList result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"upload-command-test"_s);
        db.setDatabaseName(QDir(home.path()).filePath(u"data/demo1.sqlite3"_s));
        EXPECT_TRUE(db.open());
        QSqlQuery query(u"select 姓名 from table1 order by 序号"_s, db);
        while (query.next())
            result << query.value(0).toString();
    }
    QSqlDatabase::removeDatabase(u"upload-command-test"_s);
    return result;
}

CliRun upload(const QTemporaryDir &home, const QStringList &arguments)
{
    return testsupport::runCli(QStringList { u"upload"_s } + arguments
            + QStringList { u"--user"_s, u"test"_s, u"--home"_s, home.path() },
        { { u"TIANBIAO_PASSWORD"_s, u"3917"_s } });
}

TEST(UploadCommand, UploadsChecksAndRefusesWithoutWriting)
{
    QTemporaryDir home;
    QTemporaryDir files;
    const QString good = writeWorkbook(files, u"good.xlsx"_s,
        { u"\"周一\",\"销售部\",\"女\",\"30\",\"本科\",\"5000\""_s,
            u"\"吴二\",\"生产部\",\"男\",\"41\",\"大专\",\"6000\""_s });
    CliRun run = upload(home, { u"人力资源统计分析可视化大屏"_s, good, u"--mode"_s, u"替换"_s });
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(names(home), (QStringList { u"周一"_s, u"吴二"_s }));

    // Two bad cells: the date column takes no text that is not a date.
    const QString bad = writeWorkbook(
        files, u"bad.xlsx"_s, { u"\"郑三\",\"销售部\",\"女\",\"30\",\"本科\",\"5000\""_s });
    {
        QProcess edit;
        edit.start(u"/usr/bin/python3"_s,
            { u"-c"_s,
                u"import openpyxl,sys; b=openpyxl.load_workbook(sys.argv[1]); ws=b.active; "
                u"ws['A2']='下周'; ws['A3']='也不是日期'; ws['B3']='钱四'; b.save(sys.argv[1])"_s,
                bad });
        ASSERT_TRUE(edit.waitForFinished(60000));
    }
    run = upload(home, { u"table1"_s, bad, u"--check"_s });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains(u"第2行第1列数据(下周)"_s)) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(u"第3行第1列数据(也不是日期)"_s)) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(u"标注副本"_s)) << "a copy saved without --marked-copy";
    // The marked copy: the clerk's file with both bad cells filled and explained.
    run = upload(home, { u"table1"_s, bad, u"--check"_s, u"--marked-copy"_s });
    EXPECT_EQ(run.exitCode, 1);
    const qsizetype at = run.out.indexOf(u"标注副本："_s);
    ASSERT_GE(at, 0) << run.out.toStdString();
    const QString copy = run.out.mid(at + 5).section(u'\n', 0, 0);
    EXPECT_TRUE(copy.startsWith(QDir(home.path()).filePath(u"报表输出/bad-错误标注-"_s)))
        << copy.toStdString();
    QProcess reader;
    reader.start(
        u"/usr/bin/python3"_s, { QStringLiteral(DATA_TEST_DIR "/read-marked-copy.py"), copy });
    ASSERT_TRUE(reader.waitForFinished(60000));
    const QJsonObject marks
        = QJsonDocument::fromJson(reader.readAllStandardOutput()).object()[u"marks"_s].toObject();
    EXPECT_EQ(marks.keys(), (QStringList { u"A2"_s, u"A3"_s }));
    EXPECT_TRUE(marks[u"A3"_s].toObject()[u"comment"_s].toString().contains(u"(也不是日期)"_s));
    EXPECT_EQ(marks[u"A3"_s].toObject()[u"fill"_s].toString(), u"FF0000"_s);
    run = upload(home, { u"table1"_s, bad, u"--mode"_s, u"增加"_s });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(u"和此列设置的日期格式不一致"_s)) << run.err.toStdString();
    EXPECT_EQ(names(home), (QStringList { u"周一"_s, u"吴二"_s }));

    run = upload(home, { u"table1"_s, good, u"--check"_s });
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(upload(home, { u"no-such-table"_s, good }).exitCode, 1);
    EXPECT_EQ(upload(home, { u"table1"_s, good, u"--mode"_s, u"覆盖"_s }).exitCode, 2);
}

// Set the upload-time cleanup code of table1 on the demo database.
void setUploadCode(const QTemporaryDir &home, const QString &code)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"upload-command-code"_s);
        db.setDatabaseName(QDir(home.path()).filePath(u"data/demo1.sqlite3"_s));
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.prepare(
            u"update datatable set 上传时整理数据代码 = ? where 数据表文件名 = 'table1'"_s));
        query.addBindValue(code);
        EXPECT_TRUE(query.exec());
        EXPECT_EQ(query.numRowsAffected(), 1);
    }
    QSqlDatabase::removeDatabase(u"upload-command-code"_s);
}

// An upload whose cleanup code never ends, or runs a statement that never
// ends, is stopped by --timeout: exit code 124, the time-out message, and
// the transaction rolled back (the rows of the replaced upload are still
// there, none of the new ones).
TEST(UploadCommand, TimeoutRollsBackTheUpload)
{
    struct Case
    {
        const char *name;
        QString code;
    };
    const Case cases[] = {
        { "loop in the cleanup code", u"Do\r\nLoop"_s },
        { "endless statement in the cleanup code",
            u"Set c = CreateObject(\"ADODB.Connection\")\r\nc.Open \"\"\r\n"
            u"c.Execute \"with recursive n(i) as (select 1 union all select i + 1 from n "
            u"where i < 5000000000) select count(*) from n\""_s },
    };
    QTemporaryDir home;
    QTemporaryDir files;
    const QString first = writeWorkbook(
        files, u"first.xlsx"_s, { u"\"周一\",\"销售部\",\"女\",\"30\",\"本科\",\"5000\""_s });
    const QString second = writeWorkbook(
        files, u"second.xlsx"_s, { u"\"吴二\",\"生产部\",\"男\",\"41\",\"大专\",\"6000\""_s });
    const CliRun done = upload(home, { u"table1"_s, first, u"--mode"_s, u"替换"_s });
    ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setUploadCode(home, c.code);
        const CliRun run
            = upload(home, { u"table1"_s, second, u"--mode"_s, u"替换"_s, u"--timeout"_s, u"1"_s });
        EXPECT_EQ(run.exitCode, 124) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(u"操作超过了 1 秒的时限（--timeout），已中止。"_s))
            << run.err.toStdString();
        EXPECT_EQ(names(home), (QStringList { u"周一"_s }));
    }
    EXPECT_EQ(upload(home, { u"table1"_s, second, u"--timeout"_s, u"soon"_s }).exitCode, 2);
}

} // namespace
