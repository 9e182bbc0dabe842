#include "cli/ScriptCommand.h"

#include <QFile>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringDecoder>
#include <QTextStream>

#include "cli/Deadline.h"
#include "platform/script/ConsoleHost.h"
#include "platform/script/DatabaseProvider.h"
#include "platform/script/Engine.h"
#include "platform/sql/Cancellation.h"
#include "platform/sql/OdbcConnectionString.h"

namespace cli {

using namespace Qt::StringLiterals;

namespace {

constexpr auto kConnection = "tianbiao_cli_script";

QString decode(const QByteArray &bytes)
{
    // UTF-8 unless the file starts with a UTF-16 byte-order mark.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16);
        return decoder(bytes);
    }
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// --db takes an SQLite file, or an ODBC connection string ("Driver=…;…" / "DSN=…").
bool openDatabase(const QString &spec, QString &error)
{
    const bool odbc = spec.contains(u'=') && spec.contains(u';');
    QSqlDatabase db = QSqlDatabase::addDatabase(
        odbc ? u"QODBC"_s : u"QSQLITE"_s, QString::fromLatin1(kConnection));
    db.setDatabaseName(odbc ? script::DatabaseProvider::toOdbc(spec) : spec);
    if (!db.open()) {
        error = db.lastError().text();
        return false;
    }
    return true;
}

} // namespace

int runScript(const QStringList &arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString usage
        = u"用法：tianbiao-cli script run 脚本文件 [--db 数据库] [--region zh-CN|en-US] [--timeout "
          u"秒数]\n"
          u"  在模块级运行整个 VBScript 文件；MsgBox 与 WScript.Echo 的内容写到标准输出。\n"
          u"  --db  SQLite 数据库文件，或 ODBC 连接字符串；ADODB.Connection "
          u"以空连接字符串打开时使用它。\n"
          u"        连接字符串中不写密码：密码取自环境变量 TIANBIAO_DB_PASSWORD。\n"
          u"  --region  日期与货币文字的区域习惯：zh-CN（2024/1/5）或 en-US（1/5/2024）；\n"
          u"            默认随系统区域设置（中文区域用 zh-CN，其它用 en-US），与 VBScript "
          u"随系统区域一样。\n"
          u"  --timeout  运行的时限（秒），默认 600，0 表示不限；超时则中止，退出码 124。\n"_s;
    if (arguments.size() == 1
        && (arguments.first() == u"--help"_s || arguments.first() == u"-h"_s)) {
        out << usage;
        return 0;
    }
    // Like VBScript, date and currency texts follow the system's regional
    // setting unless --region says otherwise.
    script::Engine::setRegion(QLocale::system().language() == QLocale::Chinese
            ? script::Engine::Region::Chinese
            : script::Engine::Region::UnitedStates);
    QString file;
    QString database;
    QString timeout;
    bool sawRun = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (!sawRun && a == u"run"_s) {
            sawRun = true;
        } else if (a == u"--db"_s && i + 1 < arguments.size()) {
            database = arguments.at(++i);
        } else if (a == u"--timeout"_s && i + 1 < arguments.size()) {
            timeout = arguments.at(++i);
        } else if (a == u"--region"_s && i + 1 < arguments.size()
            && (arguments.at(i + 1) == u"zh-CN"_s || arguments.at(i + 1) == u"en-US"_s)) {
            script::Engine::setRegion(arguments.at(++i) == u"en-US"_s
                    ? script::Engine::Region::UnitedStates
                    : script::Engine::Region::Chinese);
        } else if (file.isEmpty() && sawRun && !a.startsWith(u"--"_s)) {
            file = a;
        } else {
            err << usage;
            return 2;
        }
    }
    const std::optional<int> seconds = Deadline::parseSeconds(timeout);
    if (!sawRun || file.isEmpty() || !seconds) {
        err << usage;
        return 2;
    }
    // A password in --db would show in the process list: it comes from
    // TIANBIAO_DB_PASSWORD instead and is added to the connection string here.
    if (database.contains(u'=') && database.contains(u';')) {
        for (const QString &part : database.split(u';')) {
            const QString key = part.section(u'=', 0, 0).trimmed().toLower();
            if ((key == u"pwd"_s || key == u"password"_s)
                && !part.section(u'=', 1).trimmed().isEmpty()) {
                err << u"密码不能写在命令行上：请从 --db 中去掉 %1=…，并用环境变量 "
                       u"TIANBIAO_DB_PASSWORD 提供它。\n"_s.arg(part.section(u'=', 0, 0).trimmed());
                return 2;
            }
        }
        if (qEnvironmentVariableIsSet("TIANBIAO_DB_PASSWORD"))
            database += u";PWD="_s + sql::odbcValue(qEnvironmentVariable("TIANBIAO_DB_PASSWORD"));
    }
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        err << u"无法读取脚本文件：%1\n"_s.arg(file);
        return 2;
    }
    const QString code = decode(source.readAll());

    int status = 0;
    {
        QString dbError;
        if (!database.isEmpty() && !openDatabase(database, dbError)) {
            err << u"无法打开数据库：%1\n"_s.arg(dbError);
            QSqlDatabase::removeDatabase(QString::fromLatin1(kConnection));
            return 2;
        }
        // A statement of the script that runs too long is cancelled with it.
        const auto cancellation = std::make_shared<sql::Cancellation>();
        if (!database.isEmpty())
            cancellation->attach(QSqlDatabase::database(QString::fromLatin1(kConnection), false));
        script::Engine engine;
        engine.setDatabaseProvider(std::make_shared<script::DatabaseProvider>(
            database.isEmpty() ? u"tianbiao_cli_script_none"_s : QString::fromLatin1(kConnection)));
        script::setUpConsoleHost(engine, [&out](const QString &line) {
            out << line << '\n';
            out.flush();
        });
        // A runaway script is interrupted when the time runs out (error 18).
        Deadline deadline(*seconds, [&engine] { engine.interrupt(); });
        deadline.watch(cancellation);
        try {
            engine.addCode(code);
        } catch (const script::Error &e) {
            out.flush();
            if (deadline.expired()) {
                err << Deadline::expiredText(*seconds) << '\n';
                status = Deadline::kExitCode;
            } else {
                err << e.message() << '\n';
                status = 1;
            }
        } catch (const script::QuitRequest &quit) {
            status = quit.exitCode;
        }
    }
    if (!database.isEmpty()) {
        QSqlDatabase::database(QString::fromLatin1(kConnection), false).close();
        QSqlDatabase::removeDatabase(QString::fromLatin1(kConnection));
    }
    return status;
}

} // namespace cli
