#include "cli/InitDbCommand.h"

#include "cli/CommandLine.h"

#include "core/ProgramFolder.h"
#include "core/SchemaCreator.h"
#include "core/SharedConnection.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "core/WorkbookOverrideSheets.h"

#include <QMap>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace cli {

using namespace Qt::StringLiterals;

namespace {

const QString kUsage
    = u"用法：tianbiao-cli init-db --backend 类型 --database 数据库 [--server 服务器] [--user "
      u"账号] [--home 文件夹]\n"
      "  在数据库中创建缺少的系统表和数据表（含初始数据），并说明结果。\n"
      "  类型：sqlite（默认；数据库名对应 "
      "<程序文件夹>/data/<数据库>.sqlite3）、postgresql、mssql。\n"
      "  服务器可写成 主机、主机,端口 或 主机:端口。\n"
      "  密码取自环境变量 TIANBIAO_DB_PASSWORD，没有时从标准输入读一行；不接受命令行上的密码。\n"
      "  退出码：0 已创建或无需创建，1 失败，2 用法错误。\n"_s;

} // namespace

int runInitDb(const QStringList &arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.contains(u"--help"_s) || arguments.contains(u"-h"_s)) {
        out << kUsage;
        return 0;
    }

    const QStringList known { u"--backend"_s, u"--server"_s, u"--database"_s, u"--user"_s,
        u"--home"_s };
    const std::optional<ParsedOptions> parsed
        = parseOptions(arguments, known, kUsage, u"TIANBIAO_DB_PASSWORD"_s);
    if (!parsed)
        return 2;
    if (!parsed->positional.isEmpty()) {
        err << "未知参数：" << parsed->positional.first() << "\n\n" << kUsage;
        return 2;
    }
    const QMap<QString, QString> &options = parsed->options;

    const QString kind = options.value(u"--backend"_s, u"sqlite"_s);
    const std::optional<sql::Backend> backend = sql::backendFromName(kind);
    if (!backend) {
        err << "不认识的数据库类型：" << kind << "（可用 sqlite、postgresql、mssql）\n";
        return 2;
    }
    const QString database = options.value(u"--database"_s).trimmed();
    if (database.isEmpty()) {
        err << "请用 --database 指定数据库。\n\n" << kUsage;
        return 2;
    }

    QStringList homeArguments;
    if (options.contains(u"--home"_s))
        homeArguments << u"--home"_s << options.value(u"--home"_s);
    const QString home = core::ProgramFolder::choose(homeArguments);
    const QString prepared = core::ProgramFolder::prepare(home);
    if (!prepared.isEmpty()) {
        err << prepared << '\n';
        return 1;
    }

    core::Store store;
    store.connection.backendKind = sql::backendName(*backend);
    store.connection.dbServer = options.value(u"--server"_s).trimmed();
    store.connection.dbName = database;
    store.connection.dbUser = options.value(u"--user"_s).trimmed();
    if (*backend != sql::Backend::Sqlite)
        store.connection.dbPassword = readPassword(u"TIANBIAO_DB_PASSWORD"_s);

    auto opened = sql::Connection::open(core::SharedConnection::settingsOf(store));
    if (!opened) {
        err << core::text(core::TextKey::ConnectionFailed) << '\n'
            << opened.error().message << '\n';
        return 1;
    }
    sql::Connection &connection = *opened.value();
    sql::Result<QString> tableList = core::SharedConnection::readTableList(connection);
    if (!tableList) {
        err << core::text(core::TextKey::ConnectionFailed) << '\n'
            << tableList.error().message << '\n';
        return 1;
    }

    const core::LazyWorkbookOverrideSheets overrides(home);
    const core::SchemaCreationResult result
        = core::SchemaCreator::createMissing(connection, tableList.value(), overrides);
    switch (result.outcome) {
    case core::SchemaOutcome::Created:
        out << core::text(core::TextKey::SchemaCreated) << '\n'
            << "新建 " << result.createdTables.size() << " 张表："
            << result.createdTables.join(u"、"_s) << '\n';
        return 0;
    case core::SchemaOutcome::NothingMissing:
        out << core::text(core::TextKey::SchemaNothingMissing) << '\n';
        return 0;
    case core::SchemaOutcome::Failed:
        break;
    }
    err << core::text(core::TextKey::SchemaCreationFailed) << '\n';
    if (!result.createdTables.isEmpty())
        err << "已新建：" << result.createdTables.join(u"、"_s) << '\n';
    err << "出错原因：" << result.error.message << '\n';
    if (!result.error.statement.isEmpty())
        err << "出错语句：" << result.error.statement.left(300) << '\n';
    return 1;
}

} // namespace cli
