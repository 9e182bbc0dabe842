#include "platform/officecrypto/CompoundFileWriter.h"

#include "platform/officecrypto/ByteReader.h"
#include "platform/officecrypto/OfficeCrypto.h"

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace officecrypto {

namespace {

constexpr quint32 MiniSectorSize = 64;
constexpr quint32 MiniCutoff = 4096;
constexpr quint32 HeaderDifatEntries = 109;
constexpr quint32 DifatSect = 0xFFFFFFFC;
constexpr quint32 FatSect = 0xFFFFFFFD;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr quint32 NoStream = 0xFFFFFFFF;

quint32 sectorsFor(quint64 bytes, quint32 unit)
{
    return quint32((bytes + unit - 1) / unit);
}

// Directory order: shorter names first, then by upper-cased UTF-16 code units.
bool entryLess(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    return a.toUpper() < b.toUpper();
}

void putU32(QByteArray &out, qsizetype offset, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = char((v >> (8 * i)) & 0xff);
}

} // namespace

CompoundFileWriter::CompoundFileWriter(int majorVersion)
    : m_majorVersion(majorVersion == 4 ? 4 : 3)
{
    Node root;
    root.name = u"Root Entry"_s;
    root.storage = true;
    m_nodes.append(root);
}

int CompoundFileWriter::childNamed(int parent, const QString &name) const
{
    for (int child : m_nodes[parent].children) {
        if (m_nodes[child].name.compare(name, Qt::CaseInsensitive) == 0)
            return child;
    }
    return -1;
}

void CompoundFileWriter::addStream(const QString &path, const QByteArray &data)
{
    if (quint64(data.size()) > 0xFFFFFFFFu)
        throw Error(u"无法写入加密文件：内容超过 4 GB。"_s, u"stream %1 too large"_s.arg(path));
    const QStringList parts = path.split(u'/');
    int parent = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &name = parts[i];
        if (name.isEmpty() || name.size() > 31)
            throw Error(u"无法写入加密文件。"_s, u"invalid stream name %1"_s.arg(path));
        const bool last = i == parts.size() - 1;
        int node = childNamed(parent, name);
        if (node >= 0) {
            if (last || !m_nodes[node].storage)
                throw Error(u"无法写入加密文件。"_s, u"stream %1 added twice"_s.arg(path));
        } else {
            Node n;
            n.name = name;
            n.storage = !last;
            if (last)
                n.data = data;
            m_nodes.append(n);
            node = int(m_nodes.size() - 1);
            m_nodes[parent].children.append(node);
        }
        parent = node;
    }
}

QByteArray CompoundFileWriter::toByteArray() const
{
    const quint32 SectorSize = m_majorVersion == 4 ? 4096 : 512;
    const quint32 EntriesPerSector = SectorSize / 4;
    const auto count = quint32(m_nodes.size());
    QList<quint32> left(count, NoStream), right(count, NoStream), child(count, NoStream);
    QList<quint32> start(count, EndOfChain);

    // Each storage's children form a binary search tree split at medians, so that the
    // empty links all lie on two adjacent levels. Colouring the deepest level red (when
    // it is not the root) gives every path the same number of black nodes: a valid
    // red-black tree.
    QList<int> depth(count, 0);
    QList<bool> red(count, false);
    int deepest = 0;
    std::function<quint32(const QList<int> &, qsizetype, qsizetype, int)> build
        = [&](const QList<int> &sorted, qsizetype lo, qsizetype hi, int level) -> quint32 {
        if (lo > hi)
            return NoStream;
        const qsizetype mid = lo + (hi - lo) / 2;
        const auto id = quint32(sorted[mid]);
        depth[id] = level;
        deepest = std::max(deepest, level);
        left[id] = build(sorted, lo, mid - 1, level + 1);
        right[id] = build(sorted, mid + 1, hi, level + 1);
        return id;
    };
    for (quint32 i = 0; i < count; ++i) {
        if (!m_nodes[i].storage)
            continue;
        QList<int> sorted = m_nodes[i].children;
        std::sort(sorted.begin(), sorted.end(),
            [&](int a, int b) { return entryLess(m_nodes[a].name, m_nodes[b].name); });
        deepest = 0;
        child[i] = build(sorted, 0, sorted.size() - 1, 0);
        for (int c : std::as_const(sorted))
            red[c] = deepest > 0 && depth[c] == deepest;
    }

    // Small streams go to the mini stream, the others get runs of whole sectors.
    QList<quint32> miniFat;
    QByteArray miniStream;
    quint32 nextSector = 0;
    QList<std::pair<quint32, quint32>> runs; // first sector, sector count
    for (quint32 i = 1; i < count; ++i) {
        const Node &n = m_nodes[i];
        if (n.storage || n.data.isEmpty())
            continue;
        if (quint64(n.data.size()) < MiniCutoff) {
            const quint32 first = quint32(miniFat.size());
            const quint32 used = sectorsFor(quint64(n.data.size()), MiniSectorSize);
            for (quint32 s = 0; s < used; ++s)
                miniFat.append(s + 1 < used ? first + s + 1 : EndOfChain);
            miniStream.append(n.data);
            miniStream.append(QByteArray(qsizetype(used) * MiniSectorSize - n.data.size(), '\0'));
            start[i] = first;
        } else {
            const quint32 used = sectorsFor(quint64(n.data.size()), SectorSize);
            start[i] = nextSector;
            runs.append({ nextSector, used });
            nextSector += used;
        }
    }
    const quint32 miniStreamSectors = sectorsFor(quint64(miniStream.size()), SectorSize);
    if (miniStreamSectors > 0) {
        start[0] = nextSector;
        runs.append({ nextSector, miniStreamSectors });
        nextSector += miniStreamSectors;
    }
    const quint32 miniFatSectors = sectorsFor(quint64(miniFat.size()) * 4, SectorSize);
    const quint32 firstMiniFat = miniFatSectors > 0 ? nextSector : EndOfChain;
    if (miniFatSectors > 0) {
        runs.append({ nextSector, miniFatSectors });
        nextSector += miniFatSectors;
    }
    const quint32 directorySectors = sectorsFor(quint64(count) * 128, SectorSize);
    const quint32 firstDirectory = nextSector;
    runs.append({ nextSector, directorySectors });
    nextSector += directorySectors;

    // The allocation table covers every sector, its own and the DIFAT's included.
    quint32 fatSectors = 0, difatSectors = 0;
    for (;;) {
        const quint32 total = nextSector + fatSectors + difatSectors;
        const quint32 neededFat = sectorsFor(total, EntriesPerSector);
        const quint32 neededDifat = neededFat > HeaderDifatEntries
            ? sectorsFor(neededFat - HeaderDifatEntries, EntriesPerSector - 1)
            : 0;
        if (neededFat == fatSectors && neededDifat == difatSectors)
            break;
        fatSectors = neededFat;
        difatSectors = neededDifat;
    }
    const quint32 firstFat = nextSector;
    const quint32 firstDifat = firstFat + fatSectors;
    const quint32 totalSectors = firstDifat + difatSectors;

    QList<quint32> fat(qsizetype(fatSectors) * EntriesPerSector, FreeSector);
    for (const auto &[first, used] : std::as_const(runs)) {
        for (quint32 s = 0; s < used; ++s)
            fat[first + s] = s + 1 < used ? first + s + 1 : EndOfChain;
    }
    for (quint32 s = 0; s < fatSectors; ++s)
        fat[firstFat + s] = FatSect;
    for (quint32 s = 0; s < difatSectors; ++s)
        fat[firstDifat + s] = DifatSect;

    QByteArray out(qsizetype(totalSectors + 1) * SectorSize, '\0');
    auto sectorOffset = [&](quint32 sector) { return qsizetype(sector + 1) * SectorSize; };

    // Header.
    const char signature[8] = { '\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1' };
    std::copy(signature, signature + 8, out.begin());
    out[24] = 0x3E; // minor version
    out[26] = char(m_majorVersion);
    out[28] = char(0xFE);
    out[29] = char(0xFF);
    out[30] = m_majorVersion == 4 ? 12 : 9; // sector size as a power of two
    out[32] = 0x06; // 64-byte mini sectors
    if (m_majorVersion == 4)
        putU32(out, 40, directorySectors);
    putU32(out, 44, fatSectors);
    putU32(out, 48, firstDirectory);
    putU32(out, 56, MiniCutoff);
    putU32(out, 60, firstMiniFat);
    putU32(out, 64, miniFatSectors);
    putU32(out, 68, difatSectors > 0 ? firstDifat : EndOfChain);
    putU32(out, 72, difatSectors);
    for (quint32 i = 0; i < HeaderDifatEntries; ++i)
        putU32(out, 76 + 4 * i, i < fatSectors ? firstFat + i : FreeSector);

    // Stream data.
    for (quint32 i = 1; i < count; ++i) {
        const Node &n = m_nodes[i];
        if (!n.storage && quint64(n.data.size()) >= MiniCutoff)
            std::copy(n.data.begin(), n.data.end(), out.begin() + sectorOffset(start[i]));
    }
    if (miniStreamSectors > 0)
        std::copy(miniStream.begin(), miniStream.end(), out.begin() + sectorOffset(start[0]));
    for (qsizetype i = 0; i < miniFat.size(); ++i)
        putU32(out, sectorOffset(firstMiniFat) + 4 * i, miniFat[i]);
    for (qsizetype i = miniFat.size(); i < qsizetype(miniFatSectors) * EntriesPerSector; ++i)
        putU32(out, sectorOffset(firstMiniFat) + 4 * i, FreeSector);

    // Directory; the unused slots of its last sector are empty entries.
    for (quint32 slot = 0; slot < directorySectors * (SectorSize / 128); ++slot) {
        const qsizetype at = sectorOffset(firstDirectory) + qsizetype(slot) * 128;
        if (slot >= count) {
            putU32(out, at + 68, NoStream);
            putU32(out, at + 72, NoStream);
            putU32(out, at + 76, NoStream);
            continue;
        }
        const Node &n = m_nodes[slot];
        for (qsizetype c = 0; c < n.name.size(); ++c) {
            out[at + 2 * c] = char(n.name[c].unicode() & 0xff);
            out[at + 2 * c + 1] = char(n.name[c].unicode() >> 8);
        }
        const auto nameBytes = quint16((n.name.size() + 1) * 2);
        out[at + 64] = char(nameBytes & 0xff);
        out[at + 65] = char(nameBytes >> 8);
        out[at + 66] = char(slot == 0 ? 5 : (n.storage ? 1 : 2));
        out[at + 67] = red[slot] ? 0 : 1;
        putU32(out, at + 68, slot == 0 ? NoStream : left[slot]);
        putU32(out, at + 72, slot == 0 ? NoStream : right[slot]);
        putU32(out, at + 76, n.storage ? child[slot] : NoStream);
        if (slot == 0) {
            putU32(out, at + 116, miniStreamSectors > 0 ? start[0] : EndOfChain);
            putU32(out, at + 120, quint32(miniStream.size()));
        } else if (!n.storage) {
            putU32(out, at + 116, start[slot]);
            putU32(out, at + 120, quint32(n.data.size()));
        }
    }

    // Allocation table and the DIFAT sectors listing FAT sectors past the first 109.
    for (qsizetype i = 0; i < fat.size(); ++i)
        putU32(out, sectorOffset(firstFat) + 4 * i, fat[i]);
    quint32 listed = HeaderDifatEntries;
    for (quint32 d = 0; d < difatSectors; ++d) {
        const qsizetype at = sectorOffset(firstDifat + d);
        for (quint32 e = 0; e < EntriesPerSector - 1; ++e, ++listed)
            putU32(out, at + 4 * e, listed < fatSectors ? firstFat + listed : FreeSector);
        putU32(out, at + 4 * (EntriesPerSector - 1),
            d + 1 < difatSectors ? firstDifat + d + 1 : EndOfChain);
    }
    return out;
}

} // namespace officecrypto
