#include "platform/sql/BulkInserter.h"

#include "platform/sql/Connection.h"
#include "platform/sql/SqliteNative.h"

#include <QSqlError>
#include <QSqlQuery>

#include <utility>

#include <sqlite3.h>

namespace sql {

using namespace Qt::StringLiterals;

BulkInserter::BulkInserter(Connection &connection, const QString &statement)
    : m_connection(&connection)
    , m_statement(statement)
{ }

BulkInserter::BulkInserter(BulkInserter &&other) noexcept
    : m_connection(other.m_connection)
    , m_statement(std::move(other.m_statement))
    , m_handle(other.m_handle)
    , m_native(std::exchange(other.m_native, nullptr))
    , m_query(std::move(other.m_query))
{ }

BulkInserter::~BulkInserter()
{
    if (m_native)
        sqlite3_finalize(m_native);
}

Result<BulkInserter> BulkInserter::prepare(Connection &connection, const QString &statement)
{
    const QSqlDatabase db = connection.database();
    if (!db.isOpen())
        return Error { u"数据库连接已关闭"_s, statement };
    if (connection.cancellation()->isCancelled())
        return Error { Cancellation::cancelledText(), statement };
    BulkInserter inserter(connection, statement);
    inserter.m_handle
        = connection.backend() == Backend::Sqlite ? detail::sqliteHandle(db) : nullptr;
    if (inserter.m_handle) {
        const void *tail = nullptr;
        const int prepared = sqlite3_prepare16_v3(inserter.m_handle, statement.utf16(),
            int(statement.size() * qsizetype(sizeof(char16_t))), SQLITE_PREPARE_PERSISTENT,
            &inserter.m_native, &tail);
        if (prepared != SQLITE_OK)
            return inserter.nativeFailure("Unable to execute statement");
        const auto *end = reinterpret_cast<const char16_t *>(statement.utf16()) + statement.size();
        if (tail && !QStringView(static_cast<const char16_t *>(tail), end).trimmed().isEmpty())
            return inserter.nativeFailure("Unable to execute multiple statements at a time");
        return inserter;
    }
    inserter.m_query = std::make_unique<QSqlQuery>(db);
    inserter.m_query->setForwardOnly(true);
    if (!inserter.m_query->prepare(statement))
        return connection.failure(inserter.m_query->lastError(), statement);
    return inserter;
}

Error BulkInserter::nativeFailure(const char *driverText) const
{
    if (m_connection->cancellation()->isCancelled())
        return Error { Cancellation::cancelledText(), m_statement };
    return Error { detail::sqliteErrorText(m_handle, driverText), m_statement };
}

Status BulkInserter::bindText(int index, QStringView text)
{
    if (m_native) {
        // A null view would bind NULL: point an empty one at a real "".
        const char16_t *data = text.isEmpty() ? u"" : text.utf16();
        if (sqlite3_bind_text16(m_native, index + 1, data,
                int(text.size() * qsizetype(sizeof(char16_t))), SQLITE_STATIC)
            != SQLITE_OK)
            return nativeFailure("Unable to bind parameters");
        return {};
    }
    if (m_query) {
        static const QString empty = u""_s;
        m_query->bindValue(
            index, text.isEmpty() ? empty : QString::fromRawData(text.data(), text.size()));
    }
    return {};
}

Status BulkInserter::bindValue(int index, const QVariant &value)
{
    if (m_native) {
        if (detail::bindSqliteValue(m_native, index + 1, value) != SQLITE_OK)
            return nativeFailure("Unable to bind parameters");
        return {};
    }
    if (m_query)
        m_query->bindValue(index, value);
    return {};
}

Status BulkInserter::execute()
{
    if (m_connection->cancellation()->isCancelled())
        return Error { Cancellation::cancelledText(), m_statement };
    if (m_native) {
        const int stepped = sqlite3_step(m_native);
        if (stepped == SQLITE_DONE || stepped == SQLITE_ROW) {
            sqlite3_reset(m_native);
            return {};
        }
        // The message before the reset, which would start the statement over.
        const Error error = nativeFailure("Unable to fetch row");
        sqlite3_reset(m_native);
        return error;
    }
    if (m_query && !m_query->exec())
        return m_connection->failure(m_query->lastError(), m_statement);
    return {};
}

} // namespace sql
