#pragma once

// Zip container of OOXML packages.
//
// ZipReader reads the central directory of a package held in memory (zip64
// included) and inflates entries on request, checking size and CRC. Damaged
// input (bad directory, entry out of range, wrong CRC, unknown method, entry
// larger than kMaxEntrySize, more inflated in total than the budget allows)
// throws ooxml::FormatError.
//
// ZipWriter writes a new package to a seekable device: whole entries, entries
// streamed in chunks (optionally compressed on a second thread), and entries
// of another package copied as their raw compressed bytes. A failed write
// throws ooxml::FileError; a part or package beyond the plain zip limits
// (4 GiB, 65535 entries) throws ooxml::Error.

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <zlib.h>

namespace ooxml {

class ParallelDeflate;

struct ZipEntry
{
    QString name;
    uint16_t flags = 0;
    uint16_t method = 0; // 0 stored, 8 deflated
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t dataOffset = 0; // of the compressed bytes within the archive
};

class ZipReader
{
public:
    // Parses the central directory of `archive` (kept by reference; it must
    // outlive the reader).
    explicit ZipReader(const QByteArray &archive);

    const QList<ZipEntry> &entries() const { return m_entries; }
    // Index of the entry named `name` (case-insensitive, as packages demand), or -1.
    int find(const QString &name) const;
    // The uncompressed content; checks size and CRC.
    QByteArray read(const ZipEntry &entry) const;
    QByteArray read(const QString &name) const; // empty when missing
    // The raw compressed bytes of an entry.
    QByteArrayView raw(const ZipEntry &entry) const;
    // The uncompressed content piece by piece, for parts too large to hold
    // whole: `consume` gets consecutive pieces of at most `chunkSize` bytes.
    // Size, CRC and the inflate budget are checked as read() does; a wrong
    // CRC throws after the last piece.
    void readChunks(const ZipEntry &entry, const std::function<void(QByteArrayView)> &consume,
        qsizetype chunkSize = qsizetype(1) << 20) const;
    // The same with the inflating on a second thread, a few pieces ahead of
    // `consume` (which runs on the calling thread), for large entries. What
    // either side throws ends both and is rethrown here; a failure of the
    // inflating side (a wrong CRC after the last piece too) after the pieces
    // it delivered were consumed. The reader must not be used by anything
    // else while this runs, except from within `consume`.
    void readChunksAhead(
        const ZipEntry &entry, const std::function<void(QByteArrayView)> &consume) const;
    // readChunksAhead() for entries over kInflateAheadSize, readChunks() for
    // smaller ones (a thread is not worth it for them).
    void readPieces(
        const ZipEntry &entry, const std::function<void(QByteArrayView)> &consume) const;
    static constexpr uint64_t kInflateAheadSize = uint64_t(4) << 20;

    // Upper bound on one entry's uncompressed size (guards against zip bombs).
    static constexpr uint64_t kMaxEntrySize = uint64_t(2) << 30;
    // Total of what read() may inflate over the reader's life, by default
    // kBudgetFloor + kBudgetRatio × the archive's size: the package of an
    // honest workbook or document inflates to a few dozen times its size,
    // a zip bomb to a thousand. Past the budget read() throws FormatError
    // before allocating.
    static constexpr uint64_t kBudgetFloor = uint64_t(128) << 20;
    static constexpr uint64_t kBudgetRatio = 100;
    void setInflateBudget(uint64_t bytes) { m_budget = bytes; }
    uint64_t inflateBudget() const { return m_budget; }
    uint64_t inflated() const { return m_inflated; }

private:
    const QByteArray &m_archive;
    QList<ZipEntry> m_entries;
    uint64_t m_budget = 0;
    mutable uint64_t m_inflated = 0;
};

class ZipWriter
{
public:
    // Writes to an open, seekable device.
    explicit ZipWriter(QIODevice *device);
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // Every entry name may be written once (a repeated name throws ooxml::Error).
    // Copies an entry of another archive without recompressing it.
    void addRaw(const ZipEntry &entry, QByteArrayView compressed);
    // Adds a whole entry from memory, deflated.
    void add(const QString &name, const QByteArray &data);

    // Streams one entry: begin, any number of write() calls, end. With
    // `background`, pieces are compressed on worker threads (libdeflate at
    // `level`) while the caller produces the next chunks (large worksheets).
    void begin(const QString &name, int level = Z_DEFAULT_COMPRESSION, bool background = false);
    void write(QByteArrayView data);
    // The same for a chunk the caller gives away (no copy on the way to a
    // background entry's workers); takeBuffer() gives back memory of earlier
    // chunks for the next one (possibly empty, of any size).
    void write(QByteArray &&data);
    QByteArray takeBuffer();
    void end();
    // An entry whose beginning is known only once the rest is written (a
    // sheet's extent ahead of its rows): what write() passes is compressed
    // and held (compressed) until endWithPrefix(), which puts `prefix`
    // before it in the entry.
    void beginWithPrefixLater(
        const QString &name, int level = Z_DEFAULT_COMPRESSION, bool background = false);
    void endWithPrefix(QByteArrayView prefix);

    // Writes the central directory. No call is allowed afterwards.
    void finish();

private:
    void claimName(const QString &name);
    void writeLocalHeader(const ZipEntry &entry);
    void deflateChunk(QByteArrayView data, int flush);
    void compress(QByteArrayView data);
    void put(QByteArrayView data);
    // Ends the entry's deflate stream, on whichever path it was compressed.
    void finishStream();

    QIODevice *m_device;
    QList<ZipEntry> m_written;
    QList<uint64_t> m_headerOffsets;
    QSet<QString> m_names;
    z_stream m_stream {};
    bool m_streaming = false;
    ZipEntry m_current;
    uint64_t m_currentHeader = 0;
    QByteArray m_out;
    QByteArray m_spare; // a chunk compressed on this thread, for takeBuffer()

    // Background compression: pieces compressed on worker threads.
    std::unique_ptr<ParallelDeflate> m_parallel;

    // Compressed content held back until its prefix is known.
    bool m_holdBack = false;
    QByteArray m_heldBack;
};

} // namespace ooxml
