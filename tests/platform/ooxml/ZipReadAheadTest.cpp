// Reading an entry with its inflating on a second thread: the pieces arrive
// in order and whole, and every failure of either side reaches the caller
// (a wrong CRC only shows after the last piece).

#include "ooxml/Error.h"
#include "ooxml/Zip.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// About 6 MB of varied text: several pieces of 1 MiB.
QByteArray largeContent()
{
    QByteArray content;
    for (int i = 0; i < 400000; ++i) {
        content.append("<row r=\"");
        content.append(QByteArray::number(i));
        content.append("\">");
        content.append(QByteArray::number(qint64(i) * 7919 % 10007));
        content.append("</row>");
    }
    return content;
}

QByteArray zipOf(const QByteArray &content)
{
    QByteArray zip;
    QBuffer device(&zip);
    device.open(QIODevice::WriteOnly);
    ooxml::ZipWriter writer(&device);
    writer.add(u"big.xml"_s, content);
    writer.finish();
    return zip;
}

struct Damage
{
    const char *name;
    QByteArray (*apply)(QByteArray zip);
    bool readsEverything; // every byte reaches the consumer before the failure
};

class ZipReadAhead : public ::testing::TestWithParam<Damage>
{ };

TEST_P(ZipReadAhead, FailuresOfTheInflatingSideReachTheCaller)
{
    const QByteArray content = largeContent();
    const QByteArray zip = GetParam().apply(zipOf(content));
    const ooxml::ZipReader reader(zip);
    QByteArray received;
    EXPECT_THROW(reader.readChunksAhead(reader.entries().at(0),
                     [&received](QByteArrayView piece) { received += piece; }),
        ooxml::FormatError);
    if (GetParam().readsEverything) {
        EXPECT_EQ(received, content);
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, ZipReadAhead,
    ::testing::Values(Damage { "wrong_crc",
                          [](QByteArray zip) {
                              zip[zip.indexOf("PK\x01\x02") + 16]
                                  ^= 0x55; // the central directory's CRC
                              return zip;
                          },
                          true },
        Damage { "corrupt_deflate_stream",
            [](QByteArray zip) {
                for (qsizetype at = zip.size() / 3; at < zip.size() / 3 + 64; ++at)
                    zip[at] = char(zip[at] ^ 0xA5);
                return zip;
            },
            false }),
    [](const ::testing::TestParamInfo<Damage> &damage) { return std::string(damage.param.name); });

TEST(ZipReadAheadPieces, ArriveInOrderAndWhole)
{
    const QByteArray content = largeContent();
    const QByteArray zip = zipOf(content);
    const ooxml::ZipReader reader(zip);
    QByteArray received;
    int pieces = 0;
    reader.readChunksAhead(reader.entries().at(0), [&](QByteArrayView piece) {
        received += piece;
        ++pieces;
    });
    EXPECT_EQ(received, content);
    EXPECT_GT(pieces, 3);
}

TEST(ZipReadAheadPieces, AConsumerFailureStopsTheInflatingSide)
{
    const QByteArray zip = zipOf(largeContent());
    const ooxml::ZipReader reader(zip);
    int pieces = 0;
    EXPECT_THROW(reader.readChunksAhead(reader.entries().at(0),
                     [&pieces](QByteArrayView) {
                         if (++pieces == 2)
                             throw std::runtime_error("stop");
                     }),
        std::runtime_error);
    EXPECT_EQ(pieces, 2);
    // The reader is usable afterwards.
    EXPECT_EQ(reader.read(reader.entries().at(0)).size(), largeContent().size());
}

} // namespace
