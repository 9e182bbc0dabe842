#include "data/Backup.h"

#include "core/Directory.h"
#include "core/Prompter.h"
#include "core/SharedConnection.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "data/DataMessages.h"
#include "workbook/Workbook.h"

#include <QDir>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace data {

using namespace Qt::StringLiterals;
using core::TextKey;

namespace {

// A step of the backup that failed; `detail` names the table and the reason.
struct BackupFailed
{
    QString detail;
};

// Streams one table into its worksheet while the workbook is saved: the rows go from the
// server straight into the file. The column names go to row 1 when rows arrive (or row 2 of
// the template already holds values). A failure is kept in `tally` (naming the table) and ends
// the save.
struct TableStream
{
    sql::Connection *db;
    QString statement;
    QVariantList heading;
    bool templateRowTwo;
    QString caption;
    QString table;
    std::shared_ptr<Backup::StreamTally> tally;

    void operator()(workbook::RowSink &sink) const
    {
        const auto failed = [this](const QString &reason) {
            tally->failure = backupTableFailedText(caption, table, reason);
            return workbook::Error(tally->failure);
        };
        try {
            QSqlQuery query(db->database());
            query.setForwardOnly(true);
            if (!query.exec(statement))
                throw failed(query.lastError().text());
            const int columns = query.record().count();
            QVariantList values;
            int row = 1;
            while (query.next()) {
                if (row == 1)
                    sink.writeRow(row++, 1, heading);
                values.resize(columns);
                for (int c = 0; c < columns; ++c)
                    values[c] = query.value(c);
                sink.writeRow(row++, 1, values);
            }
            // A server that fails half-way through the rows says so only here.
            if (query.lastError().isValid())
                throw failed(query.lastError().text());
            if (row == 1 && templateRowTwo)
                sink.writeRow(1, 1, heading);
            tally->rows += std::max(row - 2, 0);
        } catch (const workbook::Error &error) {
            if (!tally->failure.isEmpty())
                throw;
            throw failed(error.message() + u' ' + error.detail());
        }
    }
};

constexpr int kMaxSheetName = 31;
constexpr int kHeadingProbeColumns = 10; // A2 to J2 tell whether rows arrived

bool taken(const QStringList &names, const QString &name)
{
    for (const QString &other : names) {
        if (other.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

Backup::Backup(core::Store &store, core::Prompter &prompter, reports::Presenter &presenter,
    QString programFolder)
    : m_store(store)
    , m_prompter(prompter)
    , m_presenter(presenter)
    , m_programFolder(std::move(programFolder))
{ }

QString Backup::templatePath(const QString &programFolder, bool legacyName)
{
    return QDir(programFolder)
        .filePath(legacyName ? u"报表模板/备份.xlt"_s : u"报表模板/备份.xltx"_s);
}

QString Backup::sheetNameFor(
    const QString &caption, const QStringList &takenNames, const QString &fallback)
{
    QString name = caption.trimmed();
    for (QChar &c : name) {
        if (QStringView(u":\\/?*[]").contains(c))
            c = u'_';
    }
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    name = name.left(kMaxSheetName);
    while (name.endsWith(u'\''))
        name.chop(1);
    name = name.trimmed();
    if (name.isEmpty())
        name = fallback;
    const QString base = name;
    for (int n = 2; taken(takenNames, name); ++n) {
        const QString suffix = u" (%1)"_s.arg(n);
        QString cut = base.left(kMaxSheetName - suffix.size());
        while (cut.endsWith(u'\''))
            cut.chop(1);
        name = cut + suffix;
    }
    return name;
}

Backup::Result Backup::fail(Result result, const QString &detail)
{
    result.outcome = Outcome::Failed;
    result.detail = detail;
    m_prompter.error(core::standardTitle(), core::text(TextKey::BackupFailed) + u"\n\n"_s + detail);
    return result;
}

Backup::Result Backup::run(Scope scope)
{
    const QString title = core::standardTitle();
    if (scope == Scope::UserRange && m_store.user.backupRange.isNone()) {
        m_prompter.information(title, m_store.settings.noPermissionText);
        Result result;
        result.outcome = Outcome::NoPermission;
        return result;
    }
    if (!m_prompter.askYesNo(title, backupQuestion(), core::Prompter::Icon::Information)) {
        Result result;
        result.outcome = Outcome::Cancelled;
        return result;
    }
    const bool legacyName = m_prompter.askYesNo(
        title, core::text(TextKey::BackupChooseTemplate), core::Prompter::Icon::Question);
    Result result = write(scope, templatePath(m_programFolder, legacyName));
    if (result.outcome == Outcome::Presented)
        m_prompter.information(title, backupDoneText());
    return result;
}

Backup::Result Backup::write(Scope scope, const QString &path)
{
    Result result;
    if (scope == Scope::UserRange && m_store.user.backupRange.isNone()) {
        m_prompter.information(core::standardTitle(), m_store.settings.noPermissionText);
        result.outcome = Outcome::NoPermission;
        return result;
    }
    if (!core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter)) {
        result.detail = core::text(TextKey::ConnectionFailed);
        return result;
    }
    sql::Connection &db = *m_store.sharedConnection;

    const sql::Result<QList<core::DataTableRow>> rows = core::Directory(db).dataTables();
    if (!rows)
        return fail(result, rows.error().message);
    QList<Entry> entries;
    for (const core::DataTableRow &row : rows.value())
        entries.append({ row.number, row.directoryName.value_or(QString()),
            row.tableFileName.value_or(QString()) });

    std::optional<workbook::Workbook> book;
    try {
        book.emplace(workbook::Workbook::open(path));
    } catch (const workbook::Error &error) {
        return fail(result,
            backupTemplateFailedText(
                QDir::toNativeSeparators(path), error.message() + u' ' + error.detail()));
    }
    const auto tally = std::make_shared<StreamTally>();
    try {
        fill(*book, entries, scope, result, tally);
    } catch (const BackupFailed &failure) {
        return fail(result, failure.detail);
    }

    // The tables' rows are read while the presenter saves the workbook.
    result.presentation = m_presenter.present(*book, u"数据备份"_s, {});
    result.rowsCopied = tally->rows;
    if (!tally->failure.isEmpty())
        return fail(result, tally->failure);
    if (!result.presentation.ok) {
        m_prompter.error(core::standardTitle(),
            core::text(TextKey::ReportSaveFailed) + u"\n"_s + result.presentation.message);
        result.detail = result.presentation.message;
        return result;
    }
    if (!result.presentation.opened && !result.presentation.message.isEmpty())
        m_prompter.information(core::standardTitle(), result.presentation.message);
    result.outcome = Outcome::Presented;
    return result;
}

void Backup::fill(workbook::Workbook &book, const QList<Entry> &entries, Scope scope,
    Result &result, const std::shared_ptr<StreamTally> &tally)
{
    sql::Connection &db = *m_store.sharedConnection;
    const sql::Result<QStringList> tables = db.baseTables();
    if (!tables)
        throw BackupFailed { tables.error().message };
    // Only a name the database reports, exactly as it reports it, reaches a
    // statement.
    const QSet<QString> existing(tables->begin(), tables->end());

    for (int i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries.at(i);
        const auto failed = [&entry](const QString &reason) {
            return BackupFailed { backupTableFailedText(entry.caption, entry.table, reason) };
        };
        try {
            while (book.sheetCount() <= i)
                book.addSheet();
            if (!existing.contains(entry.table))
                continue;
            if (scope == Scope::UserRange && !m_store.user.backupRange.covers(entry.number))
                continue;
            workbook::Worksheet sheet = book.sheet(i + 1);
            bool templateRowTwo = false;
            for (int column = 1; column <= kHeadingProbeColumns && !templateRowTwo; ++column)
                templateRowTwo = !sheet.cell(2, column).isEmpty();
            const sql::Result<QStringList> names = db.columnNames(entry.table);
            if (!names)
                throw failed(names.error().message);
            QVariantList heading;
            for (const QString &name : names.value())
                heading << name;
            sheet.streamRowsOnSave(
                TableStream { &db, u"select * from "_s + db.dialect().identifier(entry.table),
                    heading, templateRowTwo, entry.caption, entry.table, tally });
            QStringList others;
            for (int s = 1; s <= book.sheetCount(); ++s) {
                if (s != i + 1)
                    others << book.sheet(s).name();
            }
            sheet.rename(sheetNameFor(entry.caption, others, sheet.name()));
            ++result.tablesCopied;
        } catch (const workbook::Error &error) {
            throw failed(error.message() + u' ' + error.detail());
        }
    }
}

} // namespace data
