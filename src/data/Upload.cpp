#include "data/Upload.h"

#include "core/Directory.h"
#include "core/Prompter.h"
#include "core/SchemaTables.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "data/DataMessages.h"
#include "data/ScriptRunner.h"
#include "ooxml/SafeWrite.h"
#include "platform/sql/BulkInserter.h"
#include "platform/sql/Connection.h"
#include "platform/sql/Transaction.h"
#include "workbook/Workbook.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace data {

using namespace Qt::StringLiterals;

namespace {

constexpr int kPersonNameLength = 20; // 上传人 nvarchar(20)
constexpr int kFieldListLength = 1000; // datatable.查询字段 nvarchar(1000)
constexpr int kProgressStep = 500;

// The condition of the "替换" deletion: every row not audited.
const QString kNotAudited = u"审核状态 is null  or 审核状态<>'已审核'"_s;

QString textOr(const core::NullableText &text, const QString &fallback)
{
    return text ? *text : fallback;
}

// The length of data column k as created (字段1 … 字段50).
int dataColumnLength()
{
    for (const sql::ColumnDefinition &column : core::SchemaTables::table(u"table1"_s).columns)
        if (column.name == u"字段1")
            return column.length;
    return 50;
}

} // namespace

struct Upload::Plan
{
    QString table;
    QString mode;
    QString uploadCode;
    UploadSheet sheet;
    QStringList currentNames; // names of data columns 1 … 50
    bool renames = false;
};

Upload::Upload(core::Store &store, core::Prompter &prompter, QString programFolder)
    : m_store(store)
    , m_prompter(prompter)
    , m_programFolder(std::move(programFolder))
{ }

bool Upload::refuse(UploadResult &result, const QString &text, const QString &title)
{
    result.outcome = UploadOutcome::Refused;
    result.message = text;
    m_prompter.information(title.isEmpty() ? core::standardTitle() : title, text);
    return false;
}

bool Upload::fail(UploadResult &result, const QString &text)
{
    result.outcome = UploadOutcome::Failed;
    result.message = messages::uploadFailed() + u"\n\n"_s + text;
    m_prompter.information(core::standardTitle(), result.message);
    return false;
}

UploadResult Upload::run(const UploadTarget &target, const UploadOptions &options)
{
    UploadResult result;
    std::optional<Plan> plan = prepare(target, options, result);
    if (!plan)
        return result;
    if (options.checkOnly) {
        result.outcome = UploadOutcome::Checked;
        return result;
    }
    write(*plan, options, result);
    return result;
}

std::optional<core::DataTableRow> Upload::checkTarget(
    const UploadTarget &target, UploadResult &result)
{
    if (!m_store.user.uploadRange.covers(target.tableNumber)) {
        refuse(result, m_store.settings.noPermissionText);
        return std::nullopt;
    }
    if (target.closingStatus.trimmed() == u"已结账") {
        refuse(result, messages::uploadClosed());
        return std::nullopt;
    }
    if (!m_store.sharedConnection || !m_store.sharedConnection->isOpen()) {
        fail(result, core::text(core::TextKey::ConnectionFailed));
        return std::nullopt;
    }
    const sql::Result<std::optional<core::DataTableRow>> read
        = core::Directory(*m_store.sharedConnection).dataTable(target.table);
    if (!read) {
        fail(result, read.error().message);
        return std::nullopt;
    }
    if (!read.value()) {
        fail(result, messages::tableNotInDirectory(target.table));
        return std::nullopt;
    }
    if (m_store.user.personName.size() > kPersonNameLength) {
        refuse(result, messages::personNameTooLong(kPersonNameLength));
        return std::nullopt;
    }
    return **read;
}

bool Upload::checkColumns(const core::DataTableRow &row, Plan &plan, UploadResult &result)
{
    sql::Connection &connection = *m_store.sharedConnection;
    const sql::Result<QStringList> columns = connection.columnNames(plan.table);
    if (!columns) {
        fail(result, columns.error().message);
        return false;
    }
    if (columns->size() < UploadSheet::kMaxColumns + 1) {
        fail(result, messages::tableNotInDirectory(plan.table));
        return false;
    }
    const QStringList audit = core::SchemaTables::auditColumns();
    QString columnList = u"/"_s;
    for (const QString &name : columns.value())
        if (!audit.contains(name))
            columnList += name + u'/';
    plan.currentNames = columns->mid(1, UploadSheet::kMaxColumns);
    // PostgreSQL folds unquoted names to lower case, so a caption and the
    // column it named may differ in case there.
    const Qt::CaseSensitivity cs = connection.backend() == sql::Backend::Postgresql
        ? Qt::CaseInsensitive
        : Qt::CaseSensitive;
    plan.renames = columnList.compare(plan.sheet.captionList(), cs) != 0;

    if (plan.renames && textOr(row.renameLock, u"无"_s).trimmed() == u"是") {
        const sql::Result<QVariant> any = connection.scalar(
            u"Select 序号 From "_s + connection.dialect().identifier(plan.table));
        if (!any) {
            fail(result, any.error().message);
            return false;
        }
        if (!any->isNull()) {
            refuse(result, messages::renameLocked(), messages::uploadTitle());
            return false;
        }
    }

    return true;
}

std::optional<Upload::Plan> Upload::prepare(
    const UploadTarget &target, const UploadOptions &options, UploadResult &result)
{
    const std::optional<core::DataTableRow> found = checkTarget(target, result);
    if (!found)
        return std::nullopt;
    const core::DataTableRow &row = *found;
    sql::Connection &connection = *m_store.sharedConnection;

    const QString workbookName = textOr(row.uploadWorkbook, QString()).trimmed();
    result.workbookPath = options.workbookPath.isEmpty()
        ? QDir(m_programFolder).filePath(QString(workbookName).replace(u'\\', u'/'))
        : options.workbookPath;
    UploadSheetSettings settings;
    settings.maxRows = int(row.uploadMaxRows.value_or(100));
    settings.dateColumns = textOr(row.dateColumns, QString());
    settings.numberColumns = textOr(row.numberColumns, QString());
    settings.cellLength = dataColumnLength();
    settings.backend = connection.backend();

    Plan plan;
    plan.table = target.table;
    plan.mode = options.mode.trimmed();
    plan.uploadCode = textOr(row.uploadCode, QString()).trimmed();
    const QString shownName = QFileInfo(result.workbookPath).fileName();
    try {
        // Read only: a legacy workbook is read as it is, and nothing is ever saved.
        workbook::Workbook book
            = workbook::Workbook::open(result.workbookPath, {}, workbook::OpenMode::ReadOnly);
        plan.sheet = UploadSheet::read(book.sheet(int(row.uploadSheet.value_or(1))), settings);
    } catch (const workbook::Error &error) {
        fail(result, messages::workbookUnreadable(shownName, error.message()));
        return std::nullopt;
    }

    const UploadSheet &sheet = plan.sheet;
    const int sheetIndex = int(row.uploadSheet.value_or(1));
    switch (sheet.captionCheck()) {
    case UploadSheet::CaptionCheck::Passed:
        break;
    case UploadSheet::CaptionCheck::Duplicate:
        refuseCaptions(sheet,
            (workbookName.isEmpty() ? shownName : workbookName)
                + core::text(core::TextKey::UploadDuplicateCaption),
            sheetIndex, options, result);
        return std::nullopt;
    case UploadSheet::CaptionCheck::SpecialCharacter:
    case UploadSheet::CaptionCheck::Refused:
        refuseCaptions(sheet, sheet.captionMessage(), sheetIndex, options, result);
        return std::nullopt;
    }
    if (sheet.newFieldList().size() > kFieldListLength) {
        refuse(result, messages::fieldListTooLong());
        return std::nullopt;
    }

    if (!checkColumns(row, plan, result))
        return std::nullopt;

    if (sheet.hasBadCells()) {
        reportBadCells(sheet, sheetIndex, options, result);
        return std::nullopt;
    }
    result.firstRowBeyondCap = sheet.firstRowBeyondCap();
    return plan;
}

void Upload::reportBadCells(
    const UploadSheet &sheet, int sheetIndex, const UploadOptions &options, UploadResult &result)
{
    result.outcome = UploadOutcome::BadCells;
    result.badCells = sheet.badCells();
    result.badCellCount = sheet.badCellCount();
    result.message = result.badCells.first().message;
    m_prompter.plain(result.message);
    offerMarkedCopy(sheetIndex, options, result);
}

void Upload::refuseCaptions(const UploadSheet &sheet, const QString &text, int sheetIndex,
    const UploadOptions &options, UploadResult &result)
{
    refuse(result, text);
    // The caption the refusal names is the one cell to mark.
    const int column = std::max(1, sheet.captionColumn());
    result.badCells = { BadCell { 1, column, sheet.captions().value(column - 1), text } };
    result.badCellCount = 1;
    offerMarkedCopy(sheetIndex, options, result);
}

void Upload::offerMarkedCopy(int sheetIndex, const UploadOptions &options, UploadResult &result)
{
    switch (options.markedCopy) {
    case MarkedCopy::Skip:
        return;
    case MarkedCopy::Offer:
        if (options.checkOnly
            || !m_prompter.askYesNo(
                core::standardTitle(), messages::offerMarkedCopy(result.badCellCount)))
            return;
        break;
    case MarkedCopy::Save:
        break;
    }
    try {
        result.markedCopyPath = saveMarkedCopy(result.workbookPath, sheetIndex, result.badCells,
            QDir(m_programFolder).filePath(u"报表输出"_s));
        m_prompter.information(
            core::standardTitle(), messages::markedCopySaved(result.markedCopyPath));
    } catch (const workbook::Error &error) {
        m_prompter.information(core::standardTitle(), messages::markedCopyFailed(error.message()));
    }
}

QString Upload::saveMarkedCopy(const QString &workbookPath, int sheetIndex,
    const QList<BadCell> &badCells, const QString &folder)
{
    // Opened for editing but never saved under its own name: the copy is a
    // new file. A legacy workbook is converted at the first mark.
    workbook::Workbook book = workbook::Workbook::open(workbookPath);
    workbook::Worksheet sheet = book.sheet(sheetIndex);
    for (const BadCell &cell : badCells) {
        sheet.setFillColor(cell.row, cell.column, messages::kMarkColor);
        sheet.setComment(cell.row, cell.column, cell.message, messages::markAuthor());
    }
    const QByteArray content = book.saveToData();
    if (!QDir().mkpath(folder))
        throw workbook::FileError(messages::markedCopyFolder(folder));
    const QString path = ooxml::createNumberedFile(folder,
        QFileInfo(workbookPath).completeBaseName() + u"-错误标注-"_s
            + QDateTime::currentDateTime().toString(u"yyyyMMddHHmmss"_s),
        u".xlsx"_s);
    try {
        ooxml::writeFileSafely(path, content);
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    return path;
}

sql::Status Upload::rename(sql::Connection &connection, const Plan &plan)
{
    const sql::Dialect &dialect = connection.dialect();
    const QStringList &headers = plan.sheet.headerNames();
    for (int k = 1; k <= UploadSheet::kMaxColumns; ++k) {
        const QString &current = plan.currentNames.at(k - 1);
        if (current.startsWith(u"字段"_s))
            continue;
        const sql::Result<qint64> done = connection.execute(
            dialect.renameColumn(plan.table, current, u"字段"_s + QString::number(k)));
        if (!done)
            return done.error();
    }
    for (int k = 1; k <= UploadSheet::kMaxColumns; ++k) {
        const QString &header = headers.at(k - 1);
        if (header.startsWith(u"字段"_s))
            break;
        const sql::Result<qint64> done = connection.execute(
            dialect.renameColumn(plan.table, u"字段"_s + QString::number(k), header));
        if (!done)
            return done.error();
    }
    return {};
}

sql::Status Upload::insertRows(
    sql::Connection &connection, const Plan &plan, const UploadOptions &options, bool *cancelled)
{
    const UploadSheet &sheet = plan.sheet;
    const sql::Dialect &dialect = connection.dialect();
    QStringList names;
    QStringList marks;
    for (int k = 0; k < sheet.columnCount(); ++k) {
        names << dialect.identifier(sheet.headerNames().at(k));
        marks << u"?"_s;
    }
    names << u"上传人"_s;
    marks << u"?"_s;
    const QString statement = u"insert into "_s + dialect.identifier(plan.table) + u" ("_s
        + names.join(u',') + u") values("_s + marks.join(u',') + u')';

    sql::Result<sql::BulkInserter> insert = sql::BulkInserter::prepare(connection, statement);
    if (!insert)
        return insert.error();
    const auto rowFailed = [&](int i, const sql::Error &error) {
        return sql::Error { u"第%1行：%2"_s.arg(i + 2).arg(error.message), statement };
    };
    // The person is the same on every row: bound once, it stays bound.
    if (const sql::Status bound = insert->bindValue(sheet.columnCount(), m_store.user.personName);
        !bound)
        return rowFailed(0, bound.error());
    for (int i = 0; i < sheet.rowCount(); ++i) {
        for (int k = 0; k < sheet.columnCount(); ++k) {
            // The sheet's own text, bound as it stands (no QString per cell).
            if (const sql::Status bound = insert->bindText(k, sheet.value(i, k)); !bound)
                return rowFailed(i, bound.error());
        }
        if (const sql::Status done = insert->execute(); !done)
            return rowFailed(i, done.error());
        if (options.progress && (i + 1) % kProgressStep == 0
            && !options.progress(i + 1, sheet.rowCount())) {
            *cancelled = true;
            return {};
        }
    }
    return {};
}

void Upload::write(const Plan &plan, const UploadOptions &options, UploadResult &result)
{
    sql::Connection &connection = *m_store.sharedConnection;
    const sql::Dialect &dialect = connection.dialect();
    sql::Result<sql::Transaction> begun = sql::Transaction::begin(connection);
    if (!begun) {
        fail(result, messages::databaseRefused(begun.error().message));
        return;
    }
    sql::Transaction &transaction = begun.value();
    // Rolled back before the message shows, so no lock is held while it is open.
    auto abort = [&](const QString &text) {
        (void)transaction.rollback();
        fail(result, text);
    };
    if (plan.renames) {
        if (const sql::Status renamed = rename(connection, plan); !renamed) {
            abort(messages::databaseRefused(renamed.error().message));
            return;
        }
    }
    const sql::Result<qint64> listed
        = connection.execute(u"UPDATE datatable SET 查询字段=? WHERE 数据表文件名=?"_s,
            { plan.sheet.newFieldList(), plan.table });
    if (!listed) {
        abort(messages::databaseRefused(listed.error().message));
        return;
    }

    if (plan.sheet.rowCount() == 0) {
        if (const sql::Status committed = transaction.commit(); !committed) {
            abort(messages::databaseRefused(committed.error().message));
            return;
        }
        result.outcome = UploadOutcome::NoData;
        result.newFieldList = plan.sheet.newFieldList();
        result.message = core::text(core::TextKey::UploadNoData);
        m_prompter.information(messages::uploadTitle(), result.message);
        return;
    }

    if (plan.mode == u"替换") {
        const sql::Result<qint64> deleted
            = connection.execute(dialect.deleteRows(plan.table, kNotAudited));
        if (!deleted) {
            abort(messages::databaseRefused(deleted.error().message));
            return;
        }
    }
    bool cancelled = false;
    if (const sql::Status inserted = insertRows(connection, plan, options, &cancelled); !inserted) {
        abort(messages::databaseRefused(inserted.error().message));
        return;
    }
    if (cancelled) {
        (void)transaction.rollback();
        result.outcome = UploadOutcome::Cancelled;
        result.message = messages::cancelled();
        m_prompter.information(core::standardTitle(), result.message);
        return;
    }
    if (!plan.uploadCode.isEmpty()) {
        if (const std::optional<QString> failed
            = ScriptRunner(connection, m_prompter).run(plan.uploadCode)) {
            abort(messages::scriptFailed(*failed));
            return;
        }
    }
    if (const sql::Status committed = transaction.commit(); !committed) {
        abort(messages::databaseRefused(committed.error().message));
        return;
    }

    result.outcome = UploadOutcome::Committed;
    result.newFieldList = plan.sheet.newFieldList();
    result.uploaded = plan.sheet.rowCount();
    result.message = core::text(core::TextKey::UploadSucceeded)
        + (plan.sheet.firstRowBeyondCap() != 0 ? messages::rowsBeyondCap(
               result.uploaded, plan.sheet.firstRowBeyondCap(), result.uploaded)
                                               : messages::uploadedRows(result.uploaded));
    m_prompter.information(core::standardTitle(), result.message);
}

} // namespace data
