#include "data/DataTableDirectory.h"

#include "core/Directory.h"
#include "core/Prompter.h"
#include "core/SchemaTables.h"
#include "core/SharedConnection.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "data/DataMessages.h"
#include "platform/sql/Transaction.h"

#include <QSet>

namespace data {

using namespace Qt::StringLiterals;

namespace {

// The letters of a format list, trimmed and upper-cased ("c, e" → {C, E}).
QSet<QString> letters(const core::NullableText &list)
{
    QSet<QString> out;
    for (const QString &piece : list.value_or(QString()).split(u',', Qt::SkipEmptyParts)) {
        const QString letter = piece.trimmed().toUpper();
        if (!letter.isEmpty())
            out.insert(letter);
    }
    return out;
}

bool hasList(const core::NullableText &list)
{
    return !list.value_or(QString()).trimmed().isEmpty();
}

} // namespace

DataTableDirectory::DataTableDirectory(core::Store &store, core::Prompter &prompter)
    : m_store(store)
    , m_prompter(prompter)
{ }

QString DataTableDirectory::allTables()
{
    return u"所有表"_s;
}

QString DataTableDirectory::columnLetter(int number)
{
    QString out;
    while (number > 0) {
        const int rest = (number - 1) % 26;
        out.prepend(QChar(u'A' + rest));
        number = (number - 1) / 26;
    }
    return out;
}

std::optional<qint64> DataTableDirectory::addDataTable()
{
    const QString title = core::standardTitle();
    if (!m_store.sharedConnection) {
        m_prompter.error(title, core::text(core::TextKey::GeneralError));
        return std::nullopt;
    }
    sql::Connection &connection = *m_store.sharedConnection;
    const auto fail = [&](const sql::Error &error) {
        m_prompter.error(
            title, core::text(core::TextKey::GeneralError) + u"\n\n"_s + error.message);
        return std::nullopt;
    };
    sql::Result<sql::Transaction> work = sql::Transaction::begin(connection);
    if (!work)
        return fail(work.error());
    const sql::Result<qint64> n = core::Directory(connection).addDataTable();
    if (!n)
        return fail(n.error());
    const QString name = core::SchemaTables::userTableName(int(n.value()));
    const sql::Result<QStringList> tables = connection.baseTables();
    if (!tables)
        return fail(tables.error());
    // An existing table of that name is used as it is, with its rows.
    if (!tables->contains(name)) {
        const sql::Result<qint64> created = connection.execute(
            connection.dialect().createTable(core::SchemaTables::userTable(name)));
        if (!created)
            return fail(created.error());
    }
    const sql::Status committed = work->commit();
    if (!committed)
        return fail(committed.error());
    const sql::Result<QString> list = core::SharedConnection::readTableList(connection);
    if (list)
        m_store.tableList = list.value();
    m_prompter.information(title, core::text(core::TextKey::DataTableAdded));
    return n.value();
}

std::optional<QStringList> DataTableDirectory::comboEntries()
{
    if (!m_store.sharedConnection) {
        m_prompter.error(core::standardTitle(), core::text(core::TextKey::GeneralError));
        return std::nullopt;
    }
    const sql::Result<QList<core::DataTableRow>> rows
        = core::Directory(*m_store.sharedConnection).dataTables();
    if (!rows) {
        m_prompter.error(core::standardTitle(),
            core::text(core::TextKey::GeneralError) + u"\n\n"_s + rows.error().message);
        return std::nullopt;
    }
    QStringList entries { allTables() };
    for (const core::DataTableRow &row : rows.value())
        entries << row.directoryName.value_or(QString());
    return entries;
}

bool DataTableDirectory::changeFieldTypes(const QString &comboText)
{
    const QString title = fieldTypeQuestionTitle();
    if (!m_prompter.askYesNo(title, fieldTypeFirstQuestion(), core::Prompter::Icon::Information))
        return false;
    if (!m_prompter.askYesNo(title, fieldTypeSecondQuestion(), core::Prompter::Icon::Information))
        return false;
    const QString standard = core::standardTitle();
    if (!m_store.sharedConnection) {
        m_prompter.error(standard, core::text(core::TextKey::GeneralError));
        return false;
    }
    sql::Connection &connection = *m_store.sharedConnection;
    core::Directory directory(connection);
    const sql::Result<QList<core::DataTableRow>> rows
        = comboText == allTables() ? directory.dataTables() : directory.dataTablesNamed(comboText);
    const sql::Result<QStringList> tables = connection.baseTables();
    if (!rows || !tables) {
        m_prompter.error(standard,
            core::text(core::TextKey::GeneralError) + u"\n\n"_s
                + (rows ? tables.error() : rows.error()).message);
        return false;
    }
    for (const core::DataTableRow &row : rows.value()) {
        if (!hasList(row.dateColumns) && !hasList(row.numberColumns))
            continue;
        const QString table = row.tableFileName.value_or(QString()).trimmed();
        if (!core::SchemaTables::isUserTableName(table) || !tables->contains(table)) {
            m_prompter.error(standard, notAUserTableText(table));
            return false;
        }
        const QSet<QString> numberLetters = letters(row.numberColumns);
        QString column;
        const auto failed = [&](const sql::Error &error) {
            m_prompter.error(
                standard, fieldTypeFailedText(table, column) + u"\n\n"_s + error.message);
            return false;
        };
        // Undone as a whole when a step fails: rows and types as they were.
        sql::Result<sql::Transaction> work = sql::Transaction::begin(connection);
        if (!work)
            return failed(work.error());
        const sql::Result<qint64> emptied
            = connection.execute(connection.dialect().deleteRows(table));
        if (!emptied)
            return failed(emptied.error());
        const sql::Result<QStringList> columns = connection.columnNames(table);
        if (!columns)
            return failed(columns.error());
        for (int i = 1; i <= 50 && i < columns->size(); ++i) {
            if (!numberLetters.contains(columnLetter(i + 1)))
                continue;
            column = columns->at(i);
            const sql::Status changed = connection.changeColumnToFloat(table, column);
            if (!changed)
                return failed(changed.error());
        }
        column.clear();
        const sql::Status committed = work->commit();
        if (!committed)
            return failed(committed.error());
    }
    m_prompter.plain(fieldTypesDoneText());
    return true;
}

} // namespace data
