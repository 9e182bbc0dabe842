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

// Bits are read least significant first, as deflate packs them, through a
// 64-bit buffer refilled a word at a time.
class BitReader
{
public:
    explicit BitReader(QByteArrayView data)
        : m_data(reinterpret_cast<const uint8_t *>(data.data()))
        , m_size(size_t(data.size()))
    { }

    // Keeps at least 48 bits in the buffer while the input lasts.
    void refill()
    {
        if (m_count >= 48)
            return;
        if (m_next + 8 <= m_size) {
            uint64_t word;
            std::memcpy(&word, m_data + m_next, 8); // little-endian machines only
            m_buffer |= word << m_count;
            m_next += size_t(63 - m_count) >> 3;
            m_count |= 56;
        } else {
            while (m_count <= 56 && m_next < m_size) {
                m_buffer |= uint64_t(m_data[m_next++]) << m_count;
                m_count += 8;
            }
        }
    }
    // The next `count` (≤ 32) bits without consuming them; zeros past the end.
    uint32_t peek(int count) const { return uint32_t(m_buffer & ((uint64_t(1) << count) - 1)); }
    void skip(int count)
    {
        if (count > m_count)
            malformed("stream ends early");
        m_buffer >>= count;
        m_count -= count;
    }
    uint32_t take(int count)
    {
        refill();
        const uint32_t value = peek(count);
        skip(count);
        return value;
    }
    void alignToByte() { skip(m_count & 7); }
    void skipBytes(uint64_t count)
    {
        // The buffer holds whole bytes once aligned: drop them, then move on in the input.
        while (count > 0 && m_count >= 8) {
            skip(8);
            --count;
        }
        if (count == 0)
            return;
        if (count > m_size - m_next)
            malformed("stream ends early");
        m_next += size_t(count);
        m_buffer = 0; // the buffer is empty; what a word refill left above it is not next
        m_count = 0;
    }
    uint64_t position() const { return uint64_t(m_next) * 8 - uint64_t(m_count); }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_next = 0; // first byte not in the buffer
    uint64_t m_buffer = 0;
    int m_count = 0; // bits in the buffer
};

// A canonical Huffman code as a table indexed by the next maxLength bits.
// Each entry holds symbol << 5 | bits to skip (the code and, when `extraBits`
// is given, the extra bits that follow the symbol); 0 where no code starts.
class HuffmanTable
{
public:
    void build(const uint8_t *lengths, int count, const uint8_t *extraBits = nullptr)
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
            const auto entry = uint16_t((s << 5) | (length + (extraBits ? extraBits[s] : 0)));
            for (uint32_t at = reversed; at < m_table.size(); at += uint32_t(1) << length)
                m_table[at] = entry;
        }
    }

    // Decodes one symbol and skips its extra bits; the reader holds enough bits.
    int decode(BitReader &in) const
    {
        const uint16_t entry = m_table[in.peek(m_maxLength)];
        if (entry == 0)
            malformed("invalid code");
        in.skip(entry & 31);
        return entry >> 5;
    }

private:
    std::vector<uint16_t> m_table;
    int m_maxLength = 0;
};

// Extra bits after each literal/length symbol (0…287) and distance symbol (0…31).
constexpr std::array<uint8_t, 288> kLiteralExtraBits = [] {
    std::array<uint8_t, 288> bits {};
    for (int s = 265; s < 285; ++s)
        bits[size_t(s)] = uint8_t((s - 261) / 4);
    return bits;
}();
constexpr std::array<uint8_t, 32> kDistanceExtraBits = [] {
    std::array<uint8_t, 32> bits {};
    for (int d = 4; d < 30; ++d)
        bits[size_t(d)] = uint8_t(d / 2 - 1);
    return bits;
}();

// block data -> { literal | length distance } end-of-block
void skipCompressedData(BitReader &in, const HuffmanTable &literals, const HuffmanTable &distances)
{
    for (;;) {
        in.refill(); // 48 bits: a length code with its extra bits, then a distance's
        const int symbol = literals.decode(in);
        if (symbol < 256)
            continue;
        if (symbol == 256)
            return;
        if (symbol > 285)
            malformed("invalid length symbol");
        if (distances.decode(in) > 29)
            malformed("invalid distance symbol");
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
        in.refill();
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
    literals.build(lengths.data(), literalCount, kLiteralExtraBits.data());
    distances.build(lengths.data() + literalCount, distanceCount, kDistanceExtraBits.data());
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
                fixedLiterals.build(lengths.data(), 288, kLiteralExtraBits.data());
                std::array<uint8_t, 32> distanceLengths {};
                distanceLengths.fill(5);
                fixedDistances.build(distanceLengths.data(), 32, kDistanceExtraBits.data());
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
