#include "platform/officecrypto/CompoundFileReader.h"
#include "platform/officecrypto/CompoundFileWriter.h"
#include "platform/officecrypto/OfficeCrypto.h"

#include "Peer.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Qt::StringLiterals;
using officecrypto::CompoundFileReader;
using officecrypto::CompoundFileWriter;

namespace {

QByteArray pattern(qsizetype size, int seed)
{
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = 2654435761u * quint32(seed + 1);
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = char(x >> 24);
    }
    return out;
}

using Streams = std::map<QString, QByteArray>;

QByteArray write(const Streams &streams, int version = 3)
{
    CompoundFileWriter writer(version);
    for (const auto &[path, data] : streams)
        writer.addStream(path, data);
    return writer.toByteArray();
}

void expectReadsBack(const QByteArray &file, const Streams &streams)
{
    const CompoundFileReader reader(file);
    QStringList expected;
    for (const auto &[path, data] : streams) {
        expected.append(path);
        EXPECT_EQ(reader.stream(path), data) << path.toStdString();
    }
    QStringList paths = reader.streamPaths();
    paths.sort();
    expected.sort();
    EXPECT_EQ(paths, expected);
}

quint32 u32At(const QByteArray &data, qsizetype offset)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(data[offset + i]);
    return v;
}

void setU32(QByteArray &data, qsizetype offset, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        data[offset + i] = char((v >> (8 * i)) & 0xff);
}

TEST(CompoundFile, StreamsAroundEveryBoundaryReadBack)
{
    // Sizes on both sides of the mini sector, the sector and the mini stream cutoff.
    Streams streams;
    const qsizetype sizes[] = { 0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 70000 };
    int seed = 0;
    for (qsizetype size : sizes)
        streams[u"Size%1"_s.arg(size)] = pattern(size, seed++);
    streams[u"\u0006DataSpaces/TransformInfo/StrongEncryptionTransform/\u0006Primary"_s]
        = pattern(200, seed++);
    streams[u"\u0006DataSpaces/Version"_s] = pattern(76, seed++);
    streams[u"存储/流"_s] = pattern(5000, seed++);
    for (int version : { 3, 4 }) {
        SCOPED_TRACE(version);
        const QByteArray file = write(streams, version);
        EXPECT_EQ(file.size() % (version == 4 ? 4096 : 512), 0);
        expectReadsBack(file, streams);
    }
}

TEST(CompoundFile, ManySiblingsSpanSeveralDirectorySectorsAndLookUpIgnoringCase)
{
    Streams streams;
    for (int i = 0; i < 70; ++i)
        streams[u"Stream%1%2"_s.arg(QString(i % 7, u'x')).arg(i)] = pattern(i * 37, i);
    const QByteArray file = write(streams);
    expectReadsBack(file, streams);

    const CompoundFileReader reader(file);
    EXPECT_TRUE(reader.hasStream(u"STREAMXXX3"_s));
    EXPECT_EQ(reader.stream(u"streamxxx3"_s), streams[u"Streamxxx3"_s]);
    EXPECT_FALSE(reader.hasStream(u"Stream"_s));
    EXPECT_THROW(reader.stream(u"Stream"_s), officecrypto::Error);
}

struct RawEntry
{
    QString name;
    quint8 type = 0;
    quint8 color = 0;
    quint32 left = 0, right = 0, child = 0;
};

// The directory as written, read without the library (small files: one FAT sector list).
QList<RawEntry> rawDirectory(const QByteArray &file)
{
    QList<quint32> fat;
    for (quint32 i = 0; i < u32At(file, 44) && i < 109; ++i) {
        const qsizetype sector = (qsizetype(u32At(file, 76 + 4 * i)) + 1) * 512;
        for (int j = 0; j < 128; ++j)
            fat.append(u32At(file, sector + 4 * j));
    }
    QList<RawEntry> entries;
    for (quint32 s = u32At(file, 48); s != 0xfffffffe && entries.size() < 4096;
         s = fat.value(s, 0xfffffffe)) {
        for (int k = 0; k < 4; ++k) {
            const qsizetype at = (qsizetype(s) + 1) * 512 + 128 * k;
            RawEntry e;
            const int chars
                = qMax(0, (quint8(file[at + 64]) | (quint8(file[at + 65]) << 8)) / 2 - 1);
            for (int c = 0; c < chars; ++c)
                e.name.append(QChar(
                    char16_t(quint8(file[at + 2 * c]) | (quint8(file[at + 2 * c + 1]) << 8))));
            e.type = quint8(file[at + 66]);
            e.color = quint8(file[at + 67]);
            e.left = u32At(file, at + 68);
            e.right = u32At(file, at + 72);
            e.child = u32At(file, at + 76);
            entries.append(e);
        }
    }
    return entries;
}

// Black height of a subtree, or -1 when a red node has a red child or the heights differ.
int blackHeight(const QList<RawEntry> &d, quint32 id, bool parentRed, QStringList &inOrder)
{
    if (id == 0xffffffff)
        return 1;
    const RawEntry &e = d.at(id);
    const bool red = e.color == 0;
    const int left = blackHeight(d, e.left, red, inOrder);
    inOrder.append(e.name);
    const int right = blackHeight(d, e.right, red, inOrder);
    if ((red && parentRed) || left < 0 || left != right)
        return -1;
    return left + (red ? 0 : 1);
}

TEST(CompoundFile, EveryStorageHoldsAValidRedBlackTreeInNameOrder)
{
    // Other readers search the tree: shorter names first, then by upper-cased text.
    for (int siblings : { 1, 2, 3, 4, 7, 8, 9, 70 }) {
        CompoundFileWriter writer;
        for (int i = 0; i < siblings; ++i) {
            writer.addStream(u"s%1%2"_s.arg(i % 2 ? u"X"_s : u"a"_s).arg(siblings - i), "d");
            writer.addStream(u"Storage/Inner%1"_s.arg(i), "d");
        }
        const QList<RawEntry> d = rawDirectory(writer.toByteArray());
        for (const RawEntry &storage : d) {
            if (storage.type != 1 && storage.type != 5)
                continue;
            SCOPED_TRACE(
                u"%1 in a file with %2 siblings"_s.arg(storage.name).arg(siblings).toStdString());
            ASSERT_NE(storage.child, 0xffffffffu);
            EXPECT_EQ(d.at(storage.child).color, 1) << "root of the tree is black";
            QStringList inOrder;
            EXPECT_GT(blackHeight(d, storage.child, false, inOrder), 0);
            for (qsizetype i = 1; i < inOrder.size(); ++i) {
                const QString &a = inOrder[i - 1], &b = inOrder[i];
                EXPECT_TRUE(
                    a.size() < b.size() || (a.size() == b.size() && a.toUpper() < b.toUpper()))
                    << a.toStdString() << " before " << b.toStdString();
            }
        }
    }
}

TEST(CompoundFile, LargeFilesOfBothVersionsOpenInAnotherReader)
{
    // Past 109 allocation sectors (about 7 MB in version 3) the list continues in DIFAT sectors.
    Streams streams { { u"EncryptedPackage"_s, pattern(9 * 1024 * 1024 + 123, 1) },
        { u"EncryptionInfo"_s, pattern(1000, 2) },
        { u"\u0006DataSpaces/Version"_s, pattern(76, 3) }, { u"A/B/C"_s, pattern(4097, 4) } };
    QStringList expected;
    for (const auto &[name, data] : streams)
        expected.append(name + u'\t' + QString::number(data.size()) + u'\t'
            + QString::fromLatin1(
                QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()));
    expected.sort();

    QTemporaryDir dir;
    for (int version : { 3, 4 }) {
        SCOPED_TRACE(version);
        const QByteArray file = write(streams, version);
        if (version == 3) {
            EXPECT_GT(u32At(file, 72), 0u) << "DIFAT sector count";
        }
        expectReadsBack(file, streams);

        const QString path = dir.filePath(u"large%1.cfb"_s.arg(version));
        testsupport::writeFile(path, file);
        const auto peer = testsupport::runPeer({ u"ole-list"_s, path });
        if (peer.status == testsupport::PeerResult::Missing)
            GTEST_SKIP() << "python3-olefile is not installed";
        ASSERT_EQ(peer.status, testsupport::PeerResult::Ok) << peer.errors.toStdString();
        QStringList listed = QString::fromUtf8(peer.output).split(u'\n', Qt::SkipEmptyParts);
        listed.sort();
        EXPECT_EQ(listed, expected);
    }
}

TEST(CompoundFile, WriterRefusesNamesTheFormatCannotHold)
{
    const struct
    {
        const char *label;
        QStringList paths;
    } cases[] = {
        { "empty name", { u"a//b"_s } },
        { "32 characters", { QString(32, u'n') } },
        { "same stream twice", { u"A"_s, u"a"_s } },
        { "stream used as storage", { u"A"_s, u"A/B"_s } },
    };
    for (const auto &c : cases) {
        CompoundFileWriter writer;
        EXPECT_THROW(
            {
                for (const QString &p : c.paths)
                    writer.addStream(p, "x");
            },
            officecrypto::Error)
            << c.label;
    }
}

// A small valid file and the places a hostile one changes.
struct Sample
{
    QByteArray data;
    qsizetype directory = 0; // offset of directory entry 0
    qsizetype fat = 0; // offset of the first allocation sector
    qsizetype miniFat = 0;
    qsizetype entry(int i) const { return directory + 128 * i; }
    quint32 startOf(int i) const { return u32At(data, entry(i) + 116); }
};

Sample sample()
{
    CompoundFileWriter writer;
    writer.addStream(u"Big"_s, pattern(5000, 1)); // entry 1, ten sectors
    writer.addStream(u"Small"_s, pattern(100, 2)); // entry 2, two mini sectors
    Sample s;
    s.data = writer.toByteArray();
    s.directory = (qsizetype(u32At(s.data, 48)) + 1) * 512;
    s.fat = (qsizetype(u32At(s.data, 76)) + 1) * 512;
    s.miniFat = (qsizetype(u32At(s.data, 60)) + 1) * 512;
    return s;
}

TEST(CompoundFile, HostileFilesAreRejectedAsDamaged)
{
    const struct
    {
        const char *label;
        std::function<void(Sample &)> change;
    } cases[] = {
        { "bad signature", [](Sample &s) { s.data[0] = 'P'; } },
        { "only the header", [](Sample &s) { s.data.truncate(512); } },
        { "shorter than a header", [](Sample &s) { s.data.truncate(300); } },
        { "unknown version", [](Sample &s) { s.data[26] = 7; } },
        { "allocation sector outside the file", [](Sample &s) { setU32(s.data, 76, 0x7ffffff0); } },
        { "allocation sector count beyond the file",
            [](Sample &s) { setU32(s.data, 44, 0xffffff); } },
        { "allocation list continues in a bogus DIFAT chain",
            [](Sample &s) {
                setU32(s.data, 44, 110);
                setU32(s.data, 68, 0);
                setU32(s.data, 72, 1);
            } },
        { "stream chain loops",
            [](Sample &s) { setU32(s.data, s.fat + 4 * (s.startOf(1) + 4), s.startOf(1) + 1); } },
        { "stream chain leaves the file",
            [](Sample &s) { setU32(s.data, s.fat + 4 * s.startOf(1), 0x00100000); } },
        { "stream chain ends early",
            [](Sample &s) { setU32(s.data, s.fat + 4 * (s.startOf(1) + 2), 0xfffffffe); } },
        { "stream larger than the file",
            [](Sample &s) { setU32(s.data, s.entry(1) + 120, 0x7fffffff); } },
        { "mini chain loops",
            [](Sample &s) { setU32(s.data, s.miniFat + 4 * s.startOf(2), s.startOf(2)); } },
        { "mini sector outside the mini stream",
            [](Sample &s) { setU32(s.data, s.entry(2) + 116, 900); } },
        { "sibling link loops",
            [](Sample &s) {
                const int linked = u32At(s.data, s.entry(1) + 68) != 0xffffffff ? 1 : 2;
                setU32(s.data, s.entry(linked) + 72, quint32(linked));
            } },
        { "child link past the directory",
            [](Sample &s) { setU32(s.data, s.entry(0) + 76, 999); } },
        { "first entry is not the root", [](Sample &s) { s.data[s.entry(0) + 66] = 1; } },
        { "directory chain loops",
            [](Sample &s) {
                const quint32 d = u32At(s.data, 48);
                setU32(s.data, s.fat + 4 * d, d);
            } },
    };
    for (const auto &c : cases) {
        Sample s = sample();
        c.change(s);
        EXPECT_THROW(
            {
                const CompoundFileReader reader(s.data);
                for (const QString &path : reader.streamPaths())
                    reader.stream(path);
            },
            officecrypto::Error)
            << c.label;
    }
}

TEST(CompoundFile, UntouchedSampleReadsCleanly)
{
    // The hostile cases above start from this file; it must itself be valid.
    const Sample s = sample();
    expectReadsBack(s.data, { { u"Big"_s, pattern(5000, 1) }, { u"Small"_s, pattern(100, 2) } });
}

} // namespace
