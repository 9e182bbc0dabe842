#include "reports/WordReport.h"

#include "core/Prompter.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "document/Document.h"
#include "document/Error.h"
#include "document/Replacer.h"
#include "platform/script/AdoRecordset.h"
#include "platform/script/Variant.h"
#include "platform/sql/Connection.h"
#include "reports/Presenter.h"
#include "reports/QueryPanel.h"
#include "reports/ReportMessages.h"
#include "reports/ReportStatements.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace reports {

using namespace Qt::StringLiterals;

namespace {

// The placeholders "第1处待替换" … "第n处待替换".
QStringList placeholders(int count)
{
    QStringList out;
    out.reserve(count);
    for (int k = 1; k <= count; ++k)
        out.append(u"第"_s + QString::number(k) + u"处待替换"_s);
    return out;
}

// A database value as the script engine's CStr gives it; NULL gives "".
QString textOf(const QVariant &value)
{
    if (value.isNull())
        return {};
    return script::fromDatabaseValue(value).toString();
}

} // namespace

// What one run works with once it has started.
struct WordReport::Run
{
    QString folder;
    std::optional<document::Document> document;
    QString password; // documents of an encrypted template are encrypted with it
};

WordReport::WordReport(core::Store &store, core::Prompter &prompter, Presenter &presenter)
    : m_store(store)
    , m_prompter(prompter)
    , m_presenter(presenter)
    , m_programFolder(QDir::currentPath())
{ }

bool WordReport::isWordTemplate(const QString &templateName)
{
    const QString name = templateName.trimmed();
    return name.endsWith(u"doc"_s) || name.endsWith(u"docx"_s);
}

QString WordReport::resolveFolder(
    const QString &folder, const QString &programFolder, QString *refusal)
{
    QString text = folder.trimmed();
    text.replace(u'\\', u'/');
    static const QRegularExpression drive(u"^[A-Za-z]:"_s);
    if (drive.match(text).hasMatch() || text.startsWith(u"//"_s)) {
        // As the user wrote it, without the separator the report opening adds.
        QString shown = folder.trimmed();
        while (shown.endsWith(u'/') || shown.endsWith(u'\\'))
            shown.chop(1);
        *refusal = wordWindowsFolderText(shown);
        return {};
    }
    if (text.isEmpty())
        text = u"报表模板/word报表"_s;
    QString path
        = QDir::cleanPath(QDir::isAbsolutePath(text) ? text : QDir(programFolder).filePath(text));
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

bool WordReport::createPrivateFolder(const QString &folder)
{
    QString path = folder;
    while (path.endsWith(u'/'))
        path.chop(1);
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    return QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

WordReport::Result WordReport::refuse(const QString &text)
{
    m_presenter.setStatus({});
    m_prompter.information(core::standardTitle(), text);
    return { Outcome::Refused, text, 0, {}, {} };
}

WordReport::Result WordReport::fail(const Run &run, const QString &reason, const QStringList &files)
{
    m_presenter.setStatus({});
    const QString text
        = wordFailedText(reason, int(files.size()), QDir::toNativeSeparators(run.folder));
    m_prompter.error(core::standardTitle(), text);
    return { Outcome::Failed, text, int(files.size()), run.folder, files };
}

// The folder (created when missing) and the template, read once.
std::optional<WordReport::Result> WordReport::prepare(Run &run, const QString &outputFolder)
{
    const core::ReportContext &report = m_store.report;
    QString refusal;
    run.folder = resolveFolder(
        outputFolder.isEmpty() ? report.wordFolder : outputFolder, m_programFolder, &refusal);
    if (run.folder.isEmpty())
        return refuse(refusal);
    const QString shownFolder = QDir::toNativeSeparators(run.folder);
    const QFileInfo folderInfo(run.folder);
    if (folderInfo.exists() && !folderInfo.isDir())
        return fail(run, u"“%1”不是文件夹"_s.arg(shownFolder), {});
    if (!folderInfo.exists()) {
        if (run.folder != resolveFolder({}, m_programFolder, &refusal))
            return refuse(wordFolderMissingText(shownFolder));
        if (!createPrivateFolder(run.folder))
            return fail(run, u"无法创建word报表保存文件夹：%1"_s.arg(shownFolder), {});
    }

    QString templatePath = report.templatePath;
    templatePath.replace(u'\\', u'/');
    if (QDir::isRelativePath(templatePath))
        templatePath = QDir(m_programFolder).filePath(templatePath);
    try {
        run.document.emplace(document::Document::open(templatePath, report.openPassword));
    } catch (const document::Error &error) {
        return fail(run, error.message(), {});
    }
    if (run.document->wasEncrypted())
        run.password = report.openPassword;
    return std::nullopt;
}

// One document k.doc per row (at most kMaxDocuments); placeholder i takes
// column i, trimmed.
WordReport::Result WordReport::writePerRow(Run &run, const sql::RowSet &rows, bool trackStatus)
{
    const int total = int(rows.rows.size());
    const int count = std::min(total, kMaxDocuments);
    const document::Replacer replacer(*run.document, placeholders(50));
    QStringList files;
    QStringList values;
    for (int k = 1; k <= count; ++k) {
        if (trackStatus)
            m_presenter.setStatus(wordProgressText(total, k));
        const QVariantList &row = rows.rows.at(k - 1);
        values.clear();
        for (int i = 1; i <= 50; ++i)
            values.append(i < row.size() ? textOf(row.at(i)).trimmed() : QString());
        const QString path = run.folder + QString::number(k) + u".doc"_s;
        try {
            replacer.save(path, values, run.password);
        } catch (const document::Error &error) {
            return fail(run, error.message(), files);
        }
        files.append(path);
    }
    const QString done
        = wordDoneText(QDir::toNativeSeparators(run.folder), count, total, kMaxDocuments);
    return { Outcome::Written, done, count, run.folder, files };
}

// One document from the reportcode rows: placeholder k takes row k's 数据,
// every other placeholder of 1 to 50 is emptied.
WordReport::Result WordReport::writeFromCode(Run &run, const sql::RowSet &rows)
{
    const int count = int(rows.rows.size());
    const document::Replacer replacer(*run.document, placeholders(std::max(50, count)));
    QStringList values;
    for (int k = 0; k < count; ++k)
        values.append(textOf(rows.value(k, u"数据"_s)));
    const QString name
        = m_store.report.templateName.trimmed().endsWith(u"docx"_s) ? u"1.docx"_s : u"1.doc"_s;
    const QString path = run.folder + name;
    try {
        replacer.save(path, values, run.password);
    } catch (const document::Error &error) {
        return fail(run, error.message(), {});
    }
    const QString done = wordDoneText(QDir::toNativeSeparators(run.folder), 1, 1, kMaxDocuments);
    return { Outcome::Written, done, 1, run.folder, { path } };
}

WordReport::Result WordReport::buildFromTable(const QString &outputFolder)
{
    const core::ReportContext &report = m_store.report;
    if (report.dataSource.contains(u','))
        return refuse(wordSeveralSourcesText());
    if (!m_store.sharedConnection)
        return fail({}, u"没有打开数据库连接"_s, {});
    sql::Connection &db = *m_store.sharedConnection;

    // The source must be a table of the database before its name goes into a statement.
    const QString wanted = report.dataSource.trimmed();
    const sql::Result<QStringList> tables = db.baseTables();
    if (!tables)
        return fail({}, tables.error().message, {});
    const auto table = std::find_if(tables->cbegin(), tables->cend(),
        [&](const QString &name) { return name.compare(wanted, Qt::CaseInsensitive) == 0; });
    if (wanted.isEmpty() || table == tables->cend())
        return refuse(wordSourceUnknownText(wanted));

    m_presenter.setStatus(wordBuildingText());
    const QString where
        = report.sourceList.value(0).auditRequired == u"是" ? u"审核状态='已审核'"_s : QString();
    const sql::Result<sql::RowSet> rows
        = db.query(db.dialect().selectNewest(u"*"_s, *table, report.rowLimit, where));
    if (!rows)
        return fail({}, u"读取数据表%1出错（%2）"_s.arg(*table, rows.error().message), {});
    if (rows->isEmpty()) {
        m_presenter.setStatus({});
        m_prompter.information(core::standardTitle(), wordNoDataText());
        return { Outcome::NoData, wordNoDataText(), 0, {}, {} };
    }

    Run run;
    if (std::optional<Result> ended = prepare(run, outputFolder))
        return *ended;
    Result result = writePerRow(run, *rows, true);
    if (result.outcome == Outcome::Written)
        m_presenter.setStatus(result.detail);
    return result;
}

WordReport::Result WordReport::buildFromQueryPanel(
    const QueryPanel &panel, const QString &outputFolder)
{
    return buildFromQueryPanel(panel.texts(), outputFolder);
}

WordReport::Result WordReport::buildFromQueryPanel(
    const QStringList &dropDownTexts, const QString &outputFolder)
{
    const QString title = core::standardTitle();
    const core::ReportContext &report = m_store.report;
    if (!m_store.sharedConnection)
        return fail({}, u"没有打开数据库连接"_s, {});
    sql::Connection &db = *m_store.sharedConnection;

    // Code data when the code is longer than 40 characters, else the first
    // statement that is not empty.
    const bool fromCode = report.reportCode.trimmed().size() > 40;
    QString statement = u"SELECT * from reportcode order by 序号"_s;
    if (!fromCode) {
        const QString *first = std::find_if(std::begin(report.statements),
            std::end(report.statements), [](const QString &s) { return !s.trimmed().isEmpty(); });
        if (first == std::end(report.statements))
            return refuse(wordNoCodeOrStatementText());
        const std::optional<QString> substituted
            = ReportStatements::substitute(*first, dropDownTexts);
        if (!substituted) {
            m_prompter.error(title, statementErrorText());
            return { Outcome::Refused, statementErrorText(), 0, {}, {} };
        }
        statement = *substituted;
    }
    const sql::Result<sql::RowSet> rows = db.query(statement);
    if (!rows) {
        m_prompter.error(title, statementErrorText());
        return { Outcome::Refused, statementErrorText() + u" "_s + rows.error().message, 0, {},
            {} };
    }

    m_prompter.information(title, wordConfirmText());
    if (rows->isEmpty()) {
        m_prompter.information(title, wordNoDataText());
        return { Outcome::NoData, wordNoDataText(), 0, {}, {} };
    }
    Run run;
    if (std::optional<Result> ended = prepare(run, outputFolder))
        return *ended;
    Result result = fromCode ? writeFromCode(run, *rows) : writePerRow(run, *rows, true);
    if (result.outcome == Outcome::Written) {
        m_presenter.setStatus({});
        m_prompter.information(title, result.detail);
    }
    return result;
}

} // namespace reports
