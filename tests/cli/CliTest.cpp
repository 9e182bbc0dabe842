#include "testsupport/CliRun.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using testsupport::CliRun;

CliRun cli(const QStringList &arguments, const QMap<QString, QString> &environment = {},
    const QByteArray &input = {})
{
    return testsupport::runCli(arguments, environment, input);
}

QString writeScript(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath(u"script.vbs"_s);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

TEST(Cli, ScriptRunPrintsMessagesAndReportsErrors)
{
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        QByteArray script;
        QStringList extra;
        int exitCode;
        QString out;
        QString err;
    } cases[] = {
        { "messages", "Dim x\nx = 6 * 7\nMsgBox \"x=\" & x\nWScript.Echo UCase(\"ok\")\n", {}, 0,
            u"x=42\nOK\n"_s, {} },
        { "run-time error", "Dim a\na = 1\na = a / 0\n", {}, 1, {}, u"line 3"_s },
        { "compile error", "If Then\n", {}, 1, {}, u"line 1"_s },
        { "quit code", "WScript.Quit 3\n", {}, 3, {}, {} },
        { "US region", "MsgBox DateSerial(2024, 1, 5)\n", { u"--region"_s, u"en-US"_s }, 0,
            u"1/5/2024\n"_s, {} },
        { "Chinese region", "MsgBox DateSerial(2024, 1, 5)\n", { u"--region"_s, u"zh-CN"_s }, 0,
            u"2024/1/5\n"_s, {} },
        // A runaway loop is interrupted when the time runs out.
        { "time-out", "WScript.Echo \"start\"\nDo\nLoop\n", { u"--timeout"_s, u"1"_s }, 124,
            u"start\n"_s, u"操作超过了 1 秒的时限（--timeout），已中止。"_s },
        // A statement that runs too long is cancelled when the time runs out.
        { "time-out in a statement",
            "WScript.Echo \"start\"\nSet c = CreateObject(\"ADODB.Connection\")\nc.Open \"\"\n"
            "c.Execute \"with recursive n(i) as (select 1 union all select i + 1 from n where i < "
            "5000000000) select count(*) from n\"\n",
            { u"--db"_s, dir.filePath(u"slow.sqlite3"_s), u"--timeout"_s, u"1"_s }, 124,
            u"start\n"_s, u"操作超过了 1 秒的时限（--timeout），已中止。"_s },
        { "time-out not a number", "WScript.Echo 1\n", { u"--timeout"_s, u"soon"_s }, 2, {},
            u"--timeout"_s },
    };
    for (const auto &c : cases) {
        QStringList arguments { u"script"_s, u"run"_s, writeScript(dir, c.script) };
        arguments.append(c.extra);
        const CliRun run = cli(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << " " << run.err.toStdString();
        if (!c.out.isNull()) {
            EXPECT_EQ(run.out, c.out) << c.name;
        }
        if (!c.err.isNull()) {
            EXPECT_TRUE(run.err.contains(c.err)) << c.name << " " << run.err.toStdString();
        }
    }
}

TEST(Cli, SettingsShowAndSetOnANewProgramFolder)
{
    QTemporaryDir home;
    const QString folder = home.filePath(u"home"_s);
    CliRun shown = cli({ u"settings"_s, u"show"_s, u"--home"_s, folder });
    ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    EXPECT_TRUE(shown.out.contains(u"签名：有效"_s)) << shown.out.toStdString();
    EXPECT_FALSE(shown.out.contains(u"3917"_s)); // secrets are masked

    const CliRun set = cli({ u"settings"_s, u"set"_s, u"backOfficeAccount=admin01"_s,
                               u"backOfficePassword"_s, u"presetPassword"_s, u"--home"_s, folder },
        { { u"TIANBIAO_BACKOFFICEPASSWORD"_s, u"Admin2026"_s } }, "Preset77\n");
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    shown = cli({ u"settings"_s, u"show"_s, u"--reveal"_s, u"--home"_s, folder });
    EXPECT_TRUE(shown.out.contains(u"签名：有效"_s));
    EXPECT_TRUE(shown.out.contains(u"admin01"_s));
    EXPECT_TRUE(shown.out.contains(u"Admin2026"_s));
    EXPECT_TRUE(shown.out.contains(u"Preset77"_s)) << "read from standard input";

    const CliRun bad = cli({ u"settings"_s, u"set"_s, u"noSuchSetting=1"_s, u"--home"_s, folder });
    EXPECT_NE(bad.exitCode, 0);
}

TEST(Cli, PasswordsAreNeverTakenFromTheCommandLine)
{
    QTemporaryDir home;
    for (const QStringList &arguments : { QStringList { u"init-db"_s, u"--database"_s,
                                              u"office01"_s, u"--password"_s, u"secret"_s },
             QStringList { u"report"_s, u"人力资源统计分析可视化大屏"_s, u"--user"_s, u"test"_s,
                 u"--password=3917"_s },
             QStringList { u"settings"_s, u"set"_s, u"storedDbPassword=secret1"_s },
             QStringList { u"settings"_s, u"set"_s, u"backOfficePassword=secret1"_s },
             QStringList { u"settings"_s, u"set"_s, u"presetPassword=secret1"_s },
             QStringList { u"script"_s, u"run"_s, u"none.vbs"_s, u"--db"_s,
                 u"Driver=FreeTDS;Server=h;PWD=secret1"_s },
             QStringList { u"script"_s, u"run"_s, u"none.vbs"_s, u"--db"_s,
                 u"DSN=x; Password = secret1;"_s } }) {
        QStringList withHome = arguments;
        if (arguments.first() != u"script"_s)
            withHome << u"--home"_s << home.path();
        const CliRun run = cli(withHome);
        EXPECT_EQ(run.exitCode, 2) << arguments.first().toStdString();
        EXPECT_TRUE(run.err.contains(u"密码不能写在命令行上"_s)) << run.err.toStdString();
    }
}

TEST(Cli, InitDbCreatesThenFindsNothingMissing)
{
    QTemporaryDir home;
    const QStringList arguments { u"init-db"_s, u"--backend"_s, u"sqlite"_s, u"--database"_s,
        u"office01"_s, u"--home"_s, home.filePath(u"home"_s) };
    CliRun run = cli(arguments, {}, "\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(u"58"_s)) << run.out.toStdString();
    EXPECT_TRUE(QFile::exists(home.filePath(u"home/data/office01.sqlite3"_s)));
    run = cli(arguments, {}, "\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.out.contains(u"58"_s));
}

} // namespace
