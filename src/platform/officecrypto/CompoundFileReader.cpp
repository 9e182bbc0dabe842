#include "platform/officecrypto/CompoundFileReader.h"

#include "platform/officecrypto/ByteReader.h"
#include "platform/officecrypto/OfficeCrypto.h"

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace officecrypto {

namespace {

constexpr quint32 MaxRegularSector = 0xFFFFFFFA;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr int HeaderDifatEntries = 109;
constexpr int DirectoryEntrySize = 128;

enum EntryType : quint8 { Unused = 0, Storage = 1, Stream = 2, Root = 5 };

const char Signature[8] = { '\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1' };

[[noreturn]] void damaged(const QString &detail)
{
    throw Error(u"文件已损坏：复合文档结构无法读取。"_s, detail);
}

} // namespace

CompoundFileReader::CompoundFileReader(const QByteArray &data)
    : m_data(data)
{
    readHeader();
    readAllocationTable();
    readDirectory();
    walkTree();
}

void CompoundFileReader::readHeader()
{
    if (m_data.size() < 512 || !m_data.startsWith(QByteArrayView(Signature, 8)))
        damaged(u"compound-file signature"_s);
    detail::ByteReader r(m_data, u"compound-file header"_s);
    r.skip(24);
    r.u16(); // minor version
    m_majorVersion = r.u16();
    const quint16 byteOrder = r.u16();
    const quint16 sectorShift = r.u16();
    const quint16 miniSectorShift = r.u16();
    if (byteOrder != 0xFFFE)
        damaged(u"byte order mark"_s);
    if (!((m_majorVersion == 3 && sectorShift == 9) || (m_majorVersion == 4 && sectorShift == 12)))
        damaged(u"version %1 with sector shift %2"_s.arg(m_majorVersion).arg(sectorShift));
    if (miniSectorShift != 6)
        damaged(u"mini sector shift %1"_s.arg(miniSectorShift));
    m_sectorSize = 1u << sectorShift;
    m_miniSectorSize = 1u << miniSectorShift;
    r.skip(6);
    r.u32(); // directory sector count (zero in version 3)
    m_fatSectorCount = r.u32();
    m_firstDirectorySector = r.u32();
    r.u32(); // transaction signature
    m_miniCutoff = r.u32();
    if (m_miniCutoff != 4096)
        damaged(u"mini stream cutoff %1"_s.arg(m_miniCutoff));
    m_firstMiniFatSector = r.u32();
    m_miniFatSectorCount = r.u32();
    m_firstDifatSector = r.u32();
    m_difatSectorCount = r.u32();
    if (m_data.size() < qsizetype(m_sectorSize))
        damaged(u"file shorter than its header sector"_s);
}

void CompoundFileReader::readAllocationTable()
{
    m_fileSectors = (m_data.size() - m_sectorSize + m_sectorSize - 1) / m_sectorSize;
    const qsizetype sectorCount = m_fileSectors;
    if (m_fatSectorCount > quint64(sectorCount))
        damaged(u"%1 allocation sectors in a file of %2 sectors"_s.arg(m_fatSectorCount)
                    .arg(sectorCount));

    QList<quint32> fatSectors;
    fatSectors.reserve(m_fatSectorCount);
    const char *header = m_data.constData() + 76;
    for (int i = 0; i < HeaderDifatEntries && quint32(fatSectors.size()) < m_fatSectorCount; ++i)
        fatSectors.append(detail::readU32(header + 4 * i));

    // The rest of the list lives in a chain of DIFAT sectors, each ending with the next one's
    // index.
    const quint32 perDifatSector = m_sectorSize / 4 - 1;
    quint32 next = m_firstDifatSector;
    qsizetype steps = 0;
    while (quint32(fatSectors.size()) < m_fatSectorCount) {
        if (next >= quint64(sectorCount))
            damaged(u"DIFAT chain leaves the file at %1"_s.arg(next));
        if (++steps > sectorCount)
            damaged(u"DIFAT chain has a cycle"_s);
        const char *sector = m_data.constData() + qsizetype(next + 1) * m_sectorSize;
        const qsizetype available = m_data.size() - qsizetype(next + 1) * m_sectorSize;
        if (available < qsizetype(m_sectorSize))
            damaged(u"DIFAT sector %1 is cut short"_s.arg(next));
        for (quint32 i = 0; i < perDifatSector && quint32(fatSectors.size()) < m_fatSectorCount;
             ++i)
            fatSectors.append(detail::readU32(sector + 4 * i));
        next = detail::readU32(sector + 4 * perDifatSector);
    }

    const quint32 perSector = m_sectorSize / 4;
    m_fat.reserve(qsizetype(fatSectors.size()) * perSector);
    for (quint32 s : std::as_const(fatSectors)) {
        if (s >= quint64(sectorCount))
            damaged(u"allocation sector %1 outside the file"_s.arg(s));
        const QByteArray sector = readSectors({ s });
        for (quint32 i = 0; i < perSector; ++i)
            m_fat.append(detail::readU32(sector.constData() + 4 * i));
    }
}

QList<quint32> CompoundFileReader::chain(const QList<quint32> &table, quint32 start,
    qsizetype bound, qsizetype limit, const char *what) const
{
    // Follows a chain until its end or until `limit` sectors are collected. Only the
    // first `bound` sectors exist; a sector met twice means the chain loops.
    bound = qMin(bound, table.size());
    std::vector<bool> visited(size_t(bound), false);
    QList<quint32> sectors;
    quint32 current = start;
    while (current != EndOfChain && sectors.size() < limit) {
        if (current > MaxRegularSector || current >= quint64(bound))
            damaged(u"%1 chain points to %2"_s.arg(QLatin1StringView(what)).arg(current));
        if (visited[current])
            damaged(u"%1 chain has a cycle"_s.arg(QLatin1StringView(what)));
        visited[current] = true;
        sectors.append(current);
        current = table[current];
    }
    return sectors;
}

QByteArray CompoundFileReader::readSectors(const QList<quint32> &sectors) const
{
    QByteArray out;
    out.reserve(qsizetype(sectors.size()) * m_sectorSize);
    for (quint32 s : sectors) {
        const qsizetype offset = qsizetype(s + 1ull) * m_sectorSize;
        if (offset >= m_data.size())
            damaged(u"sector %1 outside the file"_s.arg(s));
        const qsizetype available = qMin<qsizetype>(m_sectorSize, m_data.size() - offset);
        out.append(m_data.constData() + offset, available);
        // Some writers cut the last sector short; the missing bytes read as zeros.
        if (available < qsizetype(m_sectorSize))
            out.append(QByteArray(m_sectorSize - available, '\0'));
    }
    return out;
}

void CompoundFileReader::readDirectory()
{
    const QList<quint32> sectors
        = chain(m_fat, m_firstDirectorySector, m_fileSectors, m_fileSectors, "directory");
    if (sectors.isEmpty())
        damaged(u"empty directory"_s);
    const QByteArray directory = readSectors(sectors);
    const qsizetype count = directory.size() / DirectoryEntrySize;
    m_entries.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const char *p = directory.constData() + i * DirectoryEntrySize;
        Entry e;
        const quint16 nameLength = quint16(quint8(p[64]) | (quint8(p[65]) << 8));
        const int chars = qMax(0, qMin<int>(nameLength, 64) / 2 - 1);
        e.name.resize(chars);
        for (int c = 0; c < chars; ++c)
            e.name[c] = QChar(char16_t(quint8(p[2 * c]) | (quint8(p[2 * c + 1]) << 8)));
        e.type = quint8(p[66]);
        e.left = detail::readU32(p + 68);
        e.right = detail::readU32(p + 72);
        e.child = detail::readU32(p + 76);
        e.start = detail::readU32(p + 116);
        e.size = detail::readU32(p + 120);
        // Version 3 files may hold garbage in the high half of the size.
        if (m_majorVersion == 4)
            e.size |= quint64(detail::readU32(p + 124)) << 32;
        m_entries.append(e);
    }
    if (m_entries.first().type != Root)
        damaged(u"first directory entry is not the root"_s);

    const Entry &root = m_entries.first();
    if (root.size > 0) {
        const qsizetype needed = qsizetype((root.size + m_sectorSize - 1) / m_sectorSize);
        if (needed > m_fileSectors)
            damaged(u"mini stream larger than the file"_s);
        const QList<quint32> miniSectors
            = chain(m_fat, root.start, m_fileSectors, needed, "mini stream");
        if (miniSectors.size() < needed)
            damaged(u"mini stream chain too short"_s);
        m_miniStream = readSectors(miniSectors);
        m_miniStream.truncate(qsizetype(root.size));
    }
    if (m_miniFatSectorCount > 0 && m_firstMiniFatSector != EndOfChain) {
        const QByteArray table = readSectors(chain(m_fat, m_firstMiniFatSector, m_fileSectors,
            qsizetype(m_miniFatSectorCount), "mini allocation"));
        m_miniFat.reserve(table.size() / 4);
        for (qsizetype i = 0; i + 4 <= table.size(); i += 4)
            m_miniFat.append(detail::readU32(table.constData() + i));
    }
}

void CompoundFileReader::walkTree()
{
    QList<bool> seen(m_entries.size(), false);
    seen[0] = true;
    QList<std::pair<quint32, QString>> pending { { m_entries.first().child, QString() } };
    while (!pending.isEmpty()) {
        const auto [id, parent] = pending.takeLast();
        if (id == NoStream)
            continue;
        if (id >= quint64(m_entries.size()))
            damaged(u"directory link to entry %1"_s.arg(id));
        if (seen[id])
            damaged(u"directory entry %1 linked twice"_s.arg(id));
        seen[id] = true;
        Entry &e = m_entries[id];
        if (e.type != Storage && e.type != Stream)
            damaged(u"directory entry %1 of type %2 in the tree"_s.arg(id).arg(e.type));
        e.path = parent.isEmpty() ? e.name : parent + u'/' + e.name;
        pending.append({ e.left, parent });
        pending.append({ e.right, parent });
        if (e.type == Storage)
            pending.append({ e.child, e.path });
    }
}

QStringList CompoundFileReader::streamPaths() const
{
    QStringList paths;
    for (const Entry &e : m_entries) {
        if (e.type == Stream && !e.path.isEmpty())
            paths.append(e.path);
    }
    return paths;
}

const CompoundFileReader::Entry *CompoundFileReader::find(const QString &path) const
{
    for (const Entry &e : m_entries) {
        if (e.type == Stream && !e.path.isEmpty() && e.path.compare(path, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

bool CompoundFileReader::hasStream(const QString &path) const
{
    return find(path) != nullptr;
}

QByteArray CompoundFileReader::stream(const QString &path) const
{
    const Entry *e = find(path);
    if (!e)
        damaged(u"stream %1 missing"_s.arg(path));
    return readStream(*e);
}

QByteArray CompoundFileReader::readStream(const Entry &e) const
{
    if (e.size == 0)
        return {};
    if (e.size < m_miniCutoff) {
        const qsizetype needed = qsizetype((e.size + m_miniSectorSize - 1) / m_miniSectorSize);
        const qsizetype available = m_miniStream.size() / m_miniSectorSize;
        const QList<quint32> sectors
            = chain(m_miniFat, e.start, available, needed, "mini stream sector");
        if (sectors.size() < needed)
            damaged(u"stream %1 is cut short"_s.arg(e.path));
        QByteArray out;
        out.reserve(qsizetype(e.size));
        for (quint32 s : sectors) {
            if (s >= quint64(available))
                damaged(u"mini sector %1 outside the mini stream"_s.arg(s));
            out.append(
                m_miniStream.constData() + qsizetype(s) * m_miniSectorSize, m_miniSectorSize);
        }
        out.truncate(qsizetype(e.size));
        return out;
    }
    const quint64 needed64 = (e.size + m_sectorSize - 1) / m_sectorSize;
    if (needed64 > quint64(m_fileSectors))
        damaged(u"stream %1 larger than the file"_s.arg(e.path));
    const qsizetype needed = qsizetype(needed64);
    const QList<quint32> sectors = chain(m_fat, e.start, m_fileSectors, needed, "stream");
    if (sectors.size() < needed)
        damaged(u"stream %1 is cut short"_s.arg(e.path));
    QByteArray out = readSectors(sectors);
    out.truncate(qsizetype(e.size));
    return out;
}

} // namespace officecrypto
