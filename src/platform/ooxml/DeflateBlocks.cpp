#include "ooxml/DeflateBlocks.h"

#include "ooxml/Error.h"

#include <array>
#include <cstring>
#include <vector>

namespace ooxml {

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void malformed(const char *what)
{
    throw Error(u"压缩失败"_s, u"deflate: "_s + QString::fromLatin1(what));
}

// Bits are read least significant first, as deflate packs them.
class BitReader
{
public:
    explicit BitReader(QByteArrayView data)
        : m_data(reinterpret_cast<const uint8_t *>(data.data()))
        , m_bits(uint64_t(data.size()) * 8)
    { }

    // The next `count` (≤ 32) bits without consuming them; zeros past the end.
    uint32_t peek(int count) const
    {
        const uint64_t byte = m_position >> 3;
        const uint64_t size = m_bits >> 3;
        uint64_t word = 0;
        if (byte + 8 <= size) {
            std::memcpy(&word, m_data + byte, 8); // little-endian machines only
        } else {
            for (uint64_t i = 0; byte + i < size && i < 8; ++i)
                word |= uint64_t(m_data[byte + i]) << (8 * i);
        }
        return uint32_t((word >> (m_position & 7)) & ((uint64_t(1) << count) - 1));
    }
    void skip(int count)
    {
        m_position += uint64_t(count);
        if (m_position > m_bits)
            malformed("stream ends early");
    }
    uint32_t take(int count)
    {
        const uint32_t value = peek(count);
        skip(count);
        return value;
    }
    void alignToByte() { m_position = (m_position + 7) & ~uint64_t(7); }
    void skipBytes(uint64_t count)
    {
        m_position += count * 8;
        if (m_position > m_bits)
            malformed("stream ends early");
    }
    uint64_t position() const { return m_position; }

private:
    const uint8_t *m_data;
    uint64_t m_bits;
    uint64_t m_position = 0;
};

// A canonical Huffman code as a table indexed by the next maxLength bits:
// each entry holds symbol << 4 | code length (0 where no code starts).
class HuffmanTable
{
public:
    void build(const uint8_t *lengths, int count)
    {
        std::array<int, 16> perLength {};
        m_maxLength = 0;
        for (int s = 0; s < count; ++s) {
            ++perLength[lengths[s]];
            m_maxLength = std::max(m_maxLength, int(lengths[s]));
        }
        perLength[0] = 0;
        if (m_maxLength == 0) {
            m_table.assign(1, 0); // no codes: any use is an error
            return;
        }
        std::array<uint32_t, 16> next {};
        uint32_t code = 0;
        for (int length = 1; length <= 15; ++length) {
            code = (code + uint32_t(perLength[length - 1])) << 1;
            next[length] = code;
            if (code + uint32_t(perLength[length]) > (uint32_t(1) << length))
                malformed("over-subscribed code");
        }
        m_table.assign(size_t(1) << m_maxLength, 0);
        for (int s = 0; s < count; ++s) {
            const int length = lengths[s];
            if (length == 0)
                continue;
            uint32_t forward = next[length]++;
            uint32_t reversed = 0;
            for (int i = 0; i < length; ++i, forward >>= 1)
                reversed = (reversed << 1) | (forward & 1);
            const auto entry = uint16_t((s << 4) | length);
            for (uint32_t at = reversed; at < m_table.size(); at += uint32_t(1) << length)
                m_table[at] = entry;
        }
    }

    int decode(BitReader &in) const
    {
        const uint16_t entry = m_table[in.peek(m_maxLength)];
        if (entry == 0)
            malformed("invalid code");
        in.skip(entry & 15);
        return entry >> 4;
    }

private:
    std::vector<uint16_t> m_table;
    int m_maxLength = 0;
};

constexpr std::array<uint8_t, 29> kLengthExtraBits
    = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };

// block data -> { literal | length distance } end-of-block
void skipCompressedData(BitReader &in, const HuffmanTable &literals, const HuffmanTable &distances)
{
    for (;;) {
        const int symbol = literals.decode(in);
        if (symbol < 256)
            continue;
        if (symbol == 256)
            return;
        if (symbol > 285)
            malformed("invalid length symbol");
        in.skip(kLengthExtraBits[size_t(symbol - 257)]);
        const int distance = distances.decode(in);
        if (distance > 29)
            malformed("invalid distance symbol");
        in.skip(distance < 4 ? 0 : distance / 2 - 1);
    }
}

// dynamic header -> HLIT HDIST HCLEN code-length-code-lengths code-lengths
void readDynamicTables(BitReader &in, HuffmanTable &literals, HuffmanTable &distances)
{
    static constexpr std::array<uint8_t, 19> kOrder
        = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };
    const int literalCount = int(in.take(5)) + 257;
    const int distanceCount = int(in.take(5)) + 1;
    const int lengthCodeCount = int(in.take(4)) + 4;
    if (literalCount > 286 || distanceCount > 30)
        malformed("too many codes");
    std::array<uint8_t, 19> lengthCodeLengths {};
    for (int i = 0; i < lengthCodeCount; ++i)
        lengthCodeLengths[kOrder[size_t(i)]] = uint8_t(in.take(3));
    HuffmanTable lengthCode;
    lengthCode.build(lengthCodeLengths.data(), 19);

    std::array<uint8_t, 286 + 30> lengths {};
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
        const int symbol = lengthCode.decode(in);
        if (symbol < 16) {
            lengths[size_t(i++)] = uint8_t(symbol);
            continue;
        }
        uint8_t repeated = 0;
        int times = 0;
        if (symbol == 16) {
            if (i == 0)
                malformed("repeat without a length");
            repeated = lengths[size_t(i - 1)];
            times = 3 + int(in.take(2));
        } else if (symbol == 17) {
            times = 3 + int(in.take(3));
        } else {
            times = 11 + int(in.take(7));
        }
        if (i + times > total)
            malformed("code lengths overrun");
        for (; times > 0; --times)
            lengths[size_t(i++)] = repeated;
    }
    if (lengths[256] == 0)
        malformed("no end-of-block code");
    literals.build(lengths.data(), literalCount);
    distances.build(lengths.data() + literalCount, distanceCount);
}

} // namespace

DeflateStreamEnd findDeflateStreamEnd(QByteArrayView stream)
{
    BitReader in(stream);
    HuffmanTable literals;
    HuffmanTable distances;
    HuffmanTable fixedLiterals;
    HuffmanTable fixedDistances;
    bool fixedBuilt = false;
    for (;;) {
        const uint64_t header = in.position();
        const bool final = in.take(1) != 0;
        const uint32_t type = in.take(2);
        if (type == 0) {
            in.alignToByte();
            const uint32_t length = in.take(16);
            if ((in.take(16) ^ 0xffffu) != length)
                malformed("stored block length check");
            in.skipBytes(length);
        } else if (type == 1) {
            if (!fixedBuilt) {
                std::array<uint8_t, 288> lengths {};
                std::memset(lengths.data(), 8, 144);
                std::memset(lengths.data() + 144, 9, 112);
                std::memset(lengths.data() + 256, 7, 24);
                std::memset(lengths.data() + 280, 8, 8);
                fixedLiterals.build(lengths.data(), 288);
                std::array<uint8_t, 32> distanceLengths {};
                distanceLengths.fill(5);
                fixedDistances.build(distanceLengths.data(), 32);
                fixedBuilt = true;
            }
            skipCompressedData(in, fixedLiterals, fixedDistances);
        } else if (type == 2) {
            readDynamicTables(in, literals, distances);
            skipCompressedData(in, literals, distances);
        } else {
            malformed("reserved block type");
        }
        if (final)
            return { header, in.position() };
    }
}

void makeDeflateStreamJoinable(QByteArray &stream)
{
    const DeflateStreamEnd end = findDeflateStreamEnd(stream);
    const qsizetype used = qsizetype((end.endBit + 7) >> 3);
    stream.truncate(used);
    char *bytes = stream.data();
    bytes[end.finalHeaderBit >> 3] &= char(~(1 << (end.finalHeaderBit & 7)));
    const int bitsLeft = int((8 - (end.endBit & 7)) & 7);
    if (bitsLeft != 0)
        bytes[used - 1] = char(bytes[used - 1] & ((1 << (8 - bitsLeft)) - 1));
    // An empty stored block: three zero header bits, then a byte boundary,
    // LEN 0 and NLEN 0xffff. The header fits in what is left of the last byte
    // when three bits are free there.
    if (bitsLeft < 3)
        stream.append('\0');
    stream.append("\x00\x00\xff\xff", 4);
}

} // namespace ooxml
