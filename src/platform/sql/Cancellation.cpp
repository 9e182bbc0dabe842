#include "platform/sql/Cancellation.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace sql {

using namespace Qt::StringLiterals;

namespace {

// Called by SQLite every few thousand steps of a statement: a non-zero
// answer ends the statement with SQLITE_INTERRUPT. Unlike sqlite3_interrupt
// alone, this also ends a statement that starts after cancel().
int sqliteProgress(void *cancellation)
{
    return static_cast<Cancellation *>(cancellation)->poll() ? 1 : 0;
}

} // namespace

Cancellation::~Cancellation()
{
    detach();
}

QString Cancellation::cancelledText()
{
    return u"操作已取消。"_s;
}

void Cancellation::cancel()
{
    // The stops run under the lock, so a registration that ends at the same
    // time waits for them instead of leaving one to call a destroyed object.
    std::lock_guard lock(m_mutex);
    if (m_cancelled.exchange(true, std::memory_order_acq_rel))
        return;
    if (m_sqlite)
        sqlite3_interrupt(static_cast<sqlite3 *>(m_sqlite));
    if (m_pgCancel) {
        // PQcancel is safe from any thread; a failure to reach the server
        // leaves the statement to its statement_timeout.
        char error[256];
        (void)PQcancel(static_cast<PGcancel *>(m_pgCancel), error, int(sizeof error));
    }
    for (const auto &entry : m_stops)
        entry.second();
}

void Cancellation::setPollHandler(std::function<void()> handler)
{
    m_pollHandler = std::move(handler);
    m_lastPoll = std::chrono::steady_clock::now();
}

bool Cancellation::poll()
{
    if (m_pollHandler && !m_polling) {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastPoll >= std::chrono::milliseconds(50)) {
            m_lastPoll = now;
            m_polling = true;
            m_pollHandler();
            m_polling = false;
        }
    }
    return isCancelled();
}

void Cancellation::reset()
{
    m_cancelled.store(false, std::memory_order_release);
}

void Cancellation::attach(const QSqlDatabase &database)
{
    if (!database.isOpen() || !database.driver())
        return;
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || !handle.constData())
        return;
    void *pointer = *static_cast<void *const *>(handle.constData());
    const QByteArray type = handle.typeName();
    if (type == "sqlite3*")
        attachSqlite(pointer);
    // libpq's PGconn is "struct pg_conn"; Qt names the type either way.
    else if (type == "PGconn*" || type == "pg_conn*")
        attachPostgresql(pointer);
}

void Cancellation::attachSqlite(void *sqlite)
{
    std::lock_guard lock(m_mutex);
    m_sqlite = sqlite;
    if (m_sqlite)
        sqlite3_progress_handler(static_cast<sqlite3 *>(m_sqlite), 1000, sqliteProgress, this);
}

void Cancellation::attachPostgresql(void *pgconn)
{
    std::lock_guard lock(m_mutex);
    if (m_pgCancel)
        PQfreeCancel(static_cast<PGcancel *>(m_pgCancel));
    m_pgCancel = pgconn ? PQgetCancel(static_cast<PGconn *>(pgconn)) : nullptr;
}

void Cancellation::detach()
{
    std::lock_guard lock(m_mutex);
    if (m_sqlite)
        sqlite3_progress_handler(static_cast<sqlite3 *>(m_sqlite), 0, nullptr, nullptr);
    m_sqlite = nullptr;
    if (m_pgCancel)
        PQfreeCancel(static_cast<PGcancel *>(m_pgCancel));
    m_pgCancel = nullptr;
}

Cancellation::Registration Cancellation::onCancel(
    const std::shared_ptr<Cancellation> &self, std::function<void()> stop)
{
    int id = 0;
    {
        std::lock_guard lock(self->m_mutex);
        if (!self->isCancelled()) {
            id = self->m_nextId++;
            self->m_stops.emplace(id, std::move(stop));
        }
    }
    if (id == 0) {
        stop();
        return {};
    }
    return Registration(self, id);
}

void Cancellation::unregister(int id)
{
    std::lock_guard lock(m_mutex);
    m_stops.erase(id);
}

Cancellation::Registration::Registration(std::weak_ptr<Cancellation> owner, int id)
    : m_owner(std::move(owner))
    , m_id(id)
{ }

Cancellation::Registration::Registration(Registration &&other) noexcept
    : m_owner(std::move(other.m_owner))
    , m_id(other.m_id)
{
    other.m_id = 0;
}

Cancellation::Registration::~Registration()
{
    if (m_id == 0)
        return;
    if (const std::shared_ptr<Cancellation> owner = m_owner.lock())
        owner->unregister(m_id);
}

} // namespace sql
