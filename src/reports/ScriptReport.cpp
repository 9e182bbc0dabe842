#include "reports/ScriptReport.h"

#include "core/Prompter.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "reports/QueryPanel.h"
#include "reports/ReportCode.h"
#include "reports/ReportMessages.h"
#include "reports/ReportOpening.h"
#include "reports/ReportStatements.h"
#include "workbook/Workbook.h"

#include <QDir>

#include <optional>

namespace reports {

using namespace Qt::StringLiterals;

namespace {

QString textOf(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

// A stored path with either separator, below the program folder.
QString programPath(const QString &relative)
{
    QString path = relative.trimmed();
    path.replace(u'\\', u'/');
    return QDir::current().filePath(path);
}

} // namespace

ScriptReport::ScriptReport(
    core::Store &store, core::Prompter &prompter, Presenter &presenter, QueryPanel &panel)
    : m_store(store)
    , m_prompter(prompter)
    , m_presenter(presenter)
    , m_panel(panel)
{ }

QString ScriptReport::wordNotSupportedText()
{
    return u"这张报表的模板是Word文档。由查询界面生成Word报表的功能还没有提供，"
           "请把报表模板改为Excel模板，或取消“启用代码生成报表界面”。"_s;
}

ScriptReport::Result ScriptReport::finish(
    workbook::Workbook &book, Outcome outcome, const QString &detail)
{
    Result result { outcome, detail,
        presentReport(m_presenter, m_prompter, book, m_store.report.reportName) };
    if (!result.presentation.ok) {
        result.outcome = Outcome::SaveFailed;
        result.detail = result.presentation.message;
    }
    return result;
}

ScriptReport::Result ScriptReport::generate()
{
    const QString title = core::standardTitle();
    core::ReportContext &report = m_store.report;
    if (!m_store.sharedConnection)
        return { Outcome::Ended, u"没有打开数据库连接"_s, {} };
    sql::Connection &db = *m_store.sharedConnection;

    // The report row as it is now, found by its 序号 (by its name, the first
    // row winning, when the click gave no number). Without a row the values
    // of the click stay.
    const bool byNumber = !report.reportNumber.trimmed().isEmpty();
    const sql::Result<sql::RowSet> rows = db.query(
        u"SELECT 报表模板名称,生成word保存路径,代码内容1,代码内容2,代码内容3,代码内容4,代码内容5,"
        "代码生成打开工作表序号,sql1, sql2, sql3, sql4,sql1表号行号列号,sql2表号行号列号,"
        "sql3表号行号列号,sql4表号行号列号,sql1设置日期格式的列,sql2设置日期格式的列,"
        "sql3设置日期格式的列,sql4设置日期格式的列,代码生成报表查询字段显示名称 FROM twomenu "
        "where "_s
            + (byNumber ? u"序号=?"_s : u"报表名称=? order by 序号"_s),
        { byNumber ? QVariant(report.reportNumber.trimmed().toLongLong())
                   : QVariant(report.reportName) });
    if (!rows)
        return { Outcome::Ended, rows.error().message, {} };
    if (!rows->isEmpty()) {
        const auto value = [&](const QString &column) { return rows->value(0, column); };
        const QString templateName = textOf(value(u"报表模板名称"_s));
        if (!ReportOpening::hasTemplateEnding(templateName)) {
            m_prompter.plain(templateNameInvalidText());
            return { Outcome::Ended, templateNameInvalidText(), {} };
        }
        report.templateName = templateName;
        report.templatePath = programPath(templateName);
        const QString folder = textOf(value(u"生成word保存路径"_s)).trimmed();
        if (folder.isEmpty()) {
            report.wordFolder = programPath(u"报表模板/word报表/"_s);
        } else {
            report.wordFolder = folder;
            if (!folder.endsWith(u'\\') && !folder.endsWith(u'/'))
                report.wordFolder += u'/';
        }
        const QVariant openSheet = value(u"代码生成打开工作表序号"_s);
        report.scriptOpenSheet = openSheet.isNull() ? 1 : openSheet.toInt();
        for (int n = 0; n < 4; ++n) {
            const QVariant statement = value(u"sql%1"_s.arg(n + 1));
            report.statements[n] = textOf(statement);
            report.targets[n].clear();
            report.statementDateColumns[n].clear();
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
    }

    // reportcode is emptied and the code runs before anything is opened.
    ReportCode code(m_store, m_prompter, m_presenter, m_panel);
    const ReportCode::RunResult ran = code.run();
    if (ran.outcome != ReportCode::RunOutcome::Ran) {
        m_prompter.error(title, codeErrorText());
        return { Outcome::Ended, ran.detail, {} };
    }

    const QString templateName = report.templateName.trimmed();
    if (templateName.endsWith(u"doc"_s) || templateName.endsWith(u"docx"_s)) {
        m_prompter.information(title, wordNotSupportedText());
        return { Outcome::Ended, wordNotSupportedText(), {} };
    }

    m_presenter.setStatus(openingStatusText());
    std::optional<workbook::Workbook> book;
    try {
        book.emplace(workbook::Workbook::open(report.templatePath, report.openPassword));
    } catch (const workbook::Error &error) {
        m_presenter.setStatus({});
        m_prompter.information(title, settingsErrorText());
        return { Outcome::Ended, error.message() + u" "_s + error.detail(), {} };
    }
    if (report.showOpening == u"是")
        m_presenter.beginWatching(report.reportName);

    m_presenter.step(u"正在写入报表代码生成的数据…"_s);
    const ReportCode::CellResult written = code.writeCells(*book);
    if (written.outcome == ReportCode::CellOutcome::BadRow)
        m_prompter.information(title, cellAddressErrorText());
    if (written.outcome != ReportCode::CellOutcome::Written)
        return finish(*book, Outcome::EndedPresented, written.detail);

    ReportStatements statements(m_store, m_prompter, m_presenter);
    if (!statements.run(*book, m_panel.texts()))
        return finish(*book, Outcome::EndedPresented, u"报表的sql语句出错"_s);

    // Zoom and the sheet to open with; a failure here hands the workbook
    // over as it is.
    QString detail;
    try {
        const int zoom = m_store.user.excelZoom;
        if (zoom != 100) {
            for (int n = book->sheetCount(); n >= 1; --n) {
                book->setActiveSheet(n);
                workbook::Worksheet sheet = book->sheet(n);
                sheet.setZoom(zoom);
                sheet.setActiveCell({ 1, 1 });
            }
        }
        book->setActiveSheet(report.scriptOpenSheet);
    } catch (const workbook::Error &error) {
        detail = error.message();
    }
    return finish(*book, Outcome::Presented, detail);
}

} // namespace reports
