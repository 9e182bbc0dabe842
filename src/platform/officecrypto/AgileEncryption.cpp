#include "platform/officecrypto/AgileEncryption.h"

#include "platform/officecrypto/ByteReader.h"
#include "platform/officecrypto/CryptoPrimitives.h"
#include "platform/officecrypto/Messages.h"
#include "platform/officecrypto/OfficeCrypto.h"

#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace officecrypto::detail {

namespace {

constexpr qsizetype SegmentSize = 4096;
constexpr quint32 MaxSpinCount = 10000000;

const QByteArray BlockVerifierInput = QByteArray::fromHex("fea7d2763b4b9e79");
const QByteArray BlockVerifierValue = QByteArray::fromHex("d7aa0f6d3061344e");
const QByteArray BlockKeyValue = QByteArray::fromHex("146e0be7abacd0d6");
const QByteArray BlockHmacKey = QByteArray::fromHex("5fb2ad010cb9e1f6");
const QByteArray BlockHmacValue = QByteArray::fromHex("a0677f02b22c8433");

const QString EncryptionNs = u"http://schemas.microsoft.com/office/2006/encryption"_s;
const QString PasswordNs = u"http://schemas.microsoft.com/office/2006/keyEncryptor/password"_s;

// Cipher and hash parameters shared by <keyData> and <p:encryptedKey>.
struct Parameters
{
    int saltSize = 0;
    int blockSize = 0;
    int keyBits = 0;
    int hashSize = 0;
    HashAlgorithm hash = HashAlgorithm::Sha512;
    QByteArray salt;
};

struct Descriptor
{
    Parameters keyData;
    bool hasIntegrity = false;
    QByteArray encryptedHmacKey;
    QByteArray encryptedHmacValue;
    bool hasPasswordKey = false;
    Parameters passwordKey;
    quint32 spinCount = 0;
    QByteArray encryptedVerifierHashInput;
    QByteArray encryptedVerifierHashValue;
    QByteArray encryptedKeyValue;
};

[[noreturn]] void badInfo(const QString &detail)
{
    throw Error(damagedInfoText(), detail);
}

int intAttribute(const QXmlStreamAttributes &a, const QString &name)
{
    bool ok = false;
    const int v = a.value(name).toInt(&ok);
    if (!ok || v < 0)
        badInfo(u"attribute %1"_s.arg(name));
    return v;
}

QByteArray base64Attribute(const QXmlStreamAttributes &a, const QString &name)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        a.value(name).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        badInfo(u"attribute %1"_s.arg(name));
    return *decoded;
}

Parameters readParameters(const QXmlStreamAttributes &a)
{
    Parameters p;
    if (a.value(u"cipherAlgorithm"_s) != u"AES"_s)
        throw Unsupported(
            unsupportedText(), u"cipher %1"_s.arg(a.value(u"cipherAlgorithm"_s).toString()));
    if (a.value(u"cipherChaining"_s) != u"ChainingModeCBC"_s)
        throw Unsupported(
            unsupportedText(), u"chaining %1"_s.arg(a.value(u"cipherChaining"_s).toString()));
    if (!hashAlgorithmFromName(a.value(u"hashAlgorithm"_s).toString(), &p.hash))
        throw Unsupported(
            unsupportedText(), u"hash %1"_s.arg(a.value(u"hashAlgorithm"_s).toString()));
    p.saltSize = intAttribute(a, u"saltSize"_s);
    p.blockSize = intAttribute(a, u"blockSize"_s);
    p.keyBits = intAttribute(a, u"keyBits"_s);
    p.hashSize = intAttribute(a, u"hashSize"_s);
    p.salt = base64Attribute(a, u"saltValue"_s);
    if (p.blockSize != 16 || (p.keyBits != 128 && p.keyBits != 192 && p.keyBits != 256))
        throw Unsupported(
            unsupportedText(), u"block size %1, key bits %2"_s.arg(p.blockSize).arg(p.keyBits));
    if (p.hashSize != hashSize(p.hash) || p.salt.size() != p.saltSize || p.saltSize < 1
        || p.saltSize > 65536)
        badInfo(u"hash size %1 or salt size %2"_s.arg(p.hashSize).arg(p.saltSize));
    return p;
}

Descriptor parseDescriptor(const QByteArray &xml)
{
    Descriptor d;
    bool hasKeyData = false;
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        // Some writers pad the stream after the document; stop at the root's end.
        if (token == QXmlStreamReader::EndElement && --depth == 0)
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        const auto name = reader.name();
        const auto ns = reader.namespaceUri();
        const QXmlStreamAttributes a = reader.attributes();
        if (ns == EncryptionNs && name == u"keyData"_s) {
            d.keyData = readParameters(a);
            hasKeyData = true;
        } else if (ns == EncryptionNs && name == u"dataIntegrity"_s) {
            d.encryptedHmacKey = base64Attribute(a, u"encryptedHmacKey"_s);
            d.encryptedHmacValue = base64Attribute(a, u"encryptedHmacValue"_s);
            d.hasIntegrity = true;
        } else if (ns == PasswordNs && name == u"encryptedKey"_s && !d.hasPasswordKey) {
            d.passwordKey = readParameters(a);
            const int spin = intAttribute(a, u"spinCount"_s);
            if (quint32(spin) > MaxSpinCount)
                badInfo(u"spin count %1"_s.arg(spin));
            d.spinCount = quint32(spin);
            d.encryptedVerifierHashInput = base64Attribute(a, u"encryptedVerifierHashInput"_s);
            d.encryptedVerifierHashValue = base64Attribute(a, u"encryptedVerifierHashValue"_s);
            d.encryptedKeyValue = base64Attribute(a, u"encryptedKeyValue"_s);
            d.hasPasswordKey = true;
        }
    }
    if (reader.hasError())
        badInfo(u"EncryptionInfo XML: %1"_s.arg(reader.errorString()));
    if (!hasKeyData)
        badInfo(u"EncryptionInfo without keyData"_s);
    if (!d.hasPasswordKey)
        throw Unsupported(unsupportedText(), u"no password key encryptor (certificate only)"_s);
    return d;
}

QByteArray derivedKey(
    HashAlgorithm algorithm, const QByteArray &iterated, const QByteArray &blockKey, int keyBytes)
{
    return fitted(hash(algorithm, iterated, blockKey), keyBytes, 0x36);
}

QByteArray blockIv(const Parameters &p, const QByteArray &blockKey)
{
    return fitted(hash(p.hash, p.salt, blockKey), p.blockSize, 0x36);
}

QByteArray le32(quint32 v)
{
    QByteArray out;
    appendU32(out, v);
    return out;
}

QByteArray decryptWhole(
    const QByteArray &key, const QByteArray &iv, const QByteArray &data, const char *what)
{
    if (data.isEmpty() || data.size() % 16 != 0)
        badInfo(u"%1 is not whole blocks"_s.arg(QLatin1StringView(what)));
    return aesDecrypt(CipherMode::Cbc, key, iv, data);
}

QByteArray padToBlock(QByteArray data, int blockSize)
{
    const qsizetype rest = data.size() % blockSize;
    if (rest != 0)
        data.append(QByteArray(blockSize - rest, '\0'));
    return data;
}

// Tries each password; returns the package key or throws WrongPassword.
QByteArray unlockKey(const Descriptor &d, const QStringList &passwords)
{
    const Parameters &p = d.passwordKey;
    const int keyBytes = p.keyBits / 8;
    const QByteArray iv = fitted(p.salt, p.blockSize, 0x36); // the salt serves as IV
    for (const QString &password : passwords) {
        const QByteArray iterated
            = iteratedPasswordHash(p.hash, p.salt, passwordToUtf16(password), d.spinCount);
        const QByteArray verifierInput
            = decryptWhole(derivedKey(p.hash, iterated, BlockVerifierInput, keyBytes), iv,
                d.encryptedVerifierHashInput, "encryptedVerifierHashInput")
                  .left(p.saltSize);
        const QByteArray verifierHash
            = decryptWhole(derivedKey(p.hash, iterated, BlockVerifierValue, keyBytes), iv,
                d.encryptedVerifierHashValue, "encryptedVerifierHashValue");
        if (verifierHash.size() < p.hashSize
            || !sameBytes(hash(p.hash, verifierInput), verifierHash.left(p.hashSize)))
            continue;
        const QByteArray key = decryptWhole(derivedKey(p.hash, iterated, BlockKeyValue, keyBytes),
            iv, d.encryptedKeyValue, "encryptedKeyValue");
        if (key.size() < d.keyData.keyBits / 8)
            badInfo(u"encryptedKeyValue too short"_s);
        return key.left(d.keyData.keyBits / 8);
    }
    throw WrongPassword(wrongPasswordText(), u"agile password verifier"_s);
}

} // namespace

QByteArray agileDecrypt(const QByteArray &encryptionInfo, const QByteArray &encryptedPackage,
    const QStringList &passwords)
{
    ByteReader header(encryptionInfo, u"EncryptionInfo"_s);
    header.skip(8); // version 4.4 and reserved flags
    const Descriptor d = parseDescriptor(encryptionInfo.mid(8));
    const QByteArray key = unlockKey(d, passwords);
    const Parameters &k = d.keyData;

    if (d.hasIntegrity) {
        const QByteArray hmacKey
            = decryptWhole(key, blockIv(k, BlockHmacKey), d.encryptedHmacKey, "encryptedHmacKey")
                  .left(k.hashSize);
        const QByteArray expected = decryptWhole(
            key, blockIv(k, BlockHmacValue), d.encryptedHmacValue, "encryptedHmacValue")
                                        .left(k.hashSize);
        if (!sameBytes(hmac(k.hash, hmacKey, encryptedPackage), expected))
            throw IntegrityError(integrityText(), u"EncryptedPackage HMAC"_s);
    }

    ByteReader stream(encryptedPackage, u"EncryptedPackage"_s);
    const quint64 size = stream.u64();
    const qsizetype available = stream.remaining();
    if (size > quint64(available) || available % k.blockSize != 0)
        throw IntegrityError(
            integrityText(), u"EncryptedPackage holds %1 bytes for %2"_s.arg(available).arg(size));
    QByteArray out(available, Qt::Uninitialized);
    AesCbc cipher(key, false);
    const char *in = encryptedPackage.constData() + 8;
    for (qsizetype offset = 0, segment = 0; offset < available; offset += SegmentSize, ++segment) {
        const qsizetype length = qMin(SegmentSize, available - offset);
        cipher.run(blockIv(k, le32(quint32(segment))), in + offset, length, out.data() + offset);
    }
    out.truncate(qsizetype(size));
    return out;
}

AgileOutput agileEncrypt(const QByteArray &package, const QString &password, quint32 spinCount)
{
    constexpr int KeyBytes = 32;
    constexpr int BlockSize = 16;
    constexpr auto Hash = HashAlgorithm::Sha512;
    const int hashBytes = hashSize(Hash);

    Parameters keyData;
    keyData.saltSize = 16;
    keyData.blockSize = BlockSize;
    keyData.keyBits = KeyBytes * 8;
    keyData.hashSize = hashBytes;
    keyData.hash = Hash;
    keyData.salt = randomBytes(16);
    const QByteArray passwordSalt = randomBytes(16);
    const QByteArray key = randomBytes(KeyBytes);
    const QByteArray verifierInput = randomBytes(16);

    // The package, in 4096-byte segments each with its own IV.
    AgileOutput result;
    QByteArray &stream = result.encryptedPackage;
    appendU64(stream, quint64(package.size()));
    const QByteArray padded = padToBlock(package, BlockSize);
    stream.resize(8 + padded.size());
    AesCbc cipher(key, true);
    for (qsizetype offset = 0, segment = 0; offset < padded.size();
         offset += SegmentSize, ++segment) {
        const qsizetype length = qMin(SegmentSize, padded.size() - offset);
        cipher.run(blockIv(keyData, le32(quint32(segment))), padded.constData() + offset, length,
            stream.data() + 8 + offset);
    }

    const QByteArray hmacKey = randomBytes(hashBytes);
    const QByteArray hmacValue = hmac(Hash, hmacKey, stream);
    const QByteArray encryptedHmacKey = aesEncrypt(
        CipherMode::Cbc, key, blockIv(keyData, BlockHmacKey), padToBlock(hmacKey, BlockSize));
    const QByteArray encryptedHmacValue = aesEncrypt(
        CipherMode::Cbc, key, blockIv(keyData, BlockHmacValue), padToBlock(hmacValue, BlockSize));

    const QByteArray iterated
        = iteratedPasswordHash(Hash, passwordSalt, passwordToUtf16(password), spinCount);
    auto encryptWithPassword = [&](const QByteArray &blockKey, const QByteArray &data) {
        return aesEncrypt(CipherMode::Cbc, derivedKey(Hash, iterated, blockKey, KeyBytes),
            passwordSalt, padToBlock(data, BlockSize));
    };
    const QByteArray encryptedVerifierInput
        = encryptWithPassword(BlockVerifierInput, verifierInput);
    const QByteArray encryptedVerifierValue
        = encryptWithPassword(BlockVerifierValue, hash(Hash, verifierInput));
    const QByteArray encryptedKeyValue = encryptWithPassword(BlockKeyValue, key);

    auto b64 = [](const QByteArray &data) { return QString::fromLatin1(data.toBase64()); };
    const QString common = u"saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"%1\" "
                           "cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" "
                           "hashAlgorithm=\"SHA512\""_s.arg(hashBytes);
    const QString xml
        = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
          "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
          "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\" "
          "xmlns:c=\"http://schemas.microsoft.com/office/2006/keyEncryptor/certificate\">"
          "<keyData "_s
        + common + u" saltValue=\""_s + b64(keyData.salt) + u"\"/>"
        + u"<dataIntegrity encryptedHmacKey=\""_s + b64(encryptedHmacKey)
        + u"\" encryptedHmacValue=\""_s + b64(encryptedHmacValue) + u"\"/>"
        + u"<keyEncryptors><keyEncryptor "
          "uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
          "<p:encryptedKey spinCount=\""_s
        + QString::number(spinCount) + u"\" "_s + common + u" saltValue=\""_s + b64(passwordSalt)
        + u"\" encryptedVerifierHashInput=\""_s + b64(encryptedVerifierInput)
        + u"\" encryptedVerifierHashValue=\""_s + b64(encryptedVerifierValue)
        + u"\" encryptedKeyValue=\""_s + b64(encryptedKeyValue)
        + u"\"/></keyEncryptor></keyEncryptors></encryption>"_s;

    QByteArray &info = result.encryptionInfo;
    appendU16(info, 4);
    appendU16(info, 4);
    appendU32(info, 0x40); // reserved flag set by every agile writer
    info.append(xml.toUtf8());
    return result;
}

} // namespace officecrypto::detail
