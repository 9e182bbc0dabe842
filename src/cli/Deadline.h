#pragma once

#include "platform/sql/Cancellation.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace cli {

// The --timeout of a command: after `seconds` it calls `stop` (on its own
// thread; e.g. script::Engine::interrupt) and cancels the connection given to
// watch() (the running statement and the scripts on it; see
// sql::Cancellation) so the command can end by itself;
// when the command has not ended 5 seconds later (a statement the server
// never answers), it prints `message` to standard error and ends the process
// with exit code 124. Output files are only ever renamed into place, so an
// ended process leaves no half-written file. 0 seconds: no limit. Destroying
// the deadline cancels it.
class Deadline
{
public:
    static constexpr int kExitCode = 124;

    Deadline(int seconds, std::function<void()> stop);
    ~Deadline();
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

    // Cancels `cancellation` when the time runs out, at once when it has
    // run out already (the connection opened late, after a slow sign-in).
    void watch(std::shared_ptr<sql::Cancellation> cancellation);

    // Whether the time ran out (stop was called).
    bool expired() const { return m_expired; }
    // "操作超过了 N 秒的时限（--timeout），已中止。"
    static QString expiredText(int seconds);

    // The value of --timeout: a whole number of seconds, 0 or more; nullopt
    // for anything else. An empty text gives the default, 600.
    static std::optional<int> parseSeconds(const QString &text);

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_cancelled = false;
    std::atomic<bool> m_expired = false;
    std::shared_ptr<sql::Cancellation> m_watched;
    std::thread m_thread;
};

} // namespace cli
