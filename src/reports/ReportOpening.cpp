#include "reports/ReportOpening.h"

#include "core/Directory.h"
#include "core/Prompter.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "reports/Presenter.h"
#include "reports/ReportMessages.h"
#include "reports/WordReport.h"

#include <QDir>

namespace reports {

using namespace Qt::StringLiterals;
using core::TextKey;

namespace {

struct QueryFailed
{
    QString message;
};

template <typename T> T take(sql::Result<T> result)
{
    if (!result)
        throw QueryFailed { result.error().message };
    return std::move(result).value();
}

QString textOf(const core::NullableText &value)
{
    return value.value_or(QString());
}

// The source entry of a directory row; the audit rule is "不要" when NULL.
core::ReportSource sourceOf(const core::DataTableRow &table, const QString &name)
{
    core::ReportSource entry;
    entry.tableFileName = name;
    entry.queryFields = textOf(table.queryFields);
    entry.dateColumns = textOf(table.dateColumns);
    entry.auditRequired = table.auditRequired.value_or(u"不要"_s);
    return entry;
}

} // namespace

ReportOpening::ReportOpening(core::Store &store, core::Prompter &prompter, Presenter &presenter)
    : ReportOpening(
        store, prompter, [&presenter](const QString &text) { presenter.setStatus(text); },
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
    const sql::Result<std::optional<qint64>> number
        = core::Directory(connection).reportNumber(reportName);
    if (!number || !number.value())
        return std::nullopt;
    return QString::number(*number.value());
}

void ReportOpening::takeCodeAndStatements(const core::ReportRow &row, core::ReportContext &report)
{
    report.scriptOpenSheet = static_cast<int>(row.scriptOpenSheet.value_or(1));
    for (int n = 0; n < 4; ++n) {
        report.statements[n] = textOf(row.statements[n]);
        report.targets[n].clear();
        report.statementDateColumns[n].clear();
        if (row.statements[n]) {
            report.targets[n] = textOf(row.targets[n]).trimmed();
            report.statementDateColumns[n] = textOf(row.statementDateColumns[n]);
        }
    }
    report.reportCode = textOf(row.codePages[0]);
    for (int page = 1; page < 5; ++page) {
        if (row.codePages[page])
            report.reportCode += u"\r\n"_s + *row.codePages[page];
    }
}

QString ReportOpening::wordFolderOf(const core::ReportRow &row, const QString &programFolder)
{
    const QString folder = textOf(row.wordFolder).trimmed();
    if (folder.isEmpty())
        return QDir(programFolder).filePath(u"报表模板/word报表/"_s);
    if (folder.endsWith(u'\\') || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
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
        const core::Directory directory(db);
        const std::optional<core::ReportRow> row = take(directory.report(numericKey));
        if (!row) {
            m_prompter.error(title, core::text(TextKey::ReportNotFound));
            return { Kind::Ended, core::text(TextKey::ReportNotFound) };
        }

        // R2: the context, with its defaults.
        report.reportNumber = reportNumber;
        report.reportName = reportName;
        report.queryPanelFields = textOf(row->queryPanelFields);
        report.queryPanelCaptions = textOf(row->queryPanelCaptions);
        report.scriptPanel = textOf(row->scriptPanel);
        report.rowLimit = static_cast<int>(row->rowLimit.value_or(100));
        report.openPassword = textOf(row->openPassword);
        if (!row->templateName) {
            m_prompter.information(title, core::text(TextKey::ReportTemplateNameMissing));
            return { Kind::Ended, core::text(TextKey::ReportTemplateNameMissing) };
        }
        report.templateName = *row->templateName;
        report.templatePath = programPath(report.templateName);
        if (!row->dataSource) {
            m_prompter.information(title, core::text(TextKey::ReportDataSourceMissing));
            return { Kind::Ended, core::text(TextKey::ReportDataSourceMissing) };
        }
        report.dataSource = *row->dataSource;
        report.commonFields = textOf(row->commonFields);
        report.showOpening = textOf(row->showOpening);
        report.receivingSheets = row->receivingSheets.value_or(u"3"_s);
        report.openSheet = row->openSheet ? QString::number(*row->openSheet) : QString();
        takeCodeAndStatements(*row, report);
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
            // R6: one source table with its directory row.
            const std::optional<core::DataTableRow> source
                = take(directory.dataTable(report.dataSource));
            if (!source)
                return sourceMissing(report.dataSource);
            core::ReportSource entry = sourceOf(*source, report.dataSource);
            entry.receivingSheet = report.receivingSheets;
            report.sourceList = { entry };
            m_store.current.currentFieldList = entry.queryFields;
            if (!hasTemplateEnding(report.templateName)) {
                m_prompter.plain(templateNameInvalidText());
                m_setStatus({});
                return { Kind::Ended, templateNameInvalidText() };
            }
            report.wordFolder = wordFolderOf(*row, m_programFolder);
            m_store.current.currentTable = report.dataSource;
        } else {
            // R7: several source tables, each with its own directory row.
            const QStringList sheetNumbers = report.receivingSheets.split(u',');
            const QStringList names = report.dataSource.split(u',');
            QString first;
            for (qsizetype i = 0; i < names.size(); ++i) {
                const QString name = names.at(i).trimmed();
                const std::optional<core::DataTableRow> source = take(directory.dataTable(name));
                core::ReportSource entry;
                if (source) {
                    entry = sourceOf(*source, name);
                    if (first.isEmpty())
                        first = name;
                }
                entry.receivingSheet = sheetNumbers.value(i);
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
    if (WordReport::isWordTemplate(report.templateName))
        return { Kind::Word, {} };
    return { Kind::Workbook, {} };
}

} // namespace reports
