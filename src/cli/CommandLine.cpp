#include "cli/CommandLine.h"

#include "cli/Deadline.h"

#include <QTextStream>

namespace cli {

using namespace Qt::StringLiterals;

namespace {

void print(const QString &title, const QString &text)
{
    QTextStream err(stderr);
    if (!title.isEmpty())
        err << title << "：";
    err << text << '\n';
}

} // namespace

void ConsolePrompter::information(const QString &title, const QString &text)
{
    print(title, text);
}
void ConsolePrompter::error(const QString &title, const QString &text)
{
    print(title, text);
}
void ConsolePrompter::plain(const QString &text)
{
    print({}, text);
}

bool ConsolePrompter::askYesNo(const QString &title, const QString &text, Icon)
{
    print(title, text);
    return false;
}

std::optional<ParsedOptions> parseOptions(const QStringList &arguments, const QStringList &known,
    const QString &usage, const QString &passwordVariable)
{
    QTextStream err(stderr);
    ParsedOptions parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments.at(i);
        if (!name.startsWith(u"--"_s)) {
            parsed.positional << name;
            continue;
        }
        QString value;
        const qsizetype eq = name.indexOf(u'=');
        if (eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        } else if (name == u"--password") {
            // Refused below, whether or not a value follows.
        } else if (i + 1 < arguments.size()) {
            value = arguments.at(++i);
        } else {
            err << "缺少 " << name << " 的值\n\n" << usage;
            return std::nullopt;
        }
        if (name == u"--password") {
            err << "密码不能写在命令行上，请用环境变量 " << passwordVariable << " 或标准输入。\n";
            return std::nullopt;
        }
        if (!known.contains(name)) {
            err << "未知参数：" << name << "\n\n" << usage;
            return std::nullopt;
        }
        parsed.options.insert(name, value);
    }
    if (parsed.options.contains(u"--timeout"_s)) {
        const std::optional<int> seconds
            = Deadline::parseSeconds(parsed.options.value(u"--timeout"_s));
        if (!seconds) {
            err << "--timeout 的值应是不小于 0 的整数秒数\n\n" << usage;
            return std::nullopt;
        }
        parsed.timeoutSeconds = *seconds;
    }
    return parsed;
}

QString readPassword(const QString &variable)
{
    const QByteArray name = variable.toLocal8Bit();
    if (qEnvironmentVariableIsSet(name.constData()))
        return qEnvironmentVariable(name.constData());
    QTextStream in(stdin);
    return in.readLine();
}

} // namespace cli
