// Deflate streams joined from pieces: what zlib and Python's zipfile read back.

#include "ooxml/ParallelDeflate.h"
#include "ooxml/DeflateBlocks.h"
#include "ooxml/Error.h"
#include "ooxml/Zip.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray inflateRaw(const QByteArray &compressed, qsizetype expected)
{
    QByteArray out(expected + 1, Qt::Uninitialized);
    z_stream s {};
    inflateInit2(&s, -MAX_WBITS);
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    s.avail_in = uInt(compressed.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    const int rc = inflate(&s, Z_FINISH);
    out.truncate(qsizetype(s.total_out));
    inflateEnd(&s);
    return rc == Z_STREAM_END ? out : QByteArray("<inflate failed>");
}

QByteArray deflateRaw(const QByteArray &data, int level, int strategy)
{
    z_stream s {};
    deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, strategy);
    QByteArray out(qsizetype(deflateBound(&s, uLong(data.size()))) + 16, Qt::Uninitialized);
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.truncate(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char &c : out)
        c = char(random.bounded(256));
    return out;
}

QByteArray sheetLikeXml(int rows)
{
    QByteArray out;
    for (int r = 1; r <= rows; ++r) {
        out += "<row r=\"" + QByteArray::number(r) + "\">";
        for (int c = 0; c < 20; ++c)
            out += "<c r=\"" + QByteArray(1, char('A' + c)) + QByteArray::number(r) + "\"><v>"
                + QByteArray::number(r * 31 % 977 + c * 0.25) + "</v></c>";
        out += "</row>";
    }
    return out;
}

struct Content
{
    const char *name;
    QByteArray data;
};

std::vector<Content> contents()
{
    const qsizetype piece = ooxml::ParallelDeflate::kPieceSize;
    return {
        { "empty", {} },
        { "one_byte", "x" },
        { "exactly_one_piece", QByteArray(piece, 'a') },
        { "one_piece_and_a_byte", QByteArray(piece, 'b') + "c" },
        { "random_pieces", randomBytes(piece * 3 + 12345, 7) }, // stored blocks
        { "sheet_xml", sheetLikeXml(8000) },
        { "mixed", sheetLikeXml(2000) + randomBytes(70000, 3) + QByteArray(piece, ' ') },
    };
}

class JoinedStream : public testing::TestWithParam<Content>
{ };

// Streams of every block type (stored, fixed, dynamic), made joinable and
// concatenated, inflate to the concatenated contents.
TEST_P(JoinedStream, ZlibStreamsOfEveryBlockTypeJoin)
{
    const QByteArray data = GetParam().data;
    const QByteArray tail = "tail after the joined piece";
    struct Way
    {
        int level;
        int strategy;
    };
    for (const Way way : { Way { 0, Z_DEFAULT_STRATEGY }, Way { 1, Z_FIXED },
             Way { 1, Z_DEFAULT_STRATEGY }, Way { 9, Z_DEFAULT_STRATEGY }, Way { 6, Z_RLE } }) {
        QByteArray first = deflateRaw(data, way.level, way.strategy);
        ooxml::makeDeflateStreamJoinable(first);
        QByteArray second = deflateRaw(tail, way.level, way.strategy);
        ooxml::makeDeflateStreamJoinable(second);
        const QByteArray joined = first + second
            + QByteArray(ooxml::kDeflateEmptyFinalBlock, sizeof ooxml::kDeflateEmptyFinalBlock);
        EXPECT_EQ(inflateRaw(joined, data.size() + tail.size()), data + tail)
            << "level " << way.level << " strategy " << way.strategy;
    }
}

// Background entries of a package: zlib (our reader) and Python's zipfile
// read back the same bytes with a matching CRC.
TEST_P(JoinedStream, BackgroundEntriesReadBack)
{
    const QByteArray data = GetParam().data;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"package.zip"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ooxml::ZipWriter writer(&file);
        writer.begin(u"streamed.xml"_s, 1, true);
        for (qsizetype at = 0; at < data.size(); at += 100000)
            writer.write(
                QByteArrayView(data).sliced(at, std::min<qsizetype>(100000, data.size() - at)));
        writer.end();
        writer.beginWithPrefixLater(u"prefixed.xml"_s, 1, true);
        writer.write(data);
        writer.endWithPrefix("<head/>");
        writer.add(u"small.txt"_s, "small");
        writer.finish();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray archive = file.readAll();
    const ooxml::ZipReader reader(archive);
    EXPECT_EQ(reader.read(u"streamed.xml"_s), data);
    EXPECT_EQ(reader.read(u"prefixed.xml"_s), "<head/>" + data);
    EXPECT_EQ(reader.read(u"small.txt"_s), "small");

    QProcess python;
    python.start(u"/usr/bin/python3"_s,
        { u"-c"_s,
            u"import sys, zipfile, hashlib\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "assert z.testzip() is None\n"
            "print(hashlib.sha256(z.read('prefixed.xml')).hexdigest())"_s,
            path });
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(python.readAllStandardOutput().trimmed(),
        QCryptographicHash::hash(QByteArray("<head/>" + data), QCryptographicHash::Sha256).toHex());
}

INSTANTIATE_TEST_SUITE_P(Contents, JoinedStream, testing::ValuesIn(contents()),
    [](const testing::TestParamInfo<Content> &param) { return std::string(param.param.name); });

TEST(DeflateBlocks, MalformedStreamsAreRefused)
{
    const QByteArray reservedType("\x07", 1); // final block of the reserved type 3
    const QByteArray cut = deflateRaw(sheetLikeXml(50), 6, Z_DEFAULT_STRATEGY).first(40);
    const QByteArray badStored("\x01\x05\x00\x00\x00", 5); // LEN 5, NLEN not its complement
    for (const QByteArray &stream : { reservedType, cut, badStored, QByteArray() })
        EXPECT_THROW(ooxml::findDeflateStreamEnd(stream), ooxml::Error);
}

} // namespace
