#include "core/SchemaCreator.h"

#include "core/OverrideSheets.h"
#include "core/PasswordHash.h"
#include "core/Prompter.h"
#include "core/SchemaTables.h"
#include "core/SystemText.h"
#include "platform/sql/Connection.h"

#include <QPair>

#include <exception>

namespace core {

using namespace Qt::StringLiterals;

namespace {

using Values = QList<QPair<QString, QVariant>>;

// Thrown inside a run to end it; carries the backend's error.
struct StatementFailed
{
    sql::Error error;
};

class Run
{
public:
    Run(sql::Connection &connection, const QString &tableList, const OverrideSheets &overrides,
        SchemaCreationResult &result)
        : m_connection(connection)
        , m_tableList(tableList)
        , m_overrides(overrides)
        , m_result(result)
    { }

    bool isMissing(const QString &name) const { return !m_tableList.contains(u',' + name + u','); }

    void execute(const QString &statement, const QVariantList &values = {})
    {
        sql::Result<qint64> done = m_connection.execute(statement, values);
        if (!done)
            throw StatementFailed { done.error() };
    }

    void create(const QString &name, const QString &overrideStatement = {})
    {
        execute(overrideStatement.isEmpty()
                ? m_connection.dialect().createTable(SchemaTables::table(name))
                : overrideStatement);
        m_result.createdTables << name;
    }

    void insert(const QString &table, const Values &values)
    {
        QStringList columns;
        QStringList marks;
        QVariantList bound;
        for (const auto &[column, value] : values) {
            columns << column;
            marks << u"?"_s;
            bound << value;
        }
        execute(u"insert into "_s + table + u" ("_s + columns.join(u',') + u") values ("_s
                + marks.join(u',') + u')',
            bound);
    }

    // A table the override workbook may replace: C2 replaces the CREATE
    // statement, C3…C<lastSeedRow> replace the built-in seed rows.
    template <typename SeedRows>
    void createWithOverride(const QString &name, int sheet, int lastSeedRow, SeedRows seedRows)
    {
        create(name, m_overrides.cellC(sheet, 2).trimmed());
        int count = 0;
        for (int row = 3; row <= lastSeedRow; ++row) {
            const QString statement = m_overrides.cellC(sheet, row).trimmed();
            if (statement.isEmpty())
                continue;
            execute(statement);
            ++count;
        }
        if (count == 0)
            seedRows();
    }

    const OverrideSheets &overrides() const { return m_overrides; }

private:
    sql::Connection &m_connection;
    const QString &m_tableList;
    const OverrideSheets &m_overrides;
    SchemaCreationResult &m_result;
};

const QString kEmpty = u""_s;

void seedLogininfo(Run &run)
{
    run.insert(u"logininfo"_s,
        { { u"软件名称"_s, kEmpty }, { u"登录页标题"_s, kEmpty }, { u"无权限提示"_s, kEmpty },
            { u"备注"_s, kEmpty }, { u"版本"_s, SchemaCreator::versionMarker() } });
}

void seedJiqima(Run &run)
{
    run.insert(u"jiqima"_s,
        { { u"电脑名称"_s, u"全部"_s }, { u"机器码"_s, u"全部"_s }, { u"备注"_s, kEmpty } });
}

void seedMm(Run &run)
{
    Values values { { u"部门"_s, u"管理部"_s }, { u"姓名"_s, u"演示员"_s },
        { u"用户名"_s, u"test"_s }, { u"密码"_s, PasswordHash::hash(u"3917"_s) },
        { u"excel显示比例"_s, 100 } };
    for (const QString &right : { u"修改密码"_s, u"用户管理"_s, u"数据库设置"_s, u"目录设置"_s,
             u"机器码管理"_s, u"软件信息设置"_s })
        values.append({ right, u"是"_s });
    for (const QString &range :
        { u"查看报表范围"_s, u"查看报表数据范围"_s, u"上传数据范围"_s, u"修改数据范围"_s,
            u"审核数据范围"_s, u"结账数据范围"_s, u"备份数据范围"_s, u"允许登录机器码"_s })
        values.append({ range, u"全部"_s });
    values.append({ u"wps下载数据最大行数"_s, 50 });
    values.append({ u"备注"_s, u" "_s });
    run.insert(u"mm"_s, values);
}

void seedOnemenu(Run &run)
{
    for (const QString &caption : { u"人事报表示例"_s, u"财务报表示例"_s }) {
        run.insert(u"onemenu"_s,
            { { u"所属系统"_s, kEmpty }, { u"分类名称"_s, caption }, { u"上级分类序号"_s, 0 },
                { u"排序"_s, 1 }, { u"显示"_s, u"显示"_s }, { u"是否展开菜单"_s, u"是"_s } });
    }
}

struct SeedReport
{
    int category;
    QString name;
    int order;
    QString source;
};

const QList<SeedReport> &seedReports()
{
    static const QList<SeedReport> reports {
        { 1, u"人力资源统计分析可视化大屏"_s, 1, u"table1"_s },
        { 2, u"量本利分析可视化看板"_s, 2, u"table2"_s },
        { 2, u"杜邦财务分析大屏电子看板"_s, 3, u"table3"_s },
    };
    return reports;
}

void seedTwomenu(Run &run)
{
    for (const SeedReport &report : seedReports()) {
        Values values { { u"隶属一级菜单序号"_s, report.category }, { u"报表名称"_s, report.name },
            { u"排序"_s, report.order }, { u"显示"_s, u"显示"_s },
            { u"报表模板名称"_s, QString(u"报表模板/"_s + report.name + u".xlt"_s) },
            { u"打开excel密码"_s, kEmpty }, { u"生成word保存路径"_s, kEmpty },
            { u"数据源"_s, report.source }, { u"多表数据源相同的字段"_s, u"月份"_s },
            { u"接收数据工作表序号"_s, u"3"_s }, { u"接收数据最大行数"_s, 100 },
            { u"打开工作表序号"_s, 1 }, { u"是否显示excel打开过程"_s, u"是"_s },
            { u"启用代码生成报表界面"_s, kEmpty }, { u"代码生成报表查询字段"_s, kEmpty },
            { u"代码生成报表查询字段显示名称"_s, kEmpty } };
        for (int page = 1; page <= 5; ++page)
            values.append({ u"代码内容%1"_s.arg(page), kEmpty });
        values.append({ u"代码生成打开工作表序号"_s, 2 });
        for (int n = 1; n <= 4; ++n) {
            values.append({ u"sql%1"_s.arg(n), kEmpty });
            values.append({ u"sql%1表号行号列号"_s.arg(n), u"1,2,1"_s });
            values.append({ u"sql%1设置日期格式的列"_s.arg(n), kEmpty });
        }
        run.insert(u"twomenu"_s, values);
    }
}

void seedDatatable(Run &run)
{
    const QStringList dateColumns { u"B"_s, kEmpty, u"B"_s };
    for (int i = 0; i < seedReports().size(); ++i) {
        const SeedReport &report = seedReports().at(i);
        run.insert(u"datatable"_s,
            { { u"隶属一级菜单序号"_s, report.category }, { u"数据表在目录中名称"_s, report.name },
                { u"数据表文件名"_s, report.source }, { u"查看部分字段"_s, kEmpty },
                { u"排序"_s, report.order }, { u"显示"_s, u"显示"_s }, { u"默认打开行数"_s, 100 },
                { u"上传excel名"_s, u"数据录入.xls"_s }, { u"上传工作表序号"_s, i + 1 },
                { u"上传方式"_s, u"替换"_s }, { u"一次上传最大行数"_s, 100 },
                { u"报表数据是否要审核"_s, kEmpty }, { u"设置日期格式的列"_s, dateColumns.at(i) },
                { u"设置数值格式的列"_s, kEmpty }, { u"禁止上传时修改字段名"_s, kEmpty },
                { u"查询字段"_s, u"序号"_s }, { u"上传时整理数据代码"_s, kEmpty },
                { u"日常手工整理数据代码"_s, kEmpty }, { u"结账状态"_s, kEmpty } });
    }
}

} // namespace

QString SchemaCreator::versionMarker()
{
    return u"a1904013520"_s;
}

QString SchemaCreator::tableListFrom(const QStringList &names)
{
    QString list = u","_s;
    for (const QString &name : names)
        list += name + u',';
    return list;
}

SchemaCreationResult SchemaCreator::createMissing(
    sql::Connection &connection, const QString &tableList, const OverrideSheets &overrides)
{
    SchemaCreationResult result;
    Run run(connection, tableList, overrides, result);

    bool anyMissing = false;
    for (const QString &name : SchemaTables::reservedNames())
        anyMissing = anyMissing || run.isMissing(name);
    if (!anyMissing)
        return result;

    result.zone = SchemaFailureZone::SystemTables;
    try {
        if (run.isMissing(u"logininfo"_s)) {
            run.create(u"logininfo"_s);
            seedLogininfo(run);
        }
        if (run.isMissing(u"loginlist"_s))
            run.create(u"loginlist"_s);
        if (run.isMissing(u"jiqima"_s)) {
            run.create(u"jiqima"_s);
            seedJiqima(run);
        }
        if (run.isMissing(u"mm"_s)) {
            run.create(u"mm"_s);
            seedMm(run);
        }

        // From here on the override workbook is open; it is opened (by the
        // first read) whatever remains to be created.
        result.zone = SchemaFailureZone::FromOverrides;
        (void)overrides.cellC(2, 1);
        if (run.isMissing(u"onemenu"_s))
            run.createWithOverride(u"onemenu"_s, 2, 12, [&] { seedOnemenu(run); });
        if (run.isMissing(u"reportcode"_s))
            run.create(u"reportcode"_s);
        if (run.isMissing(u"twomenu"_s))
            run.createWithOverride(u"twomenu"_s, 3, 22, [&] { seedTwomenu(run); });
        const bool datatableCreated = run.isMissing(u"datatable"_s);
        if (datatableCreated)
            run.createWithOverride(u"datatable"_s, 4, 22, [&] { seedDatatable(run); });

        for (int n = 1; n <= SchemaTables::kUserTableCount; ++n) {
            const QString name = SchemaTables::userTableName(n);
            if (!run.isMissing(name))
                continue;
            run.create(name);
            if (!datatableCreated) {
                // A directory row pointing at the new, empty table lists only 序号.
                run.execute(
                    u"UPDATE datatable SET 查询字段='序号' where 数据表文件名='"_s + name + u"'"_s);
            }
        }
    } catch (const StatementFailed &failure) {
        result.outcome = SchemaOutcome::Failed;
        result.error = failure.error;
        return result;
    } catch (const std::exception &failure) {
        result.outcome = SchemaOutcome::Failed;
        result.error = sql::Error { QString::fromUtf8(failure.what()), {} };
        return result;
    }
    result.outcome = SchemaOutcome::Created;
    result.zone = SchemaFailureZone::None;
    return result;
}

void SchemaCreator::report(const SchemaCreationResult &result, Prompter &prompter)
{
    switch (result.outcome) {
    case SchemaOutcome::Created:
        prompter.information(standardTitle(), text(TextKey::SchemaCreated));
        break;
    case SchemaOutcome::NothingMissing:
        prompter.information(standardTitle(), text(TextKey::SchemaNothingMissing));
        break;
    case SchemaOutcome::Failed:
        if (result.zone == SchemaFailureZone::SystemTables)
            prompter.error(standardTitle(),
                text(TextKey::SchemaCreationFailed) + u"\n\n"_s + result.error.message);
        break;
    }
}

} // namespace core
