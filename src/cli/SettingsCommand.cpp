#include "cli/SettingsCommand.h"

#include "cli/CommandLine.h"

#include "core/ProgramFolder.h"
#include "core/Prompter.h"
#include "core/SettingsWorkbooks.h"
#include "core/Store.h"

#include <QDir>
#include <QTextStream>

#include <optional>

namespace cli {

using namespace Qt::StringLiterals;

namespace {

void printUsage(QTextStream &out)
{
    out << "用法：\n"
           "  tianbiao-cli settings show [--reveal] [--home 文件夹]\n"
           "      显示设置工作簿中的设置和签名是否有效；密码类设置以*显示，加 --reveal 显示原文\n"
           "  tianbiao-cli settings set 名称=值 [名称=值…] [--home 文件夹]\n"
           "      修改设置并重新签名保存。密码类设置（storedDbPassword backOfficePassword\n"
           "      presetPassword）只写名称，值取自环境变量 TIANBIAO_<名称大写> 或标准输入的一行。\n"
           "      可用的名称：\n"
           "      dynamicTitle（是/不是） prefillCredentials（显示/不显示） presetUserName "
           "presetPassword\n"
           "      demoDatabaseMode（是/不是） storedServer storedDbName storedDbUser "
           "storedDbPassword\n"
           "      backOfficeAccount backOfficePassword backendKind（sqlite/postgresql/mssql）\n"
           "      schemaVersionToken\n";
}

QString mask(const QString &secret, bool reveal)
{
    // A fixed mask, so that not even the length shows.
    return reveal || secret.isEmpty() ? secret : u"******"_s;
}

// Takes "--home DIR" / "--home=DIR" out of `arguments` and returns the folder.
QString takeHome(QStringList &arguments)
{
    const QString home = core::ProgramFolder::choose(arguments);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == u"--home" && i + 1 < arguments.size()) {
            arguments.remove(i, 2);
            break;
        }
        if (arguments.at(i).startsWith(u"--home=")) {
            arguments.remove(i);
            break;
        }
    }
    return home;
}

int runShow(const QString &home, const QStringList &arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    bool reveal = false;
    for (const QString &arg : arguments) {
        if (arg == u"--reveal") {
            reveal = true;
        } else {
            err << "未知参数：" << arg << '\n';
            return 2;
        }
    }

    core::Store store;
    ConsolePrompter prompter;
    core::SettingsWorkbooks workbooks(store, prompter, home);
    if (!workbooks.ReadSwitchSheet())
        return 1;
    core::SignInFields fields;
    const auto result = workbooks.ReadSettings(fields);
    const core::Settings &s = store.settings;
    out << "程序文件夹：" << home << '\n'
        << "excel版本：" << s.excelVersionSwitch << '\n'
        << "设置工作簿：" << workbooks.location().settingsWorkbookPath(s.excelVersionSwitch)
        << '\n';
    if (result == core::SettingsWorkbooks::ReadResult::Failed)
        return 1;
    out << "签名：" << (result == core::SettingsWorkbooks::ReadResult::Read ? "有效" : "无效")
        << '\n';
    if (result != core::SettingsWorkbooks::ReadResult::Read)
        return 1;

    const core::ConnectionParameters &c = store.connection;
    const QList<std::pair<const char *, QString>> rows = {
        { "schemaVersionToken", s.schemaVersionToken },
        { "dynamicTitle", s.dynamicTitle },
        { "prefillCredentials", s.prefillCredentials },
        { "presetUserName", s.presetUserName },
        { "presetPassword", mask(s.presetPassword, reveal) },
        { "demoDatabaseMode", s.demoDatabaseMode },
        { "storedServer", s.storedServer },
        { "storedDbName", s.storedDbName },
        { "storedDbUser", s.storedDbUser },
        { "storedDbPassword", mask(s.storedDbPassword, reveal) },
        { "backOfficeAccount", s.backOfficeAccount },
        { "backOfficePassword", mask(s.backOfficePassword, reveal) },
        { "backendKind", s.backendKind },
        { "serverList", fields.serverList.join(u"，") },
        { "dbServer", c.dbServer },
        { "dbName", c.dbName },
        { "dbUser", c.dbUser },
        { "dbPassword", mask(c.dbPassword, reveal) },
    };
    for (const auto &[name, value] : rows)
        out << QString::fromUtf8(name).leftJustified(20) << value << '\n';
    return 0;
}

// Checks one KEY=VALUE and applies it to `update`; returns the refusal text.
QString applySetting(core::SettingsUpdate &update, const QString &key, const QString &rawValue)
{
    using core::PieceValue;
    const QString value = rawValue.trimmed();
    const auto oneOf = [&value](std::initializer_list<const char16_t *> allowed) {
        for (const char16_t *a : allowed) {
            if (value == QStringView(a))
                return true;
        }
        return false;
    };
    const auto atLeast = [&key, &value](int n) -> QString {
        if (value.size() < n)
            return u"%1 至少要有%2个字符"_s.arg(key).arg(n);
        return {};
    };

    if (key == u"dynamicTitle" || key == u"demoDatabaseMode") {
        if (!oneOf({ u"是", u"不是" }))
            return u"%1 只能是“是”或“不是”"_s.arg(key);
        (key == u"dynamicTitle" ? update.dynamicTitle : update.demoDatabaseMode) = value;
    } else if (key == u"prefillCredentials") {
        if (!oneOf({ u"显示", u"不显示" }))
            return u"prefillCredentials 只能是“显示”或“不显示”"_s;
        update.prefillCredentials = value;
    } else if (key == u"presetUserName") {
        update.presetUserName = value;
    } else if (key == u"presetPassword") {
        update.presetPassword = value;
    } else if (key == u"schemaVersionToken") {
        update.schemaVersionToken = value;
    } else if (key == u"backendKind") {
        if (!oneOf({ u"sqlite", u"postgresql", u"mssql" }))
            return u"backendKind 只能是 sqlite、postgresql 或 mssql"_s;
        update.pieces[PieceValue::Backend] = value;
    } else if (key == u"storedServer" || key == u"storedDbName" || key == u"storedDbPassword"
        || key == u"backOfficeAccount") {
        if (const QString refusal = atLeast(3); !refusal.isEmpty())
            return refusal;
        const PieceValue piece = key == u"storedServer" ? PieceValue::Server
            : key == u"storedDbName"                    ? PieceValue::DbName
            : key == u"storedDbPassword"                ? PieceValue::DbPassword
                                                        : PieceValue::Account;
        update.pieces[piece] = value;
    } else if (key == u"storedDbUser") {
        if (const QString refusal = atLeast(1); !refusal.isEmpty())
            return refusal;
        update.pieces[PieceValue::DbUser] = value;
    } else if (key == u"backOfficePassword") {
        if (const QString refusal = atLeast(4); !refusal.isEmpty())
            return refusal;
        update.pieces[PieceValue::BoPassword] = value;
    } else {
        return u"未知的设置名称：%1"_s.arg(key);
    }
    return {};
}

int runSet(const QString &home, const QStringList &arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.isEmpty()) {
        printUsage(err);
        return 2;
    }
    core::SettingsUpdate update;
    // Passwords never come from the command line, where every local user sees
    // them in the process list: a bare key reads its value from the variable
    // TIANBIAO_<KEY> or else from a line of standard input.
    const QStringList secrets { u"storedDbPassword"_s, u"backOfficePassword"_s,
        u"presetPassword"_s };
    for (const QString &arg : arguments) {
        const qsizetype eq = arg.indexOf(u'=');
        const QString key = eq < 0 ? arg : arg.left(eq);
        if (secrets.contains(key)) {
            const QString variable = u"TIANBIAO_"_s + key.toUpper();
            if (eq >= 0) {
                err << u"密码不能写在命令行上：%1。请只写 %1，并用环境变量 %2 或标准输入提供它。"_s
                           .arg(key, variable)
                    << '\n';
                return 2;
            }
            const QString refusal = applySetting(update, key, readPassword(variable));
            if (!refusal.isEmpty()) {
                err << refusal << '\n';
                return 2;
            }
            continue;
        }
        if (eq <= 0) {
            err << "参数须写成 名称=值：" << arg << '\n';
            return 2;
        }
        const QString refusal = applySetting(update, arg.left(eq), arg.mid(eq + 1));
        if (!refusal.isEmpty()) {
            err << refusal << '\n';
            return 2;
        }
    }

    core::Store store;
    ConsolePrompter prompter;
    core::SettingsWorkbooks workbooks(store, prompter, home);
    if (!workbooks.ReadSwitchSheet())
        return 1;
    const core::Outcome outcome = workbooks.SaveSettings(update);
    if (!outcome) {
        err << "设置没有保存：" << outcome.message << '\n';
        return 1;
    }
    out << "设置已保存："
        << workbooks.location().settingsWorkbookPath(store.settings.excelVersionSwitch) << '\n';
    return 0;
}

} // namespace

int runSettings(const QStringList &arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList rest = arguments;
    if (rest.isEmpty() || rest.first() == u"--help" || rest.first() == u"-h") {
        printUsage(rest.isEmpty() ? err : out);
        return rest.isEmpty() ? 2 : 0;
    }
    const QString home = takeHome(rest);
    const QString action = rest.takeFirst();
    if (action != u"show" && action != u"set") {
        err << "未知的操作：" << action << '\n';
        printUsage(err);
        return 2;
    }
    const QString problem = core::ProgramFolder::prepare(home);
    if (!problem.isEmpty()) {
        err << problem << '\n';
        return 1;
    }
    return action == u"show" ? runShow(QDir(home).absolutePath(), rest)
                             : runSet(QDir(home).absolutePath(), rest);
}

} // namespace cli
