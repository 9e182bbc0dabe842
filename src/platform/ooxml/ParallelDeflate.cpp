#include "ooxml/ParallelDeflate.h"

#include "ooxml/DeflateBlocks.h"
#include "ooxml/Error.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>

namespace ooxml {

using namespace Qt::StringLiterals;

namespace {

using Compressor = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)>;

} // namespace

ParallelDeflate::ParallelDeflate(int level, int threads, Sink sink)
    : m_level(level)
    , m_sink(std::move(sink))
    , m_crc(uint32_t(crc32(0L, Z_NULL, 0)))
    , m_maxInFlight(size_t(std::max(threads, 1)) * 2 + 1)
{
    m_pending.reserve(kPieceSize);
    for (int i = 0; i < std::max(threads, 1); ++i)
        m_workers.emplace_back([this] { work(); });
}

ParallelDeflate::~ParallelDeflate()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_waiting.clear();
    }
    m_changed.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
}

int ParallelDeflate::defaultThreads()
{
    // The caller produces far faster than a worker compresses: one worker per core.
    return std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
}

void ParallelDeflate::work()
{
    const Compressor compressor(libdeflate_alloc_compressor(m_level), libdeflate_free_compressor);
    for (;;) {
        std::shared_ptr<Piece> piece;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_waiting.empty() || m_stopping; });
            if (m_stopping)
                return;
            piece = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        try {
            if (!compressor)
                throw std::bad_alloc();
            const size_t bound
                = libdeflate_deflate_compress_bound(compressor.get(), size_t(piece->input.size()));
            piece->output.resize(qsizetype(bound) + 8);
            const size_t made = libdeflate_deflate_compress(compressor.get(),
                piece->input.constData(), size_t(piece->input.size()), piece->output.data(),
                size_t(piece->output.size()));
            if (made == 0)
                throw Error(u"压缩失败"_s, u"libdeflate: output did not fit"_s);
            piece->output.truncate(qsizetype(made));
            makeDeflateStreamJoinable(piece->output);
            piece->crc = uint32_t(
                libdeflate_crc32(0, piece->input.constData(), size_t(piece->input.size())));
        } catch (...) {
            piece->failure = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            piece->done = true;
        }
        m_changed.notify_all();
    }
}

void ParallelDeflate::submit()
{
    auto piece = std::make_shared<Piece>();
    piece->input = std::move(m_pending);
    piece->length = piece->input.size();
    m_size += uint64_t(piece->length);
    m_pending = takeBuffer();
    m_pending.resize(0); // keeps the spare's memory
    m_pending.reserve(kPieceSize);
    {
        std::lock_guard lock(m_mutex);
        m_inFlight.push_back(piece);
        m_waiting.push_back(std::move(piece));
    }
    m_changed.notify_all();
}

void ParallelDeflate::submitAndKeepUp()
{
    submit();
    handOverReady(false);
    while (m_inFlight.size() >= m_maxInFlight)
        handOverReady(true);
}

void ParallelDeflate::handOverReady(bool waitForOldest)
{
    for (;;) {
        std::shared_ptr<Piece> piece;
        {
            std::unique_lock lock(m_mutex);
            if (m_inFlight.empty())
                return;
            if (waitForOldest)
                m_changed.wait(lock, [this] { return m_inFlight.front()->done; });
            else if (!m_inFlight.front()->done)
                return;
            piece = std::move(m_inFlight.front());
            m_inFlight.pop_front();
        }
        waitForOldest = false;
        if (piece->failure)
            std::rethrow_exception(piece->failure);
        m_crc = uint32_t(crc32_combine(m_crc, piece->crc, z_off_t(piece->length)));
        m_sink(piece->output);
        // The input's memory serves again for what the caller produces next.
        if (m_spares.size() < 2)
            m_spares.push_back(std::move(piece->input));
    }
}

void ParallelDeflate::write(QByteArrayView data)
{
    while (!data.isEmpty()) {
        const qsizetype room = kPieceSize - m_pending.size();
        const qsizetype taken = std::min(room, data.size());
        m_pending.append(data.first(taken));
        data = data.sliced(taken);
        if (m_pending.size() == kPieceSize) {
            submitAndKeepUp();
        }
    }
}

void ParallelDeflate::write(QByteArray &&data)
{
    if (!m_pending.isEmpty() || data.size() < kPieceSize / 2) {
        write(QByteArrayView(data));
        return;
    }
    // A chunk of its own size: compressed as one piece, without a copy.
    m_pending = std::move(data);
    submitAndKeepUp();
}

QByteArray ParallelDeflate::takeBuffer()
{
    if (m_spares.empty())
        return {};
    QByteArray spare = std::move(m_spares.back());
    m_spares.pop_back();
    return spare;
}

void ParallelDeflate::finish()
{
    if (!m_pending.isEmpty())
        submit();
    while (!m_inFlight.empty())
        handOverReady(true);
    m_sink(QByteArrayView(kDeflateEmptyFinalBlock, 2));
}

} // namespace ooxml
