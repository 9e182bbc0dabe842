#include "platform/officecrypto/StandardEncryption.h"

#include "platform/officecrypto/ByteReader.h"
#include "platform/officecrypto/CryptoPrimitives.h"
#include "platform/officecrypto/Messages.h"
#include "platform/officecrypto/OfficeCrypto.h"

using namespace Qt::StringLiterals;

namespace officecrypto::detail {

namespace {

constexpr quint32 FlagCryptoApi = 0x04;
constexpr quint32 FlagExternal = 0x10;
constexpr quint32 FlagAes = 0x20;
constexpr quint32 AlgAes128 = 0x660E;
constexpr quint32 AlgAes192 = 0x660F;
constexpr quint32 AlgAes256 = 0x6610;
constexpr quint32 AlgSha1 = 0x8004;
constexpr quint32 SpinCount = 50000;

// Key = first keyBytes of SHA1(0x36-block ^ H) + SHA1(0x5c-block ^ H), H the final hash.
QByteArray deriveKey(const QByteArray &salt, const QString &password, int keyBytes)
{
    const QByteArray iterated
        = iteratedPasswordHash(HashAlgorithm::Sha1, salt, passwordToUtf16(password), SpinCount);
    const QByteArray final = hash(HashAlgorithm::Sha1, iterated, QByteArray(4, '\0'));
    QByteArray inner(64, 0x36), outer(64, 0x5c);
    for (qsizetype i = 0; i < final.size(); ++i) {
        inner[i] = char(inner[i] ^ final[i]);
        outer[i] = char(outer[i] ^ final[i]);
    }
    const QByteArray both = hash(HashAlgorithm::Sha1, inner) + hash(HashAlgorithm::Sha1, outer);
    return both.left(keyBytes);
}

} // namespace

QByteArray standardDecrypt(const QByteArray &encryptionInfo, const QByteArray &encryptedPackage,
    const QStringList &passwords)
{
    ByteReader r(encryptionInfo, u"EncryptionInfo"_s);
    r.skip(4); // version
    const quint32 flags = r.u32();
    const quint32 headerSize = r.u32();
    if (headerSize < 32 || headerSize > quint32(r.remaining()))
        throw Error(damagedInfoText(), u"standard header size %1"_s.arg(headerSize));
    const QByteArray headerBytes = r.bytes(headerSize);
    ByteReader header(headerBytes, u"EncryptionHeader"_s);
    header.u32(); // flags again
    header.u32(); // size extra
    const quint32 algorithm = header.u32();
    const quint32 hashAlgorithm = header.u32();
    quint32 keyBits = header.u32();

    if ((flags & FlagExternal) || !(flags & FlagCryptoApi) || !(flags & FlagAes))
        throw Unsupported(unsupportedText(), u"standard encryption flags %1"_s.arg(flags, 0, 16));
    if ((algorithm != 0 && algorithm != AlgAes128 && algorithm != AlgAes192
            && algorithm != AlgAes256)
        || (hashAlgorithm != 0 && hashAlgorithm != AlgSha1))
        throw Unsupported(unsupportedText(),
            u"algorithm %1 hash %2"_s.arg(algorithm, 0, 16).arg(hashAlgorithm, 0, 16));
    if (keyBits == 0)
        keyBits = algorithm == AlgAes256 ? 256 : algorithm == AlgAes192 ? 192 : 128;
    if (keyBits != 128 && keyBits != 192 && keyBits != 256)
        throw Unsupported(unsupportedText(), u"key size %1"_s.arg(keyBits));

    const quint32 saltSize = r.u32();
    if (saltSize != 16)
        throw Error(damagedInfoText(), u"salt size %1"_s.arg(saltSize));
    const QByteArray salt = r.bytes(16);
    const QByteArray encryptedVerifier = r.bytes(16);
    const quint32 verifierHashSize = r.u32();
    if (verifierHashSize != 20)
        throw Error(damagedInfoText(), u"verifier hash size %1"_s.arg(verifierHashSize));
    const QByteArray encryptedVerifierHash = r.bytes(32);

    QByteArray key;
    for (const QString &password : passwords) {
        const QByteArray candidate = deriveKey(salt, password, int(keyBits / 8));
        const QByteArray verifier = aesDecrypt(CipherMode::Ecb, candidate, {}, encryptedVerifier);
        const QByteArray expected
            = aesDecrypt(CipherMode::Ecb, candidate, {}, encryptedVerifierHash).left(20);
        if (sameBytes(hash(HashAlgorithm::Sha1, verifier), expected)) {
            key = candidate;
            break;
        }
    }
    if (key.isEmpty())
        throw WrongPassword(wrongPasswordText(), u"standard password verifier"_s);

    ByteReader stream(encryptedPackage, u"EncryptedPackage"_s);
    const quint64 size = stream.u64();
    qsizetype available = stream.remaining();
    if (size > quint64(available))
        throw IntegrityError(
            integrityText(), u"EncryptedPackage holds %1 bytes for %2"_s.arg(available).arg(size));
    // Some writers leave a few bytes after the last whole block; they carry no data.
    available -= available % 16;
    if (size > quint64(available))
        throw IntegrityError(integrityText(), u"EncryptedPackage ends inside a block"_s);
    QByteArray out = aesDecrypt(CipherMode::Ecb, key, {}, encryptedPackage.mid(8, available));
    out.truncate(qsizetype(size));
    return out;
}

} // namespace officecrypto::detail
