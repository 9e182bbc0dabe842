#include "ooxml/Zip.h"

#include "ooxml/Error.h"
#include "ooxml/ParallelDeflate.h"

#include <QDateTime>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ooxml {

using namespace Qt::StringLiterals;

namespace {

uint16_t le16(const QByteArray &a, uint64_t at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(a.constData()) + at;
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t le32(const QByteArray &a, uint64_t at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(a.constData()) + at;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint64_t le64(const QByteArray &a, uint64_t at)
{
    return uint64_t(le32(a, at)) | (uint64_t(le32(a, at + 4)) << 32);
}

[[noreturn]] void damaged(const QString &detail)
{
    throw FormatError(u"文件已损坏，无法读取"_s, detail);
}

void append16(QByteArray &out, uint16_t v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

void append32(QByteArray &out, uint32_t v)
{
    append16(out, uint16_t(v & 0xffff));
    append16(out, uint16_t(v >> 16));
}

} // namespace

ZipReader::ZipReader(const QByteArray &archive)
    : m_archive(archive)
{
    const uint64_t size = uint64_t(archive.size());
    m_budget = kBudgetFloor + kBudgetRatio * size;
    if (size < 22)
        damaged(u"zip: too short"_s);
    // End of central directory: signature within the last 64 KiB + 22 bytes.
    int64_t eocd = -1;
    const uint64_t lowest = size > 65557 ? size - 65557 : 0;
    for (uint64_t at = size - 22 + 1; at-- > lowest;) {
        if (le32(archive, at) == 0x06054b50) {
            eocd = int64_t(at);
            break;
        }
    }
    if (eocd < 0)
        damaged(u"zip: no end of central directory"_s);
    uint64_t count = le16(archive, eocd + 10);
    uint64_t cdSize = le32(archive, eocd + 12);
    uint64_t cdOffset = le32(archive, eocd + 16);
    if ((count == 0xffff || cdSize == 0xffffffff || cdOffset == 0xffffffff) && eocd >= 20
        && le32(archive, eocd - 20) == 0x07064b50) {
        const uint64_t z64 = le64(archive, eocd - 20 + 8);
        if (z64 > size - 56 || le32(archive, z64) != 0x06064b50)
            damaged(u"zip: bad zip64 record"_s);
        count = le64(archive, z64 + 32);
        cdSize = le64(archive, z64 + 40);
        cdOffset = le64(archive, z64 + 48);
    }
    if (cdOffset > size || cdSize > size - cdOffset || count > cdSize / 46)
        damaged(u"zip: central directory out of range"_s);
    uint64_t at = cdOffset;
    const uint64_t cdEnd = cdOffset + cdSize;
    m_entries.reserve(qsizetype(count));
    for (uint64_t i = 0; i < count; ++i) {
        if (at + 46 > cdEnd || le32(archive, at) != 0x02014b50)
            damaged(u"zip: bad central directory entry"_s);
        ZipEntry e;
        e.flags = le16(archive, at + 8);
        e.method = le16(archive, at + 10);
        e.dosTime = le16(archive, at + 12);
        e.dosDate = le16(archive, at + 14);
        e.crc = le32(archive, at + 16);
        e.compressedSize = le32(archive, at + 20);
        e.size = le32(archive, at + 24);
        const uint16_t nameLength = le16(archive, at + 28);
        const uint16_t extraLength = le16(archive, at + 30);
        const uint16_t commentLength = le16(archive, at + 32);
        uint64_t localOffset = le32(archive, at + 42);
        const uint64_t next = at + 46 + nameLength + extraLength + commentLength;
        if (next > cdEnd)
            damaged(u"zip: central directory entry overruns"_s);
        e.name = QString::fromUtf8(archive.constData() + at + 46, nameLength);
        // Zip64 extended information replaces the saturated fields in order.
        uint64_t x = at + 46 + nameLength;
        const uint64_t xEnd = x + extraLength;
        while (x + 4 <= xEnd) {
            const uint16_t id = le16(archive, x);
            const uint16_t len = le16(archive, x + 2);
            if (x + 4 + len > xEnd)
                break;
            if (id == 1) {
                uint64_t f = x + 4;
                const uint64_t fEnd = f + len;
                if (e.size == 0xffffffff && f + 8 <= fEnd) {
                    e.size = le64(archive, f);
                    f += 8;
                }
                if (e.compressedSize == 0xffffffff && f + 8 <= fEnd) {
                    e.compressedSize = le64(archive, f);
                    f += 8;
                }
                if (localOffset == 0xffffffff && f + 8 <= fEnd)
                    localOffset = le64(archive, f);
            }
            x += 4 + len;
        }
        if (localOffset > size - 30 || le32(archive, localOffset) != 0x04034b50)
            damaged(u"zip: bad local header of "_s + e.name);
        e.dataOffset
            = localOffset + 30 + le16(archive, localOffset + 26) + le16(archive, localOffset + 28);
        if (e.dataOffset > size || e.compressedSize > size - e.dataOffset)
            damaged(u"zip: entry data out of range: "_s + e.name);
        if (e.flags & 1)
            damaged(u"zip: encrypted entry "_s + e.name);
        m_entries.append(e);
        at = next;
    }
}

int ZipReader::find(const QString &name) const
{
    QString wanted = name;
    if (wanted.startsWith(u'/'))
        wanted.remove(0, 1);
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name.compare(wanted, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QByteArrayView ZipReader::raw(const ZipEntry &entry) const
{
    return QByteArrayView(
        m_archive.constData() + entry.dataOffset, qsizetype(entry.compressedSize));
}

QByteArray ZipReader::read(const QString &name) const
{
    const int i = find(name);
    return i < 0 ? QByteArray() : read(m_entries[i]);
}

QByteArray ZipReader::read(const ZipEntry &entry) const
{
    if (entry.size > kMaxEntrySize)
        damaged(u"zip: entry too large: "_s + entry.name);
    if (entry.size > m_budget - std::min(m_inflated, m_budget))
        throw FormatError(u"文件解压后过大，疑为恶意构造，拒绝读取"_s,
            u"zip: inflate budget of %1 bytes exceeded by "_s.arg(m_budget) + entry.name);
    m_inflated += entry.size;
    const QByteArrayView input = raw(entry);
    QByteArray out;
    if (entry.method == 0) {
        if (entry.compressedSize != entry.size)
            damaged(u"zip: stored size mismatch: "_s + entry.name);
        out = input.toByteArray();
    } else if (entry.method == 8) {
        out.resize(qsizetype(entry.size));
        z_stream s {};
        if (inflateInit2(&s, -MAX_WBITS) != Z_OK)
            damaged(u"zip: inflate init"_s);
        uint64_t consumed = 0;
        uint64_t produced = 0;
        int rc = Z_OK;
        // zlib counts in uInt; feed in slices so huge entries work.
        while (rc == Z_OK) {
            const uint64_t inLeft = input.size() - consumed;
            const uint64_t outLeft = entry.size - produced;
            s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data())) + consumed;
            s.avail_in = uInt(std::min<uint64_t>(inLeft, 1u << 30));
            s.next_out = reinterpret_cast<Bytef *>(out.data()) + produced;
            s.avail_out = uInt(std::min<uint64_t>(outLeft, 1u << 30));
            const uInt inBefore = s.avail_in;
            const uInt outBefore = s.avail_out;
            rc = inflate(&s, Z_NO_FLUSH);
            consumed += inBefore - s.avail_in;
            produced += outBefore - s.avail_out;
            if (rc == Z_BUF_ERROR && (inBefore - s.avail_in) == 0 && (outBefore - s.avail_out) == 0)
                break;
            if (rc == Z_BUF_ERROR)
                rc = Z_OK;
        }
        inflateEnd(&s);
        if (rc != Z_STREAM_END || produced != entry.size)
            damaged(u"zip: inflate failed: "_s + entry.name);
    } else {
        damaged(u"zip: unsupported compression method in "_s + entry.name);
    }
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32_z(crc, reinterpret_cast<const Bytef *>(out.constData()), size_t(out.size()));
    if (uint32_t(crc) != entry.crc)
        damaged(u"zip: CRC mismatch: "_s + entry.name);
    return out;
}

void ZipReader::readChunks(const ZipEntry &entry,
    const std::function<void(QByteArrayView)> &consume, qsizetype chunkSize) const
{
    if (entry.size > kMaxEntrySize)
        damaged(u"zip: entry too large: "_s + entry.name);
    if (entry.size > m_budget - std::min(m_inflated, m_budget))
        throw FormatError(u"文件解压后过大，疑为恶意构造，拒绝读取"_s,
            u"zip: inflate budget of %1 bytes exceeded by "_s.arg(m_budget) + entry.name);
    m_inflated += entry.size;
    const QByteArrayView input = raw(entry);
    uLong crc = crc32(0L, Z_NULL, 0);
    if (entry.method == 0) {
        if (entry.compressedSize != entry.size)
            damaged(u"zip: stored size mismatch: "_s + entry.name);
        for (qsizetype at = 0; at < input.size(); at += chunkSize) {
            const QByteArrayView piece = input.sliced(at, std::min(chunkSize, input.size() - at));
            crc = crc32_z(crc, reinterpret_cast<const Bytef *>(piece.data()), size_t(piece.size()));
            consume(piece);
        }
    } else if (entry.method == 8) {
        QByteArray out(chunkSize, Qt::Uninitialized);
        z_stream s {};
        if (inflateInit2(&s, -MAX_WBITS) != Z_OK)
            damaged(u"zip: inflate init"_s);
        // Ends the stream however this function is left.
        const std::unique_ptr<z_stream, int (*)(z_stream *)> guard(&s, inflateEnd);
        uint64_t consumed = 0;
        uint64_t produced = 0;
        int rc = Z_OK;
        while (rc == Z_OK) {
            const uint64_t inLeft = input.size() - consumed;
            s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data())) + consumed;
            s.avail_in = uInt(std::min<uint64_t>(inLeft, 1u << 30));
            s.next_out = reinterpret_cast<Bytef *>(out.data());
            s.avail_out = uInt(out.size());
            const uInt inBefore = s.avail_in;
            rc = inflate(&s, Z_NO_FLUSH);
            consumed += inBefore - s.avail_in;
            const qsizetype made = out.size() - qsizetype(s.avail_out);
            produced += uint64_t(made);
            if (produced > entry.size)
                damaged(u"zip: inflate failed: "_s + entry.name);
            if (made > 0) {
                crc = crc32_z(crc, reinterpret_cast<const Bytef *>(out.constData()), size_t(made));
                consume(QByteArrayView(out.constData(), made));
            }
            if (rc == Z_BUF_ERROR && (inBefore - s.avail_in) == 0 && made == 0)
                break;
            if (rc == Z_BUF_ERROR)
                rc = Z_OK;
        }
        if (rc != Z_STREAM_END || produced != entry.size)
            damaged(u"zip: inflate failed: "_s + entry.name);
    } else {
        damaged(u"zip: unsupported compression method in "_s + entry.name);
    }
    if (uint32_t(crc) != entry.crc)
        damaged(u"zip: CRC mismatch: "_s + entry.name);
}

namespace {

// Pieces handed from the inflating thread to the consuming one, at most
// kAhead of them waiting; their buffers go round.
class PieceQueue
{
public:
    static constexpr size_t kAhead = 2;

    // Producer side: false when the consumer gave up.
    bool push(QByteArrayView piece)
    {
        std::unique_lock lock(m_mutex);
        m_space.wait(lock, [this] { return m_ready.size() < kAhead || m_cancelled; });
        if (m_cancelled)
            return false;
        QByteArray buffer;
        if (!m_spare.empty()) {
            buffer = std::move(m_spare.back());
            m_spare.pop_back();
        }
        lock.unlock();
        buffer.resize(piece.size());
        std::memcpy(buffer.data(), piece.data(), size_t(piece.size()));
        lock.lock();
        m_ready.push_back(std::move(buffer));
        m_filled.notify_one();
        return true;
    }
    void close(std::exception_ptr error)
    {
        const std::lock_guard lock(m_mutex);
        m_error = std::move(error);
        m_closed = true;
        m_filled.notify_one();
    }
    // Consumer side: false once everything was taken.
    bool pop(QByteArray &piece)
    {
        std::unique_lock lock(m_mutex);
        if (!piece.isNull())
            m_spare.push_back(std::move(piece));
        piece = QByteArray();
        m_filled.wait(lock, [this] { return !m_ready.empty() || m_closed; });
        if (m_ready.empty())
            return false;
        piece = std::move(m_ready.front());
        m_ready.pop_front();
        m_space.notify_one();
        return true;
    }
    void cancel()
    {
        const std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_space.notify_one();
    }
    std::exception_ptr error()
    {
        const std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_space;
    std::condition_variable m_filled;
    std::deque<QByteArray> m_ready;
    std::vector<QByteArray> m_spare;
    std::exception_ptr m_error;
    bool m_closed = false;
    bool m_cancelled = false;
};

struct Cancelled
{ };

} // namespace

void ZipReader::readPieces(
    const ZipEntry &entry, const std::function<void(QByteArrayView)> &consume) const
{
    if (entry.size > kInflateAheadSize)
        readChunksAhead(entry, consume);
    else
        readChunks(entry, consume);
}

void ZipReader::readChunksAhead(
    const ZipEntry &entry, const std::function<void(QByteArrayView)> &consume) const
{
    PieceQueue queue;
    std::thread inflater([this, &entry, &queue] {
        try {
            readChunks(entry, [&queue](QByteArrayView piece) {
                if (!queue.push(piece))
                    throw Cancelled();
            });
            queue.close(nullptr);
        } catch (const Cancelled &) {
            queue.close(nullptr);
        } catch (...) {
            queue.close(std::current_exception());
        }
    });
    try {
        QByteArray piece;
        while (queue.pop(piece))
            consume(piece);
    } catch (...) {
        queue.cancel();
        inflater.join();
        throw;
    }
    inflater.join();
    if (const std::exception_ptr error = queue.error())
        std::rethrow_exception(error);
}

ZipWriter::ZipWriter(QIODevice *device)
    : m_device(device)
{ }

ZipWriter::~ZipWriter()
{
    m_parallel.reset();
    if (m_streaming)
        deflateEnd(&m_stream);
}

void ZipWriter::put(QByteArrayView data)
{
    if (data.isEmpty())
        return;
    if (m_holdBack) {
        m_heldBack.append(data);
        return;
    }
    if (m_device->write(data.data(), data.size()) != data.size())
        throw FileError(u"写入文件失败"_s, m_device->errorString());
}

void ZipWriter::claimName(const QString &name)
{
    // A second entry of the same name makes the package unreadable.
    if (m_names.contains(name))
        throw Error(u"文件中的部件名称重复，无法保存"_s, name);
    m_names.insert(name);
}

void ZipWriter::writeLocalHeader(const ZipEntry &e)
{
    if (e.size >= 0xffffffffu || e.compressedSize >= 0xffffffffu)
        throw Error(u"文件中的一个部件过大，无法保存"_s, e.name);
    const QByteArray name = e.name.toUtf8();
    QByteArray h;
    append32(h, 0x04034b50);
    append16(h, 20);
    append16(h, e.flags);
    append16(h, e.method);
    append16(h, e.dosTime);
    append16(h, e.dosDate);
    append32(h, e.crc);
    append32(h, uint32_t(e.compressedSize));
    append32(h, uint32_t(e.size));
    append16(h, uint16_t(name.size()));
    append16(h, 0);
    h.append(name);
    put(h);
}

void ZipWriter::addRaw(const ZipEntry &entry, QByteArrayView compressed)
{
    ZipEntry e = entry;
    e.flags &= 0x0806; // keep the deflate options and the UTF-8 name flag only
    claimName(e.name);
    m_headerOffsets.append(uint64_t(m_device->pos()));
    writeLocalHeader(e);
    put(compressed);
    m_written.append(e);
}

void ZipWriter::add(const QString &name, const QByteArray &data)
{
    begin(name);
    write(data);
    end();
}

void ZipWriter::begin(const QString &name, int level, bool background)
{
    claimName(name);
    const QDateTime now = QDateTime::currentDateTime();
    m_current = ZipEntry {};
    m_current.name = name;
    m_current.flags = 0x0800;
    m_current.method = 8;
    m_current.dosTime = uint16_t(
        (now.time().hour() << 11) | (now.time().minute() << 5) | (now.time().second() / 2));
    m_current.dosDate = uint16_t(
        ((now.date().year() - 1980) << 9) | (now.date().month() << 5) | now.date().day());
    m_current.crc = uint32_t(crc32(0L, Z_NULL, 0));
    m_currentHeader = uint64_t(m_device->pos());
    writeLocalHeader(m_current);
    if (background) {
        m_parallel = std::make_unique<ParallelDeflate>(
            std::max(level, 1), ParallelDeflate::defaultThreads(), [this](QByteArrayView piece) {
                put(piece);
                m_current.compressedSize += uint64_t(piece.size());
            });
        return;
    }
    m_stream = z_stream {};
    if (deflateInit2(&m_stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Error(u"压缩失败"_s, name);
    m_streaming = true;
    m_out.resize(1 << 18);
}

void ZipWriter::deflateChunk(QByteArrayView data, int flush)
{
    m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    m_stream.avail_in = uInt(data.size());
    do {
        m_stream.next_out = reinterpret_cast<Bytef *>(m_out.data());
        m_stream.avail_out = uInt(m_out.size());
        const int rc = deflate(&m_stream, flush);
        if (rc == Z_STREAM_ERROR)
            throw Error(u"压缩失败"_s, m_current.name);
        const qsizetype produced = m_out.size() - qsizetype(m_stream.avail_out);
        put(QByteArrayView(m_out.constData(), produced));
        m_current.compressedSize += uint64_t(produced);
    } while (m_stream.avail_out == 0 || (flush == Z_FINISH && m_stream.avail_in > 0));
}

void ZipWriter::compress(QByteArrayView data)
{
    while (!data.isEmpty()) {
        const QByteArrayView slice = data.first(std::min<qsizetype>(data.size(), 1 << 30));
        m_current.crc = uint32_t(crc32_z(
            m_current.crc, reinterpret_cast<const Bytef *>(slice.data()), size_t(slice.size())));
        m_current.size += uint64_t(slice.size());
        deflateChunk(slice, Z_NO_FLUSH);
        data = data.sliced(slice.size());
    }
}

void ZipWriter::write(QByteArrayView data)
{
    if (m_parallel)
        m_parallel->write(data);
    else
        compress(data);
}

void ZipWriter::write(QByteArray &&data)
{
    if (m_parallel) {
        m_parallel->write(std::move(data));
        return;
    }
    compress(data);
    m_spare = std::move(data);
}

QByteArray ZipWriter::takeBuffer()
{
    if (m_parallel)
        return m_parallel->takeBuffer();
    return std::exchange(m_spare, QByteArray());
}

void ZipWriter::finishStream()
{
    if (m_parallel) {
        m_parallel->finish();
        m_current.crc = m_parallel->crc();
        m_current.size = m_parallel->size();
        m_parallel.reset();
        return;
    }
    deflateChunk({}, Z_FINISH);
    deflateEnd(&m_stream);
    m_streaming = false;
}

void ZipWriter::beginWithPrefixLater(const QString &name, int level, bool background)
{
    begin(name, level, background);
    // Nothing of the entry is on the device yet: its header goes where endWithPrefix() is.
    if (!m_device->seek(qint64(m_currentHeader)))
        throw FileError(u"写入文件失败"_s, m_device->errorString());
    m_holdBack = true;
    m_heldBack.clear();
}

void ZipWriter::endWithPrefix(QByteArrayView prefix)
{
    finishStream();
    m_holdBack = false;
    const QByteArray body = std::move(m_heldBack);
    m_heldBack = QByteArray();

    // The prefix as deflate blocks ending on a byte boundary without a final block (a sync
    // flush), so the held-back stream continues it: one valid deflate stream.
    z_stream prefixStream {};
    if (deflateInit2(
            &prefixStream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
        != Z_OK)
        throw Error(u"压缩失败"_s, m_current.name);
    QByteArray compressedPrefix(
        qsizetype(deflateBound(&prefixStream, uLong(prefix.size())) + 64), Qt::Uninitialized);
    prefixStream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(prefix.data()));
    prefixStream.avail_in = uInt(prefix.size());
    prefixStream.next_out = reinterpret_cast<Bytef *>(compressedPrefix.data());
    prefixStream.avail_out = uInt(compressedPrefix.size());
    const int rc = deflate(&prefixStream, Z_SYNC_FLUSH);
    const bool complete = prefixStream.avail_in == 0 && prefixStream.avail_out > 0;
    compressedPrefix.truncate(compressedPrefix.size() - qsizetype(prefixStream.avail_out));
    deflateEnd(&prefixStream);
    if (rc != Z_OK || !complete)
        throw Error(u"压缩失败"_s, m_current.name);

    const uint32_t prefixCrc = uint32_t(crc32_z(crc32(0L, Z_NULL, 0),
        reinterpret_cast<const Bytef *>(prefix.data()), size_t(prefix.size())));
    m_current.crc = uint32_t(crc32_combine(prefixCrc, m_current.crc, z_off_t(m_current.size)));
    m_current.size += uint64_t(prefix.size());
    m_current.compressedSize = uint64_t(compressedPrefix.size()) + uint64_t(body.size());
    m_currentHeader = uint64_t(m_device->pos());
    writeLocalHeader(m_current);
    put(compressedPrefix);
    put(body);
    m_headerOffsets.append(m_currentHeader);
    m_written.append(m_current);
}

void ZipWriter::end()
{
    finishStream();
    const qint64 after = m_device->pos();
    if (!m_device->seek(qint64(m_currentHeader)))
        throw FileError(u"写入文件失败"_s, m_device->errorString());
    writeLocalHeader(m_current);
    if (!m_device->seek(after))
        throw FileError(u"写入文件失败"_s, m_device->errorString());
    m_headerOffsets.append(m_currentHeader);
    m_written.append(m_current);
}

void ZipWriter::finish()
{
    const uint64_t cdStart = uint64_t(m_device->pos());
    QByteArray cd;
    for (qsizetype i = 0; i < m_written.size(); ++i) {
        const ZipEntry &e = m_written[i];
        const QByteArray name = e.name.toUtf8();
        append32(cd, 0x02014b50);
        append16(cd, 20);
        append16(cd, 20);
        append16(cd, e.flags);
        append16(cd, e.method);
        append16(cd, e.dosTime);
        append16(cd, e.dosDate);
        append32(cd, e.crc);
        append32(cd, uint32_t(e.compressedSize));
        append32(cd, uint32_t(e.size));
        append16(cd, uint16_t(name.size()));
        append16(cd, 0);
        append16(cd, 0);
        append16(cd, 0);
        append16(cd, 0);
        append32(cd, 0);
        if (m_headerOffsets[i] >= 0xffffffffu)
            throw Error(u"文件过大，无法保存"_s);
        append32(cd, uint32_t(m_headerOffsets[i]));
        cd.append(name);
    }
    if (m_written.size() >= 0xffff || cdStart >= 0xffffffffu)
        throw Error(u"文件过大，无法保存"_s);
    const uint32_t dirSize = uint32_t(cd.size());
    append32(cd, 0x06054b50);
    append16(cd, 0);
    append16(cd, 0);
    append16(cd, uint16_t(m_written.size()));
    append16(cd, uint16_t(m_written.size()));
    append32(cd, dirSize);
    append32(cd, uint32_t(cdStart));
    append16(cd, 0);
    put(cd);
}

} // namespace ooxml
