#include "platform/sql/Transaction.h"

#include "platform/sql/Connection.h"

#include <utility>

namespace sql {

using namespace Qt::StringLiterals;

Result<Transaction> Transaction::begin(Connection &connection)
{
    const Status started = connection.beginTransaction();
    if (!started)
        return started.error();
    return Transaction(connection, connection.transactionDepth());
}

Transaction::Transaction(Connection &connection, int level)
    : m_connection(&connection)
    , m_level(level)
{ }

Transaction::Transaction(Transaction &&other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr))
    , m_level(other.m_level)
{ }

Transaction::~Transaction()
{
    if (!isActive())
        return;
    // Inner transactions still open are undone with this one.
    while (m_connection->transactionDepth() >= m_level) {
        if (!m_connection->rollbackTransaction())
            break;
    }
}

Status Transaction::checkInnermost() const
{
    if (!isActive())
        return Error { u"事务已经结束"_s, {} };
    if (m_connection->transactionDepth() != m_level)
        return Error { u"内层事务还没有结束，不能先结束外层事务"_s, {} };
    return {};
}

Status Transaction::commit()
{
    const Status innermost = checkInnermost();
    if (!innermost)
        return innermost;
    Connection *connection = std::exchange(m_connection, nullptr);
    return connection->commitTransaction();
}

Status Transaction::rollback()
{
    if (isActive() && m_connection->transactionDepth() < m_level) {
        // The connection was closed or an outer transaction ended first:
        // nothing of this one is left to undo.
        m_connection = nullptr;
        return {};
    }
    const Status innermost = checkInnermost();
    if (!innermost)
        return innermost;
    Connection *connection = std::exchange(m_connection, nullptr);
    return connection->rollbackTransaction();
}

} // namespace sql
