#pragma once

// One raw deflate stream made of pieces compressed on worker threads.
//
// What write() passes is cut into pieces of kPieceSize bytes; each piece is
// compressed on its own (libdeflate) and made joinable (see DeflateBlocks.h),
// and the compressed pieces are handed to the sink in order, on the caller's
// thread, as they become ready. finish() hands over the rest and the empty
// final block. The size and CRC-32 of everything written are kept.
//
// A failure on a worker (out of memory, a piece that would not compress) is
// thrown by the next write() or finish() as ooxml::Error; so is one thrown
// by the sink.

#include <QByteArray>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ooxml {

class ParallelDeflate
{
public:
    using Sink = std::function<void(QByteArrayView compressed)>;
    static constexpr qsizetype kPieceSize = qsizetype(1) << 20;

    // `level` as libdeflate counts (1 fastest … 12); `threads` workers (at least one).
    ParallelDeflate(int level, int threads, Sink sink);
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate &) = delete;
    ParallelDeflate &operator=(const ParallelDeflate &) = delete;

    void write(QByteArrayView data);
    // The same for a chunk the caller gives away: one of at least half a
    // piece becomes a piece of its own without being copied.
    void write(QByteArray &&data);
    // Memory of a compressed piece's input, for the caller's next chunk
    // (empty when there is none).
    QByteArray takeBuffer();
    // Compresses what is left, waits for every piece and ends the stream.
    // No write() is allowed afterwards.
    void finish();

    uint64_t size() const { return m_size; }
    uint32_t crc() const { return m_crc; }

    // Workers for a stream on this machine: one per core, at most four.
    static int defaultThreads();

private:
    struct Piece
    {
        QByteArray input;
        qsizetype length = 0;
        QByteArray output;
        uint32_t crc = 0;
        bool done = false;
        std::exception_ptr failure;
    };

    void submit();
    // Submits the pending piece, hands over what is ready and waits while too many are in flight.
    void submitAndKeepUp();
    void handOverReady(bool waitForOldest);
    void work();

    int m_level;
    Sink m_sink;
    QByteArray m_pending;
    uint64_t m_size = 0;
    uint32_t m_crc = 0;
    size_t m_maxInFlight;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Piece>> m_inFlight; // in stream order
    std::deque<std::shared_ptr<Piece>> m_waiting; // not taken by a worker yet
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
    std::vector<QByteArray> m_spares; // inputs of handed-over pieces, caller's thread only
};

} // namespace ooxml
