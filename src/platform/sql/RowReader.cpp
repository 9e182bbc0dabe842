#include "platform/sql/RowReader.h"

#include "platform/sql/Connection.h"
#include "platform/sql/SqliteNative.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <utility>

#include <sqlite3.h>

namespace sql {

using namespace Qt::StringLiterals;

RowReader::RowReader(Connection &connection, const QString &statement)
    : m_connection(&connection)
    , m_statement(statement)
{ }

RowReader::RowReader(RowReader &&other) noexcept
    : m_connection(other.m_connection)
    , m_statement(std::move(other.m_statement))
    , m_columns(std::move(other.m_columns))
    , m_handle(other.m_handle)
    , m_native(std::exchange(other.m_native, nullptr))
    , m_query(std::move(other.m_query))
{ }

RowReader::~RowReader()
{
    finish();
}

void RowReader::finish()
{
    // Finalized at the end of the rows, so the statement's read lock goes
    // with the last row and nothing is left open under Qt SQL's feet.
    if (m_native)
        sqlite3_finalize(m_native);
    m_native = nullptr;
    m_query.reset();
}

Result<RowReader> RowReader::open(
    Connection &connection, const QString &statement, const QVariantList &values)
{
    const QSqlDatabase db = connection.database();
    if (!db.isOpen())
        return Error { u"数据库连接已关闭"_s, statement };
    if (connection.cancellation()->isCancelled())
        return Error { Cancellation::cancelledText(), statement };
    RowReader reader(connection, statement);
    sqlite3 *handle = connection.backend() == Backend::Sqlite ? detail::sqliteHandle(db) : nullptr;
    const Status opened = handle ? reader.openSqlite(handle, values) : reader.openQt(values);
    if (!opened)
        return opened.error();
    return reader;
}

Error RowReader::nativeFailure(const char *driverText) const
{
    if (m_connection->cancellation()->isCancelled())
        return Error { Cancellation::cancelledText(), m_statement };
    return Error { detail::sqliteErrorText(m_handle, driverText), m_statement };
}

Status RowReader::openSqlite(sqlite3 *handle, const QVariantList &values)
{
    m_handle = handle;
    const void *tail = nullptr;
    const int prepared = sqlite3_prepare16_v2(handle, m_statement.utf16(),
        int(m_statement.size() * qsizetype(sizeof(char16_t))), &m_native, &tail);
    if (prepared != SQLITE_OK) {
        const Error error = nativeFailure("Unable to execute statement");
        finish();
        return error;
    }
    // One statement per run, as Qt SQL allows: a second one after ";" is
    // refused rather than silently dropped.
    if (tail) {
        const auto *end
            = reinterpret_cast<const char16_t *>(m_statement.utf16()) + m_statement.size();
        const QStringView rest(static_cast<const char16_t *>(tail), end);
        if (!rest.trimmed().isEmpty()) {
            const Error error = nativeFailure("Unable to execute multiple statements at a time");
            finish();
            return error;
        }
    }
    if (!m_native)
        return {}; // only blanks or comments: no rows
    if (sqlite3_bind_parameter_count(m_native) != values.size()) {
        finish();
        return Error { QCoreApplication::translate("QSQLiteResult", "Parameter count mismatch"),
            m_statement };
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (detail::bindSqliteValue(m_native, int(i) + 1, values.at(i)) != SQLITE_OK) {
            const Error error = nativeFailure("Unable to bind parameters");
            finish();
            return error;
        }
    }
    const int count = sqlite3_column_count(m_native);
    m_columns.reserve(count);
    for (int c = 0; c < count; ++c) {
        // Qt SQL names a column without its quotes.
        QString name
            = QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_name16(m_native, c)));
        m_columns << name.remove(u'"');
    }
    return {};
}

Status RowReader::openQt(const QVariantList &values)
{
    m_query = std::make_unique<QSqlQuery>(m_connection->database());
    m_query->setForwardOnly(true);
    bool ran = false;
    if (values.isEmpty()) {
        ran = m_query->exec(m_statement);
    } else if (m_query->prepare(m_statement)) {
        for (const QVariant &value : values)
            m_query->addBindValue(value);
        ran = m_query->exec();
    }
    if (!ran) {
        const Error error = m_connection->failure(m_query->lastError(), m_statement);
        finish();
        return error;
    }
    const QSqlRecord record = m_query->record();
    m_columns.reserve(record.count());
    for (int c = 0; c < record.count(); ++c)
        m_columns << record.fieldName(c);
    return {};
}

Result<bool> RowReader::next(QVariantList &row)
{
    if (m_native) {
        if (m_connection->cancellation()->isCancelled()) {
            finish();
            return Error { Cancellation::cancelledText(), m_statement };
        }
        const int stepped = sqlite3_step(m_native);
        if (stepped == SQLITE_DONE) {
            finish();
            return false;
        }
        if (stepped != SQLITE_ROW) {
            const Error error = nativeFailure("Unable to fetch row");
            finish();
            return error;
        }
        const int count = int(m_columns.size());
        row.resize(count);
        QVariant *values = row.data();
        for (int c = 0; c < count; ++c) {
            switch (sqlite3_column_type(m_native, c)) {
            case SQLITE_INTEGER:
                values[c] = QVariant(qlonglong(sqlite3_column_int64(m_native, c)));
                break;
            case SQLITE_FLOAT:
                values[c] = QVariant(sqlite3_column_double(m_native, c));
                break;
            case SQLITE_NULL:
                // Qt SQL's NULL: a null QVariant of type QString.
                values[c] = QVariant(QMetaType::fromType<QString>());
                break;
            case SQLITE_BLOB: {
                const void *bytes = sqlite3_column_blob(m_native, c);
                values[c] = QVariant(QByteArray(
                    static_cast<const char *>(bytes), sqlite3_column_bytes(m_native, c)));
                break;
            }
            default: {
                // Stored as UTF-8: decoded by Qt (fast on ASCII) rather than
                // converted by SQLite into a buffer of its own first. An
                // empty text stays an empty (not null) string, as in Qt SQL.
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_native, c));
                const int size = sqlite3_column_bytes(m_native, c);
                values[c] = QVariant(size == 0 ? QString(u""_s) : QString::fromUtf8(text, size));
                break;
            }
            }
        }
        return true;
    }
    if (!m_query)
        return false;
    if (!m_query->next()) {
        if (m_query->lastError().isValid()) {
            const Error error = m_connection->failure(m_query->lastError(), m_statement);
            finish();
            return error;
        }
        finish();
        return false;
    }
    const int count = int(m_columns.size());
    row.resize(count);
    for (int c = 0; c < count; ++c)
        row[c] = m_query->value(c);
    return true;
}

} // namespace sql
