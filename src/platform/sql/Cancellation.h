#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QSqlDatabase;

namespace sql {

// Ends the work running on one Connection, from any thread: a deadline or a
// cancel button calls cancel(). From then on, until reset():
//  - the statement running now ends with an error: SQLite through
//    sqlite3_interrupt and a progress handler that also ends every later
//    statement on the connection (including those run through Qt SQL
//    directly, e.g. by scripts); PostgreSQL through PQcancel; SQL Server has
//    no way in through Qt SQL, its query time-out bounds a statement there;
//  - Connection refuses new statements with cancelledText(), except the
//    ones that end a transaction (a rollback must still undo the work);
//  - every stop registered with onCancel() is called once (a script engine
//    running on the connection).
//
// Connection owns one and hands out a shared pointer, so a deadline thread
// may hold it beyond the connection's life: after the connection closes,
// cancel() only sets the flag.
class Cancellation
{
public:
    Cancellation() = default;
    ~Cancellation();
    Cancellation(const Cancellation &) = delete;
    Cancellation &operator=(const Cancellation &) = delete;

    void cancel();
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    // Lets statements run again (a new report on the same connection).
    void reset();

    // The window of the work on this connection: `handler` is called on the
    // working thread now and then while a SQLite statement or a script on
    // the connection runs (at most every 50 ms), so the window can paint and
    // its cancel button can call cancel(). Set, cleared (an empty function)
    // and called on the working thread only.
    void setPollHandler(std::function<void()> handler);
    // Calls the handler when one is set and its time has come (never from
    // inside itself); returns isCancelled(). For script engines' polls.
    bool poll();

    // "操作已取消。"
    static QString cancelledText();

    // A stop registered with onCancel(); unregisters it when destroyed.
    class [[nodiscard]] Registration
    {
    public:
        Registration() = default;
        Registration(Registration &&other) noexcept;
        Registration &operator=(Registration &&) = delete;
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;
        ~Registration();

    private:
        friend class Cancellation;
        Registration(std::weak_ptr<Cancellation> owner, int id);
        std::weak_ptr<Cancellation> m_owner;
        int m_id = 0;
    };

    // Calls `stop` on cancel() (on the cancelling thread, under the lock: it
    // must not call back into this object), or at once when the connection
    // is cancelled already. `self` is the shared pointer the
    // connection hands out.
    static Registration onCancel(
        const std::shared_ptr<Cancellation> &self, std::function<void()> stop);

    // The open Qt SQL connection whose statements cancel() ends (SQLite and
    // PostgreSQL; others are left alone), and the end of that. Detach before
    // the connection closes; destroying this object detaches too.
    void attach(const QSqlDatabase &database);
    void detach();

private:
    void unregister(int id);
    void attachSqlite(void *sqlite);
    void attachPostgresql(void *pgconn);

    mutable std::mutex m_mutex;
    std::atomic<bool> m_cancelled = false;
    void *m_sqlite = nullptr;
    void *m_pgCancel = nullptr; // PGcancel*
    std::map<int, std::function<void()>> m_stops;
    std::function<void()> m_pollHandler;
    std::chrono::steady_clock::time_point m_lastPoll;
    bool m_polling = false;
    int m_nextId = 1;
};

} // namespace sql
