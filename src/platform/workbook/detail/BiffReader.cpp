/*
 * Turns the record stream of a legacy .xls workbook (BIFF5 or BIFF8) into the sheets, styles and
 * strings of a WorkbookData. The stream is taken from its compound file, cut into records, and
 * then read in two passes: the workbook globals first, then the substream of each sheet they list.
 * The order matters, because the globals give the code page, the shared strings, the sheet
 * positions and, for an encrypted file, the key with which the later records are decrypted in
 * place. Cells carry cached results; formula text is not read. Damage, unsupported formats and
 * wrong passwords are reported by exceptions.
 */
#include "workbook/detail/BiffReader.h"

#include "platform/officecrypto/CompoundFileReader.h"
#include "platform/officecrypto/CryptoPrimitives.h"
#include "platform/officecrypto/OfficeCrypto.h"
#include "workbook/Error.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <optional>

namespace workbook::detail {

using namespace Qt::StringLiterals;
namespace crypto = officecrypto::detail;

namespace {

// Record types.
enum : uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kFilePass = 0x002F,
    // Carries on the data of the record before it; Segments joins the two again.
    kContinue = 0x003C,
    kDateMode = 0x0022,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kRString = 0x00D6,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
    kArray = 0x0221,
    kTable = 0x0236,
    kShrFmla = 0x04BC,
    // Not encrypted in an encrypted stream.
    kInterfaceHdr = 0x00E1,
    kUsrExcl = 0x0194,
    kFileLock = 0x0195,
    kRrdInfo = 0x0196,
    kRrdHead = 0x0138,
};

struct Record
{
    // Describes a record without holding its bytes, so it stays right when the stream is decrypted
    // in place: offsets and lengths do not change.
    uint16_t type;
    qsizetype offset; // of the record data within the stream
    qsizetype length;
};

// `shown` goes into the message for the user, `detail` into the technical text. It never returns,
// so callers may go on after a failed check as if it had passed.
[[noreturn]] void damaged(const QString &shown, const QString &detail)
{
    throw FormatError(u"“%1”已损坏，无法作为工作簿读取"_s.arg(shown), u"biff: "_s + detail);
}

// The bytes are read as unsigned: a plain char of 0xFF could be negative and would fill the upper
// bits when combined.
uint16_t le16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return uint16_t(u[0] | (u[1] << 8));
}

uint32_t le32(const char *p)
{
    return uint32_t(le16(p)) | (uint32_t(le16(p + 2)) << 16);
}

// Built from bytes, so `p` needs no alignment; numbers inside records start at arbitrary offsets.
double leDouble(const char *p)
{
    uint64_t bits = uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Unpacks a number stored in 32 bits. Bit 1 says the upper 30 bits are a signed integer, otherwise
// they are the top bits of a double whose other bits are zero; bit 0 asks for a division by 100.
// Example: 0x134B has both bits set, 0x134B >> 2 is 1234, and the result is 12.34.
double rkValue(uint32_t rk)
{
    double value;
    if (rk & 2) {
        // The cast to a signed type comes before the shift, so that negative integers keep their
        // sign.
        value = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

// A code not listed here reads as #N/A, so an unknown error still gives an error cell.
QString errorText(uint8_t code)
{
    switch (code) {
    case 0x00:
        return u"#NULL!"_s;
    case 0x07:
        return u"#DIV/0!"_s;
    case 0x0F:
        return u"#VALUE!"_s;
    case 0x17:
        return u"#REF!"_s;
    case 0x1D:
        return u"#NAME?"_s;
    case 0x24:
        return u"#NUM!"_s;
    default:
        return u"#N/A"_s;
    }
}

// Texts of BIFF5 in the workbook's code page.
class CodePage
{
public:
    void set(uint16_t codePage) { m_codePage = codePage; }
    QString decode(QByteArrayView bytes) const
    {
        // An empty view may have no data pointer, so it is answered before any conversion is set
        // up.
        if (bytes.isEmpty())
            return {};
        // Code page 1200 is UTF-16 already; the division by 2 drops an odd last byte.
        if (m_codePage == 1200)
            return QString::fromUtf16(
                reinterpret_cast<const char16_t *>(bytes.data()), bytes.size() / 2);
        QString name;
        switch (m_codePage) {
        case 367:
        case 1252:
        case 32769:
            name = u"CP1252"_s;
            break;
        case 10000:
        case 32768:
            name = u"MACINTOSH"_s;
            break;
        case 65001:
            return QString::fromUtf8(bytes);
        default:
            name = u"CP%1"_s.arg(m_codePage);
        }
        iconv_t cd = iconv_open("UTF-16LE", name.toLatin1().constData());
        // When iconv does not know the code page, each byte is taken as the Latin-1 character of
        // the same value, so the text keeps its length and its ASCII part.
        if (cd == iconv_t(-1))
            return QString::fromLatin1(bytes);
        // Four output bytes for each input byte plus a small reserve, for example 48 bytes for a
        // 10-byte text.
        QByteArray out(bytes.size() * 4 + 8, '\0');
        char *in = const_cast<char *>(bytes.data());
        size_t inLeft = size_t(bytes.size());
        char *to = out.data();
        size_t outLeft = size_t(out.size());
        // iconv moves `in` and `to` forward as far as it gets. On success the input is used up and
        // the loop ends; on an error the pointers stand at the byte it could not convert, which is
        // replaced below before the conversion goes on behind it. Each round thus consumes input
        // or breaks.
        while (inLeft > 0) {
            if (iconv(cd, &in, &inLeft, &to, &outLeft) != size_t(-1))
                continue;
            // Without room for one more UTF-16 unit the text ends here; this check also keeps the
            // two replacement bytes inside `out`.
            if (errno == E2BIG || outLeft < 2)
                break;
            // An unmapped or cut byte becomes U+FFFD, the rest is still read.
            to[0] = char(0xFD);
            to[1] = char(0xFF);
            to += 2;
            outLeft -= 2;
            ++in;
            --inLeft;
        }
        iconv_close(cd);
        return QString::fromUtf16(
            reinterpret_cast<const char16_t *>(out.constData()), (to - out.constData()) / 2);
    }

private:
    // Used for texts decoded before a CODEPAGE record has been seen.
    uint16_t m_codePage = 1252;
};

// Reads across a record and the CONTINUE records after it. A text whose
// characters cross into the next record starts there again with its flags byte.
class Segments
{
public:
    Segments(const QByteArray &stream, const QList<Record> &records, qsizetype first,
        const QString &shown)
        : m_stream(stream)
        , m_shown(shown)
    {
        // Takes the record at `first` and the unbroken run of CONTINUE records behind it; another
        // record type ends the run. The parts are copies, but the stream and the shown name are
        // held by reference and must outlive this object.
        m_parts.append(records[first]);
        for (qsizetype i = first + 1; i < records.size() && records[i].type == kContinue; ++i)
            m_parts.append(records[i]);
    }

    qsizetype remainingInPart() const { return m_parts[m_part].length - m_at; }
    // Not a plain query: it moves on to the next part that has bytes left. That suits numbers and
    // skipped data, which simply run on across records, but not characters, where a new record
    // begins with a flags byte.
    bool atEnd()
    {
        while (m_part + 1 < m_parts.size() && remainingInPart() == 0) {
            ++m_part;
            m_at = 0;
        }
        return remainingInPart() == 0;
    }
    uint8_t u8()
    {
        if (atEnd())
            damaged(m_shown, u"string data cut short"_s);
        return uint8_t(m_stream[m_parts[m_part].offset + m_at++]);
    }
    uint16_t u16() { return uint16_t(u8() | (u8() << 8)); }
    uint32_t u32() { return uint32_t(u16()) | (uint32_t(u16()) << 16); }
    void skip(uint64_t count)
    {
        // Works part by part: skipping 10 bytes with 4 left in the record takes 4 here and 6 from
        // the next one.
        while (count > 0) {
            if (atEnd())
                damaged(m_shown, u"string data cut short"_s);
            const qsizetype n = qsizetype(std::min<uint64_t>(count, uint64_t(remainingInPart())));
            m_at += n;
            count -= uint64_t(n);
        }
    }
    // Reads `count` characters, not bytes, and may change between one and two bytes per character
    // at each record boundary. Example: 10 narrow characters with 6 bytes left give 6 characters;
    // if the next record then starts with flags 1, the other 4 are read as 8 bytes.
    QString characters(uint32_t count, bool wide)
    {
        QString out;
        while (uint32_t(out.size()) < count) {
            // Tested with remainingInPart() and not with atEnd(), which would step over the
            // boundary unnoticed and let the flags byte be read as a character.
            if (remainingInPart() == 0) {
                if (m_part + 1 >= m_parts.size())
                    damaged(m_shown, u"string data cut short"_s);
                ++m_part;
                m_at = 0;
                wide = u8() & 1; // the text goes on with a flags byte of its own
                continue;
            }
            const char *p = m_stream.constData() + m_parts[m_part].offset + m_at;
            const qsizetype left = remainingInPart();
            const qsizetype wanted = qsizetype(count) - out.size();
            if (wide) {
                // A character is not split between records, so a single byte left over in a wide
                // part means damage; without the check below the loop would make no progress.
                const qsizetype n = std::min(wanted, left / 2);
                if (n == 0)
                    damaged(m_shown, u"odd byte in a wide string"_s);
                out.append(QStringView(reinterpret_cast<const char16_t *>(p), n));
                m_at += 2 * n;
            } else {
                const qsizetype n = std::min(wanted, left);
                out.append(QLatin1StringView(p, n));
                m_at += n;
            }
        }
        return out;
    }
    // XLUnicodeRichExtendedString (BIFF8 shared strings, STRING records).
    QString unicodeString(bool shortCount = false)
    {
        // The count is in characters. Flag bit 0 selects two-byte characters, 0x08 announces a
        // number of formatting runs and 0x04 the size of an extra block; both numbers stand before
        // the text, their data after it.
        const uint32_t count = shortCount ? u8() : u16();
        const uint8_t flags = u8();
        uint32_t runs = 0;
        uint32_t extra = 0;
        if (flags & 0x08)
            runs = u16();
        if (flags & 0x04)
            extra = u32();
        QString text = characters(count, flags & 1);
        // Formatting runs (4 bytes each) and the extra block are dropped, but they must be stepped
        // over, or the next shared string would start in the middle of them. The sum is made in 64
        // bits so that a large size cannot wrap.
        skip(uint64_t(runs) * 4 + extra);
        return text;
    }

private:
    const QByteArray &m_stream;
    const QString &m_shown;
    QList<Record> m_parts;
    qsizetype m_part = 0;
    qsizetype m_at = 0;
};

// RC4, as the legacy encryption uses it.
class Rc4
{
public:
    // Mixes the key into the permutation; the key must not be empty, since its size is a divisor.
    // The uint8_t indices wrap at 256 by themselves, which the algorithm relies on.
    explicit Rc4(const QByteArray &key)
    {
        for (int i = 0; i < 256; ++i)
            m_s[size_t(i)] = uint8_t(i);
        uint8_t j = 0;
        for (int i = 0; i < 256; ++i) {
            j = uint8_t(j + m_s[size_t(i)] + uint8_t(key[i % key.size()]));
            std::swap(m_s[size_t(i)], m_s[j]);
        }
    }
    // Encrypts or decrypts, as both are the same XOR. The state moves on by `length` bytes, so
    // consecutive calls continue one key stream.
    void apply(char *data, qsizetype length)
    {
        for (qsizetype k = 0; k < length; ++k) {
            m_i = uint8_t(m_i + 1);
            m_j = uint8_t(m_j + m_s[m_i]);
            std::swap(m_s[m_i], m_s[m_j]);
            data[k] = char(uint8_t(data[k]) ^ m_s[uint8_t(m_s[m_i] + m_s[m_j])]);
        }
    }
    // Moves the key stream forward without touching data, by running it over a scratch buffer in
    // pieces of up to 256 bytes.
    void discard(qsizetype length)
    {
        std::array<char, 256> scratch {};
        while (length > 0) {
            const qsizetype n = std::min<qsizetype>(length, qsizetype(scratch.size()));
            apply(scratch.data(), n);
            length -= n;
        }
    }

private:
    std::array<uint8_t, 256> m_s {};
    uint8_t m_i = 0;
    uint8_t m_j = 0;
};

QByteArray le32Bytes(uint32_t v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

// The key of one 1024-byte block of an encrypted stream.
struct StreamKey
{
    bool cryptoApi = false;
    QByteArray base; // standard: MD5 truncated to 5 bytes; CryptoAPI: SHA-1 of salt + password
    // Used for CryptoAPI keys only; the standard scheme takes the whole MD5 result.
    int keyBytes = 16;

    // Each block has a key of its own, made from the base and the block number, so any block can
    // be decrypted without the ones before it.
    QByteArray blockKey(uint32_t block) const
    {
        if (!cryptoApi)
            return crypto::hash(crypto::HashAlgorithm::Md5, base + le32Bytes(block));
        QByteArray key = crypto::hash(crypto::HashAlgorithm::Sha1, base + le32Bytes(block));
        if (keyBytes == 5)
            return key.left(5) + QByteArray(11, '\0'); // 40-bit keys are padded to 128 bits
        // At most 16 bytes are asked for here, fewer than the 20 that SHA-1 gives.
        return key.left(keyBytes);
    }
};

// Checks `password` against the FILEPASS record and returns the stream key;
// throws WrongPassword or Unsupported.
StreamKey keyFromFilePass(
    QByteArrayView data, bool biff8, const QString &password, const QString &shown)
{
    const QString protectedText = u"“%1”有打开密码，请提供密码"_s.arg(shown);
    const QString wrongText = u"工作簿“%1”的密码不正确"_s.arg(shown);
    // XOR protection and any protection of a BIFF5 file end here; what follows handles the RC4
    // schemes of BIFF8.
    if (!biff8 || data.size() < 2 || le16(data.data()) == 0)
        throw Unsupported(
            u"“%1”有打开密码（旧式XOR加密），本程序无法解密：请在Excel/WPS中去掉密码或另存为xlsx"_s
                .arg(shown),
            u"biff: XOR obfuscation"_s);
    if (data.size() < 6)
        damaged(shown, u"FILEPASS too short"_s);
    const uint16_t major = le16(data.data() + 2);
    const uint16_t minor = le16(data.data() + 4);
    // Excel encrypts with this well-known default password when a workbook is protected without an
    // opening password. Trying it first lets such files open without asking; if it fails, the user
    // is told that a password is needed, not that one was wrong.
    const QString effective = password.isEmpty() ? u"VelvetSweatshop"_s : password;
    const QByteArray utf16 = crypto::passwordToUtf16(effective.left(255));
    const auto fail = [&]() -> StreamKey {
        throw WrongPassword(password.isEmpty() ? protectedText : wrongText, u"biff: RC4"_s);
    };
    if (major == 1 && minor == 1) {
        // Standard RC4: salt, verifier and its MD5, both encrypted.
        if (data.size() < 6 + 48)
            damaged(shown, u"FILEPASS too short"_s);
        const QByteArray salt = data.sliced(6, 16).toByteArray();
        QByteArray check = data.sliced(22, 32).toByteArray();
        const QByteArray h0 = crypto::hash(crypto::HashAlgorithm::Md5, utf16).left(5);
        QByteArray buffer;
        // Sixteen copies of 5 hash bytes plus 16 salt bytes, 336 bytes in all, are hashed to give
        // the base key.
        for (int i = 0; i < 16; ++i)
            buffer += h0 + salt;
        StreamKey key;
        key.base = crypto::hash(crypto::HashAlgorithm::Md5, buffer).left(5);
        // Verifier and hash were encrypted in one go with the key of block 0, so they are
        // decrypted as one 32-byte piece: the first 16 bytes must hash to the last 16.
        Rc4 rc4(key.blockKey(0));
        rc4.apply(check.data(), check.size());
        if (!crypto::sameBytes(
                crypto::hash(crypto::HashAlgorithm::Md5, check.left(16)), check.mid(16)))
            return fail();
        return key;
    }
    if ((major == 2 || major == 3 || major == 4) && minor == 2) {
        // RC4 CryptoAPI: flags, header size, header, verifier.
        if (data.size() < 14)
            damaged(shown, u"FILEPASS too short"_s);
        const uint32_t headerSize = le32(data.data() + 10);
        // The subtraction cannot wrap, as at least 14 bytes are known to be there. The lower bound
        // of 32 covers the fields read at offsets 8 and 16 of the header.
        if (headerSize < 32 || headerSize > uint32_t(data.size()) - 14)
            damaged(shown, u"bad encryption header"_s);
        const char *header = data.data() + 14;
        const uint32_t algorithm = le32(header + 8);
        const uint32_t keyBits = le32(header + 16);
        // The key must be a whole number of bytes, from 5 to 16.
        if ((algorithm != 0 && algorithm != 0x6801) || keyBits < 40 || keyBits > 128
            || keyBits % 8 != 0)
            throw Unsupported(u"“%1”使用了不支持的加密方式"_s.arg(shown), u"biff: CryptoAPI"_s);
        const qsizetype verifier = 14 + qsizetype(headerSize);
        // From `verifier` on: 4 bytes salt size, 16 salt, 16 encrypted verifier, 4 bytes that are
        // not used, 20 encrypted hash, together 60.
        if (data.size() < verifier + 4 + 16 + 16 + 4 + 20)
            damaged(shown, u"bad encryption verifier"_s);
        if (le32(data.data() + verifier) != 16)
            damaged(shown, u"bad salt size"_s);
        const QByteArray salt = data.sliced(verifier + 4, 16).toByteArray();
        QByteArray check = data.sliced(verifier + 20, 16).toByteArray();
        // The hash is joined directly to the verifier, leaving out the 4 bytes between them: those
        // are not encrypted, and feeding them to the cipher would shift the key stream for the
        // hash.
        check += data.sliced(verifier + 40, 20).toByteArray();
        StreamKey key;
        key.cryptoApi = true;
        key.keyBytes = int(keyBits / 8);
        key.base = crypto::hash(crypto::HashAlgorithm::Sha1, salt + utf16);
        Rc4 rc4(key.blockKey(0));
        rc4.apply(check.data(), check.size());
        if (!crypto::sameBytes(
                crypto::hash(crypto::HashAlgorithm::Sha1, check.left(16)), check.mid(16)))
            return fail();
        return key;
    }
    throw Unsupported(u"“%1”使用了不支持的加密方式"_s.arg(shown),
        u"biff: RC4 version %1.%2"_s.arg(major).arg(minor));
}

// Decrypts the record data after FILEPASS in place. The key stream runs over
// every byte of the stream (block = offset / 1024); record headers, a few
// record types and the sheet offsets of BOUNDSHEET stay in the clear.
void decryptStream(
    QByteArray &stream, const QList<Record> &records, qsizetype filePass, const StreamKey &key)
{
    // No block has this number, so the first encrypted byte always sets up a key.
    uint32_t block = UINT32_MAX;
    std::optional<Rc4> rc4;
    qsizetype position = 0; // where the key stream stands
    for (qsizetype i = filePass + 1; i < records.size(); ++i) {
        const Record &r = records[i];
        if (r.type == kBof || r.type == kFilePass || r.type == kUsrExcl || r.type == kFileLock
            || r.type == kInterfaceHdr || r.type == kRrdInfo || r.type == kRrdHead)
            continue;
        // Bytes left in the clear still use up key stream: they are not decrypted here, but the
        // next discard() runs over them, along with record headers and skipped records.
        qsizetype from = r.offset + (r.type == kBoundSheet ? 4 : 0);
        const qsizetype to = r.offset + r.length;
        while (from < to) {
            const uint32_t wanted = uint32_t(from / 1024);
            // A new key is needed on entering another block, or to go back, since the key stream
            // only runs forward.
            if (wanted != block || from < position) {
                block = wanted;
                rc4.emplace(key.blockKey(block));
                position = qsizetype(block) * 1024;
            }
            // Example: data from 2040 to 2060 starts in block 1, so the key stream, standing at
            // 1024, first drops 1016 bytes. 8 bytes are decrypted up to 2048, then block 2 gets
            // its own key for the remaining 12.
            rc4->discard(from - position);
            const qsizetype end = std::min(to, qsizetype(block + 1) * 1024);
            rc4->apply(stream.data() + from, end - from);
            position = end;
            from = end;
        }
    }
}

// A formula cell whose string result is in the STRING record after it.
struct PendingString
{
    // Row and column are kept 0-based, as in the record, and are turned into sheet positions by
    // put().
    bool waiting = false;
    int row = 0;
    uint16_t column = 0;
    uint16_t style = 0;
};

// Reads one workbook stream into `wb`; made for a single run(). It works on its own QByteArray, so
// decryption does not change the caller's bytes. The shown name is held by reference and must
// outlive the reader. Sheets are added as they are finished: an exception in a later one leaves
// the earlier ones in `wb`.
class Reader
{
public:
    Reader(WorkbookData &wb, QByteArray stream, const QString &shown)
        : m_wb(wb)
        , m_stream(std::move(stream))
        , m_shown(shown)
    { }

    void run(const QString &password)
    {
        splitRecords();
        if (m_records.isEmpty() || m_records[0].type != kBof || m_records[0].length < 4)
            throw FormatError(u"“%1”不是Excel工作簿"_s.arg(m_shown), u"biff: no BOF"_s);
        // The version decides how strings are stored, so m_biff8 has to be set before the globals
        // are read.
        const uint16_t version = le16(at(m_records[0]));
        if (version != 0x0600 && version != 0x0500)
            throw Unsupported(
                u"“%1”是Excel 5.0之前的旧格式，本程序无法读取：请在Excel/WPS中另存为xlsx"_s.arg(
                    m_shown),
                u"biff: version %1"_s.arg(version, 0, 16));
        m_biff8 = version == 0x0600;
        readGlobals(password);
        if (m_sheets.isEmpty())
            throw FormatError(u"“%1”中没有工作表"_s.arg(m_shown), u"biff: no sheets"_s);
        // Comes after all globals, as cells refer to shared strings by number and the sheets are
        // known only from the BOUNDSHEET records.
        for (const SheetEntry &entry : m_sheets)
            readSheet(entry);
    }

private:
    struct SheetEntry
    {
        QString name;
        qsizetype recordIndex; // of its BOF
        bool chart;
    };

    // The pointer is into m_stream: fetch it again after decryptStream(), which may move the data
    // to a new buffer.
    const char *at(const Record &r) const { return m_stream.constData() + r.offset; }

    // Can run before decryption because record headers are never encrypted. Each record kept lies
    // completely inside the stream, so later code needs to check only against the record's length.
    void splitRecords()
    {
        qsizetype p = 0;
        const qsizetype n = m_stream.size();
        while (p + 4 <= n) {
            const uint16_t type = le16(m_stream.constData() + p);
            const uint16_t length = le16(m_stream.constData() + p + 2);
            if (type == 0 && length == 0) {
                // Padding after the last substream.
                break;
            }
            if (p + 4 + length > n)
                break; // a cut-off last record: what came before is read
            m_records.append({ type, p + 4, length });
            // Keyed by the start of the header, which is what BOUNDSHEET positions name, while
            // Record::offset points 4 bytes further: a record at 512 has the key 512 and the
            // offset 516.
            m_recordAt.insert(p, m_records.size() - 1);
            p += 4 + length;
        }
    }

    QString byteString(const char *p, qsizetype length) const
    {
        return m_codePage.decode(QByteArrayView(p, length));
    }

    // A string inside one record: BIFF8 XLUnicodeString (count of `countBytes`
    // bytes, flags byte, characters) or BIFF5 code-page bytes after the count.
    QString recordString(const Record &r, qsizetype offset, int countBytes) const
    {
        const char *p = at(r);
        if (offset + countBytes > r.length)
            damaged(m_shown, u"string outside its record"_s);
        // Through uint8_t, so that a count above 127 does not turn negative.
        const uint32_t count = countBytes == 1 ? uint8_t(p[offset]) : le16(p + offset);
        offset += countBytes;
        if (!m_biff8) {
            // A count larger than the record is cut to what is there. This function does not
            // follow CONTINUE records; strings that may run on go through Segments.
            const qsizetype n = std::min<qsizetype>(count, r.length - offset);
            return byteString(p + offset, n);
        }
        if (offset + 1 > r.length)
            damaged(m_shown, u"string outside its record"_s);
        const uint8_t flags = uint8_t(p[offset++]);
        // Steps over the run count and the extra size, which stand before the characters. The
        // offset may now lie behind the record; `n` is then zero or negative and the text is
        // empty.
        if (flags & 0x08)
            offset += 2;
        if (flags & 0x04)
            offset += 4;
        if (flags & 1) {
            const qsizetype n = std::min<qsizetype>(count, (r.length - offset) / 2);
            return n <= 0
                ? QString()
                : QStringView(reinterpret_cast<const char16_t *>(p + offset), n).toString();
        }
        const qsizetype n = std::min<qsizetype>(count, r.length - offset);
        return n <= 0 ? QString() : QString(QLatin1StringView(p + offset, n));
    }

    void readGlobals(const QString &password)
    {
        Styles &styles = m_wb.styles;
        styles.loaded = true;
        styles.present = false;
        // Starts at 1, behind the BOF that run() has checked.
        for (qsizetype i = 1; i < m_records.size(); ++i) {
            const Record &r = m_records[i];
            const char *p = at(r);
            switch (r.type) {
            case kEof:
                return;
            case kBof: {
                // Some writers put no EOF before the first sheet.
                return;
            }
            case kFilePass: {
                // Records before FILEPASS are plain and those after it are decrypted here at once,
                // so the next rounds of the loop read clear data. `p` must not be used after the
                // call.
                const StreamKey key
                    = keyFromFilePass(QByteArrayView(p, r.length), m_biff8, password, m_shown);
                decryptStream(m_stream, m_records, i, key);
                m_wb.encrypted = true;
                break;
            }
            case kCodePage:
                if (r.length >= 2)
                    m_codePage.set(le16(p));
                break;
            case kDateMode:
                if (r.length >= 2)
                    m_wb.date1904 = le16(p) == 1;
                break;
            case kBoundSheet: {
                // The fixed part is 7 bytes: the position in the first 4, the kind at 5 and the
                // name's length at 6.
                if (r.length < 7)
                    damaged(m_shown, u"short BOUNDSHEET"_s);
                const uint32_t position = le32(p);
                const uint8_t kind = uint8_t(p[5]);
                QString name;
                if (m_biff8) {
                    Segments s(m_stream, m_records, i, m_shown);
                    s.skip(6);
                    name = s.unicodeString(true);
                } else {
                    const qsizetype n = std::min<qsizetype>(uint8_t(p[6]), r.length - 7);
                    name = byteString(p + 7, n);
                }
                if (kind != 0 && kind != 1 && kind != 2)
                    break; // VBA modules and dialogs hold no cells
                // The position must be exactly the start of a BOF record. readSheet() relies on
                // this: its depth count starts with that BOF.
                const auto found = m_recordAt.constFind(qsizetype(position));
                if (found == m_recordAt.constEnd() || m_records[*found].type != kBof)
                    damaged(m_shown, u"sheet “%1” has no substream"_s.arg(name));
                m_sheets.append({ name, *found, kind == 2 });
                break;
            }
            case kFormat: {
                if (r.length < 3)
                    break;
                const int id = le16(p);
                const QString code = m_biff8 ? recordString(r, 2, 2) : recordString(r, 2, 1);
                styles.customFormats.insert(id, code);
                break;
            }
            case kXf:
                // A cell names its format by position in this list with a 16-bit number, so
                // entries beyond 65536 could not be reached.
                if (r.length >= 4 && styles.xfFormat.size() < 65536)
                    styles.xfFormat.push_back(le16(p + 2));
                break;
            case kSst:
                readSharedStrings(i);
                break;
            default:
                break;
            }
        }
    }

    void readSharedStrings(qsizetype index)
    {
        Segments s(m_stream, m_records, index, m_shown);
        s.u32(); // total references
        const uint32_t unique = s.u32();
        // Each string takes at least 3 bytes: the count bounds the reservation.
        m_sst.reserve(qsizetype(std::min<uint64_t>(unique, uint64_t(m_stream.size()) / 3)));
        for (uint32_t k = 0; k < unique; ++k) {
            if (s.atEnd())
                break; // fewer strings than announced: cells naming the rest read empty
            m_sst.append(s.unicodeString());
        }
        // UINT32_MAX marks a string not yet added to the workbook's pool. The adding waits for the
        // first cell that uses it, so unused strings are never added.
        m_sstPool.assign(size_t(m_sst.size()), UINT32_MAX);
    }

    uint32_t pooled(const QString &text) { return m_wb.strings.add(text); }

    // Takes 0-based positions and stores 1-based ones. Cells outside the grid are dropped without
    // an error. `number` counts for numbers and booleans, `index` for the other kinds. Cells are
    // appended in file order; readSheet() sorts them at the end.
    void put(Sheet &sheet, int row, int column, uint16_t style, CellKind kind, double number,
        uint32_t index)
    {
        if (row < 0 || row >= kBiffRowLimit || column < 0 || column >= kMaxColumns)
            return;
        Cell cell;
        cell.column = uint16_t(column + 1);
        cell.style = style;
        cell.kind = kind;
        if (kind == CellKind::Number || kind == CellKind::Boolean)
            cell.number = number;
        else
            cell.index = index;
        sheet.rows[row + 1].cells.push_back(cell);
    }

    void putText(Sheet &sheet, int row, int column, uint16_t style, const QString &text)
    {
        put(sheet, row, column, style, CellKind::String, 0, pooled(text));
    }

    void readSheet(const SheetEntry &entry)
    {
        Sheet sheet;
        sheet.name = entry.name;
        sheet.originalName = entry.name;
        sheet.isChartSheet = entry.chart;
        sheet.split = true;
        sheet.cellsLoaded = true;
        PendingString pending;
        int depth = 0;
        // A chart sheet skips the loop but is still added, without cells, so that the sheets keep
        // their order and positions.
        for (qsizetype i = entry.recordIndex; i < m_records.size() && !entry.chart; ++i) {
            // Substreams of honest files do not overlap: a hostile file whose
            // sheets all point into one long nest of substreams would take
            // time quadratic in its size.
            if (++m_visited > 2 * m_records.size() + 1024)
                damaged(m_shown, u"overlapping sheet substreams"_s);
            const Record &r = m_records[i];
            const char *p = at(r);
            if (r.type == kBof) {
                ++depth;
                continue;
            }
            if (r.type == kEof) {
                // Leaves at the EOF that closes the sheet's own BOF; those of nested substreams
                // only lower the depth.
                if (--depth == 0)
                    break;
                continue;
            }
            if (depth != 1)
                continue; // an embedded chart's substream
            // A string result follows its FORMULA record, maybe after the
            // shared or array formula it belongs to.
            if (r.type != kString && r.type != kContinue && r.type != kShrFmla && r.type != kArray
                && r.type != kTable)
                pending.waiting = false;
            // The cell records below begin alike: row, column and style with 2 bytes each; MULRK
            // alone has its styles further on. Records too short for their fields are passed over.
            switch (r.type) {
            case kNumber:
                if (r.length >= 14)
                    put(sheet, le16(p), le16(p + 2), le16(p + 4), CellKind::Number, leDouble(p + 6),
                        0);
                break;
            case kRk:
                if (r.length >= 10)
                    put(sheet, le16(p), le16(p + 2), le16(p + 4), CellKind::Number,
                        rkValue(le32(p + 6)), 0);
                break;
            case kMulRk: {
                if (r.length < 6)
                    break;
                const int row = le16(p);
                const int first = le16(p + 2);
                // Six bytes are the row, the first column and the last column at the end; each
                // cell takes another six, style and packed number. A length of 24 gives 3 cells,
                // in columns first to first + 2.
                const qsizetype count = (r.length - 6) / 6;
                for (qsizetype k = 0; k < count; ++k)
                    put(sheet, row, first + int(k), le16(p + 4 + 6 * k), CellKind::Number,
                        rkValue(le32(p + 6 + 6 * k)), 0);
                break;
            }
            case kLabelSst: {
                if (r.length < 10)
                    break;
                const uint32_t k = le32(p + 6);
                if (k >= uint32_t(m_sst.size()))
                    break; // names a string that is not there: read as empty
                if (m_sstPool[k] == UINT32_MAX)
                    m_sstPool[k] = pooled(m_sst[k]);
                put(sheet, le16(p), le16(p + 2), le16(p + 4), CellKind::String, 0, m_sstPool[k]);
                break;
            }
            case kLabel:
            case kRString:
                if (r.length >= 8)
                    putText(sheet, le16(p), le16(p + 2), le16(p + 4), recordString(r, 6, 2));
                break;
            case kBoolErr:
                if (r.length >= 8) {
                    // Byte 7 tells an error from a boolean, byte 6 holds the code or the value.
                    if (p[7])
                        put(sheet, le16(p), le16(p + 2), le16(p + 4), CellKind::Error, 0,
                            errorIndex(errorText(uint8_t(p[6]))));
                    else
                        put(sheet, le16(p), le16(p + 2), le16(p + 4), CellKind::Boolean,
                            p[6] ? 1 : 0, 0);
                }
                break;
            case kFormula: {
                if (r.length < 20)
                    break;
                const int row = le16(p);
                const int column = le16(p + 2);
                const uint16_t style = le16(p + 4);
                const auto *v = reinterpret_cast<const unsigned char *>(p + 6);
                // The 8 result bytes are a double unless the last two are both 0xFF, a pattern
                // that as a double would be a NaN. Then the first byte gives the kind: 0 a string
                // in a later record, 1 a boolean, 2 an error, 3 an empty text.
                if (v[6] != 0xFF || v[7] != 0xFF) {
                    put(sheet, row, column, style, CellKind::Number, leDouble(p + 6), 0);
                } else if (v[0] == 0) {
                    // No cell is stored yet; if no STRING record follows, the cell is left out.
                    pending = PendingString { true, row, uint16_t(column), style };
                } else if (v[0] == 1) {
                    put(sheet, row, column, style, CellKind::Boolean, v[2] ? 1 : 0, 0);
                } else if (v[0] == 2) {
                    put(sheet, row, column, style, CellKind::Error, 0, errorIndex(errorText(v[2])));
                } else if (v[0] == 3) {
                    putText(sheet, row, column, style, QString());
                }
                break;
            }
            case kString:
                // A STRING record without a waiting formula belongs to no cell and is ignored.
                if (pending.waiting) {
                    QString text;
                    if (m_biff8) {
                        Segments s(m_stream, m_records, i, m_shown);
                        text = s.unicodeString();
                    } else {
                        text = recordString(r, 0, 2);
                    }
                    putText(sheet, pending.row, pending.column, pending.style, text);
                    pending.waiting = false;
                }
                break;
            default:
                break;
            }
        }
        // Cells by column within each row; a later record for the same cell wins.
        for (auto &[number, row] : sheet.rows) {
            // The sort must be stable: records for one cell then stay in file order, and the last
            // one overwrites the others. Columns 3, 1, 3 become 1, 3, 3 and then 1 and the later
            // 3.
            std::stable_sort(row.cells.begin(), row.cells.end(),
                [](const Cell &a, const Cell &b) { return a.column < b.column; });
            // Made with the row's own allocator, so the move below can hand over the buffer
            // instead of copying cell by cell.
            std::pmr::vector<Cell> unique(row.cells.get_allocator());
            unique.reserve(row.cells.size());
            for (const Cell &c : row.cells) {
                if (!unique.empty() && unique.back().column == c.column)
                    unique.back() = c;
                else
                    unique.push_back(c);
            }
            row.cells = std::move(unique);
        }
        m_wb.sheets.push_back(std::move(sheet));
    }

    WorkbookData &m_wb;
    QByteArray m_stream;
    const QString &m_shown;
    bool m_biff8 = true;
    CodePage m_codePage;
    QList<Record> m_records;
    QHash<qsizetype, qsizetype> m_recordAt; // record start → index
    QList<SheetEntry> m_sheets;
    qsizetype m_visited = 0; // sheet records read, over all sheets
    QList<QString> m_sst;
    // Runs parallel to m_sst: the pool index of each shared string, or UINT32_MAX.
    std::vector<uint32_t> m_sstPool;
};

} // namespace

QByteArray BiffReader::workbookStream(const QByteArray &content, const QString &shown)
{
    try {
        const officecrypto::CompoundFileReader file(content);
        // "Workbook" comes first and wins when a file holds both streams.
        for (const QString &name : { u"Workbook"_s, u"Book"_s })
            if (file.hasStream(name))
                return file.stream(name);
    } catch (const officecrypto::Error &e) {
        // Errors of the container become FormatError, so callers need to know only this module's
        // exceptions.
        throw FormatError(u"“%1”已损坏，无法作为工作簿读取"_s.arg(shown), e.detail());
    }
    throw FormatError(u"“%1”不是Excel工作簿"_s.arg(shown), u"biff: no workbook stream"_s);
}

void BiffReader::read(
    WorkbookData &wb, const QByteArray &content, const QString &password, const QString &shown)
{
    readStream(wb, workbookStream(content, shown), password, shown);
}

// For callers that already hold the bare record stream; read() comes here too after unpacking the
// container.
void BiffReader::readStream(
    WorkbookData &wb, const QByteArray &stream, const QString &password, const QString &shown)
{
    Reader reader(wb, stream, shown);
    reader.run(password);
}

} // namespace workbook::detail
