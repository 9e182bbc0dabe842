#include "cli/Deadline.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace cli {

using namespace Qt::StringLiterals;

Deadline::Deadline(int seconds, std::function<void()> stop)
{
    if (seconds <= 0)
        return;
    m_thread = std::thread([this, seconds, stop = std::move(stop)] {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_cancelled; }))
            return;
        m_expired = true;
        const std::shared_ptr<sql::Cancellation> watched = m_watched;
        lock.unlock();
        if (stop)
            stop();
        if (watched)
            watched->cancel();
        lock.lock();
        if (m_wake.wait_for(lock, std::chrono::seconds(5), [this] { return m_cancelled; }))
            return;
        const QByteArray text = (expiredText(seconds) + u'\n').toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        std::fflush(stderr);
        ::_exit(kExitCode);
    });
}

Deadline::~Deadline()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void Deadline::watch(std::shared_ptr<sql::Cancellation> cancellation)
{
    std::unique_lock lock(m_mutex);
    m_watched = cancellation;
    if (!m_expired || !cancellation)
        return;
    lock.unlock();
    cancellation->cancel();
}

QString Deadline::expiredText(int seconds)
{
    return u"操作超过了 %1 秒的时限（--timeout），已中止。"_s.arg(seconds);
}

std::optional<int> Deadline::parseSeconds(const QString &text)
{
    if (text.isEmpty())
        return 600;
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (!ok || seconds < 0)
        return std::nullopt;
    return seconds;
}

} // namespace cli
