#include "reports/ReportOpening.h"

#include "core/Prompter.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "reports/Presenter.h"
#include "reports/ReportMessages.h"

#include <QDir>

namespace reports {

using namespace Qt::StringLiterals;
using core::TextKey;

namespace {

struct QueryFailed
{
    QString message;
};

sql::RowSet take(sql::Result<sql::RowSet> result)
{
    if (!result)
        throw QueryFailed { result.error().message };
    return std::move(result).value();
}

QString textOf(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

ReportOpening::ReportOpening(core::Store &store, core::Prompter &prompter, Presenter &presenter)
    : ReportOpening(store, prompter, [&presenter](const QString &text) { presenter.setStatus(text); },
          QDir::currentPath())
{ }

ReportOpening::ReportOpening(
    core::Store &store, core::Prompter &prompter, StatusHandler setStatus, QString programFolder)
    : m_store(store)
    , m_prompter(prompter)
    , m_setStatus(std::move(setStatus))
    , m_programFolder(std::move(programFolder))
{ }

QString ReportOpening::programPath(const QString &relative) const
{
    QString path = relative.trimmed();
    path.replace(u'\\', u'/');
    return QDir(m_programFolder).filePath(path);
}

bool ReportOpening::hasTemplateEnding(const QString &templateName)
{
    const QString name = templateName.trimmed();
    for (const auto *ending : { u".xlt", u".xltx", u".xls", u".xlsx", u".doc", u".docx" }) {
        if (name.endsWith(QString::fromUtf16(ending)))
            return true;
    }
    return false;
}

std::optional<QString> ReportOpening::findReportNumber(
    sql::Connection &connection, const QString &reportName)
{
    sql::Result<sql::RowSet> rows = connection.query(
        u"select 序号 from twomenu where 报表名称=? order by 序号"_s, { reportName });
    if (!rows || rows->isEmpty())
        return std::nullopt;
    return rows->rows.first().first().toString();
}

ReportOpening::Result ReportOpening::open(const QString &reportNumber, const QString &reportName)
{
    const QString title = core::standardTitle();
    core::ReportContext &report = m_store.report;
    report = {};
    if (!m_store.sharedConnection)
        return { Kind::Ended, u"没有打开数据库连接"_s };
    sql::Connection &db = *m_store.sharedConnection;
    const sql::Dialect &dialect = db.dialect();

    // 序号 is an integer column: bound as one, so that every backend compares numbers.
    bool numeric = false;
    const qlonglong numericKey = reportNumber.trimmed().toLongLong(&numeric);
    if (!numeric) {
        m_prompter.error(title, core::text(TextKey::ReportNotFound));
        return { Kind::Ended, core::text(TextKey::ReportNotFound) };
    }

    try {
        // R1: the report row.
        const sql::RowSet rows = take(db.query(
            u"SELECT 序号,接收数据最大行数,打开excel密码,生成word保存路径,报表模板名称,数据源,"
            "多表数据源相同的字段,是否显示excel打开过程,接收数据工作表序号,打开工作表序号,"
            "启用代码生成报表界面,代码生成报表查询字段,代码生成打开工作表序号,代码内容1,代码内容2,"
            "代码内容3,代码内容4,代码内容5,sql1, sql2, sql3, "
            "sql4,sql1表号行号列号,sql2表号行号列号,"
            "sql3表号行号列号,sql4表号行号列号,sql1设置日期格式的列,sql2设置日期格式的列,"
            "sql3设置日期格式的列,sql4设置日期格式的列,代码生成报表查询字段显示名称 FROM twomenu "
            "where 序号=?"_s,
            { numericKey }));
        if (rows.isEmpty()) {
            m_prompter.error(title, core::text(TextKey::ReportNotFound));
            return { Kind::Ended, core::text(TextKey::ReportNotFound) };
        }
        const auto value = [&](const QString &column) { return rows.value(0, column); };

        // R2: the context, with its defaults.
        report.reportNumber = reportNumber;
        report.reportName = reportName;
        report.queryPanelFields = textOf(value(u"代码生成报表查询字段"_s));
        report.queryPanelCaptions = textOf(value(u"代码生成报表查询字段显示名称"_s));
        report.scriptPanel = textOf(value(u"启用代码生成报表界面"_s));
        const QVariant scriptSheet = value(u"代码生成打开工作表序号"_s);
        report.scriptOpenSheet = scriptSheet.isNull() ? 1 : scriptSheet.toInt();
        const QString rowLimit = textOf(value(u"接收数据最大行数"_s)).trimmed();
        report.rowLimit = rowLimit.isEmpty() ? 100 : rowLimit.toInt();
        report.openPassword = textOf(value(u"打开excel密码"_s));
        const QVariant templateName = value(u"报表模板名称"_s);
        if (templateName.isNull()) {
            m_prompter.information(title, core::text(TextKey::ReportTemplateNameMissing));
            return { Kind::Ended, core::text(TextKey::ReportTemplateNameMissing) };
        }
        report.templateName = templateName.toString();
        report.templatePath = programPath(report.templateName);
        const QVariant dataSource = value(u"数据源"_s);
        if (dataSource.isNull()) {
            m_prompter.information(title, core::text(TextKey::ReportDataSourceMissing));
            return { Kind::Ended, core::text(TextKey::ReportDataSourceMissing) };
        }
        report.dataSource = dataSource.toString();
        report.commonFields = textOf(value(u"多表数据源相同的字段"_s));
        report.showOpening = textOf(value(u"是否显示excel打开过程"_s));
        const QVariant sheets = value(u"接收数据工作表序号"_s);
        report.receivingSheets = sheets.isNull() ? u"3"_s : sheets.toString();
        report.openSheet = textOf(value(u"打开工作表序号"_s));
        for (int n = 0; n < 4; ++n) {
            const QVariant statement = value(u"sql%1"_s.arg(n + 1));
            report.statements[n] = textOf(statement);
            if (!statement.isNull()) {
                report.targets[n] = textOf(value(u"sql%1表号行号列号"_s.arg(n + 1))).trimmed();
                report.statementDateColumns[n]
                    = textOf(value(u"sql%1设置日期格式的列"_s.arg(n + 1)));
            }
        }
        report.reportCode = textOf(value(u"代码内容1"_s));
        for (int page = 2; page <= 5; ++page) {
            const QVariant code = value(u"代码内容%1"_s.arg(page));
            if (!code.isNull())
                report.reportCode += u"\r\n"_s + code.toString();
        }
        m_store.current.commonFields = report.commonFields;

        // R3: the view-report range.
        if (!m_store.user.viewReportRange.covers(reportNumber.trimmed())) {
            m_prompter.information(title, m_store.settings.noPermissionText);
            return { Kind::Ended, m_store.settings.noPermissionText };
        }

        // R4: script reports wait for their query panel.
        if (report.scriptPanel == u"是")
            return { Kind::QueryPanel, {} };

        // R5
        m_setStatus(openingStatusText());

        const auto sourceMissing = [&](const QString &name) {
            const QString text = core::text(TextKey::ReportSourceNotInDirectory).arg(name);
            m_prompter.information(title, text);
            m_setStatus({});
            return Result { Kind::Ended, text };
        };

        if (!report.dataSource.contains(u',')) {
            // R6: one source table, read together with the report row.
            const sql::RowSet source = take(db.query(
                u"Select "
                u"datatable.数据表在目录中名称,datatable.数据表文件名,datatable.报表数据是否要审核,"
                "datatable.设置日期格式的列,datatable.查询字段,twomenu.生成word保存路径,twomenu."
                "报表模板名称 "
                "From datatable,twomenu where datatable.数据表文件名=twomenu.数据源 and twomenu.数据源=?"_s,
                { report.dataSource }));
            if (source.isEmpty())
                return sourceMissing(report.dataSource);
            core::ReportSource entry;
            entry.tableFileName = report.dataSource;
            entry.receivingSheet = report.receivingSheets;
            entry.queryFields = textOf(source.value(0, u"查询字段"_s));
            entry.dateColumns = textOf(source.value(0, u"设置日期格式的列"_s));
            const QVariant audit = source.value(0, u"报表数据是否要审核"_s);
            entry.auditRequired = audit.isNull() ? u"不要"_s : audit.toString();
            report.sourceList = { entry };
            m_store.current.currentFieldList = entry.queryFields;
            if (!hasTemplateEnding(report.templateName)) {
                m_prompter.plain(templateNameInvalidText());
                m_setStatus({});
                return { Kind::Ended, templateNameInvalidText() };
            }
            const QString folder = textOf(value(u"生成word保存路径"_s)).trimmed();
            if (folder.isEmpty()) {
                report.wordFolder = programPath(u"报表模板/word报表/"_s);
            } else {
                report.wordFolder = folder;
                if (!folder.endsWith(u'\\') && !folder.endsWith(u'/'))
                    report.wordFolder += u'/';
            }
            m_store.current.currentTable = report.dataSource;
        } else {
            // R7: several source tables, each with its own directory row.
            const QStringList sheetNumbers = report.receivingSheets.split(u',');
            const QStringList names = report.dataSource.split(u',');
            QString first;
            for (qsizetype i = 0; i < names.size(); ++i) {
                const QString name = names.at(i).trimmed();
                const sql::RowSet source = take(db.query(
                    u"Select "
                    u"数据表在目录中名称,数据表文件名,报表数据是否要审核,设置日期格式的列,查询字段 "
                    "From datatable where 数据表文件名=?"_s,
                    { name }));
                core::ReportSource entry;
                entry.receivingSheet = sheetNumbers.value(i);
                if (!source.isEmpty()) {
                    entry.tableFileName = name;
                    entry.queryFields = textOf(source.value(0, u"查询字段"_s));
                    entry.dateColumns = textOf(source.value(0, u"设置日期格式的列"_s));
                    const QVariant audit = source.value(0, u"报表数据是否要审核"_s);
                    entry.auditRequired = audit.isNull() ? u"不要"_s : audit.toString();
                    if (first.isEmpty())
                        first = name;
                }
                // A name without a directory row keeps its position, empty.
                report.sourceList.append(entry);
            }
            if (first.isEmpty())
                return sourceMissing(report.dataSource);
            m_store.current.currentTable = first;
        }

        // R8: the (first) source table must hold data.
        const sql::RowSet newest
            = take(db.query(dialect.selectNewest(u"*"_s, m_store.current.currentTable, 1)));
        if (newest.isEmpty()) {
            m_prompter.information(title, core::text(TextKey::ReportTableNoData));
            m_setStatus({});
            return { Kind::Ended, core::text(TextKey::ReportTableNoData) };
        }
    } catch (const QueryFailed &failure) {
        m_setStatus({});
        return { Kind::Ended, failure.message };
    }

    // R9
    const QString name = report.templateName.trimmed();
    if (name.endsWith(u"doc"_s) || name.endsWith(u"docx"_s))
        return { Kind::Word, {} };
    return { Kind::Workbook, {} };
}

} // namespace reports
