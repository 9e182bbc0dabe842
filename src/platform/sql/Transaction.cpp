#include "platform/sql/Transaction.h"

#include "platform/sql/Connection.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace sql {

using namespace Qt::StringLiterals;

Transaction::Transaction(Connection &connection)
    : m_connection(connection)
{
    QSqlDatabase db = m_connection.database();
    if (!db.transaction()) {
        m_status = Error { db.lastError().text(), u"begin"_s };
        return;
    }
    m_active = true;
}

Transaction::~Transaction()
{
    rollback();
}

Status Transaction::commit()
{
    if (!m_active)
        return m_status.ok() ? Status(Error { u"事务已经结束"_s, u"commit"_s }) : m_status;
    QSqlDatabase db = m_connection.database();
    if (!db.commit()) {
        const QString message = db.lastError().text();
        db.rollback();
        m_active = false;
        return Error { message, u"commit"_s };
    }
    m_active = false;
    return {};
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_connection.database().rollback();
    m_active = false;
}

} // namespace sql
