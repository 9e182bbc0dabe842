#include "platform/sql/BulkInserter.h"

#include "platform/sql/Connection.h"
#include "platform/sql/SqliteNative.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <optional>
#include <utility>

#include <sqlite3.h>

namespace sql {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kTextBlockSize = 64 * 1024;

// UTF-16 to UTF-8 into `out` (room for three bytes per unit); returns the
// bytes written. A lone surrogate becomes U+FFFD, as in QString::toUtf8.
qsizetype encodeUtf8(QStringView text, char *out)
{
    const char16_t *in = text.utf16();
    const qsizetype n = text.size();
    char *p = out;
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = in[i];
        if (c < 0x80) {
            *p++ = char(c);
            continue;
        }
        if (c < 0x800) {
            *p++ = char(0xc0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3f));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), in[++i]);
            *p++ = char(0xf0 | (c >> 18));
            *p++ = char(0x80 | ((c >> 12) & 0x3f));
            *p++ = char(0x80 | ((c >> 6) & 0x3f));
            *p++ = char(0x80 | (c & 0x3f));
            continue;
        }
        if (QChar::isSurrogate(c))
            c = 0xfffd;
        *p++ = char(0xe0 | (c >> 12));
        *p++ = char(0x80 | ((c >> 6) & 0x3f));
        *p++ = char(0x80 | (c & 0x3f));
    }
    return p - out;
}

} // namespace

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
    , m_blocks(std::move(other.m_blocks))
    , m_block(other.m_block)
    , m_used(other.m_used)
    , m_largeTexts(std::move(other.m_largeTexts))
    , m_textRun(std::move(other.m_textRun))
    , m_run(other.m_run)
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
        if (inserter.m_native)
            inserter.m_textRun.assign(
                std::size_t(sqlite3_bind_parameter_count(inserter.m_native)), 0);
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

char *BulkInserter::textSpace(qsizetype bytes)
{
    if (bytes > kTextBlockSize) {
        m_largeTexts.push_back(std::make_unique<char[]>(std::size_t(bytes)));
        return m_largeTexts.back().get();
    }
    if (m_blocks.empty() || m_used + bytes > kTextBlockSize) {
        if (!m_blocks.empty())
            ++m_block;
        if (m_block == m_blocks.size())
            m_blocks.push_back(std::make_unique<char[]>(std::size_t(kTextBlockSize)));
        m_used = 0;
    }
    char *space = m_blocks[m_block].get() + m_used;
    m_used += bytes;
    return space;
}

Status BulkInserter::bindText(int index, QStringView text)
{
    if (m_native) {
        // At most three bytes per UTF-16 unit.
        char *out = textSpace(std::max<qsizetype>(text.size() * 3, 1));
        const qsizetype bytes = encodeUtf8(text, out);
        if (sqlite3_bind_text64(
                m_native, index + 1, out, sqlite3_uint64(bytes), SQLITE_STATIC, SQLITE_UTF8)
            != SQLITE_OK)
            return nativeFailure("Unable to bind parameters");
        if (index >= 0 && std::size_t(index) < m_textRun.size())
            m_textRun[std::size_t(index)] = m_run;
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
        if (index >= 0 && std::size_t(index) < m_textRun.size())
            m_textRun[std::size_t(index)] = 0;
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
        for (std::size_t k = 0; k < m_textRun.size(); ++k) {
            if (m_textRun[k] != 0 && m_textRun[k] != m_run)
                return Error { u"第%1个参数的文字是上一次运行绑定的，没有重新绑定"_s.arg(k + 1),
                    m_statement };
        }
        const int stepped = sqlite3_step(m_native);
        // The message before the reset, which would start the statement over.
        const std::optional<Error> failed = stepped == SQLITE_DONE || stepped == SQLITE_ROW
            ? std::nullopt
            : std::optional<Error>(nativeFailure("Unable to fetch row"));
        sqlite3_reset(m_native);
        // The texts of this run are spent: their space serves the next one.
        ++m_run;
        m_block = 0;
        m_used = 0;
        m_largeTexts.clear();
        if (failed)
            return *failed;
        return {};
    }
    if (m_query && !m_query->exec())
        return m_connection->failure(m_query->lastError(), m_statement);
    return {};
}

} // namespace sql
