#pragma once

// Thin wrappers over OpenSSL for the algorithms Office encryption uses.
// Every function throws officecrypto::Error when OpenSSL reports a failure
// or a parameter is outside what the algorithm accepts.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace officecrypto::detail {

enum class HashAlgorithm { Md5, Sha1, Sha256, Sha384, Sha512 };

// Maps the names used in EncryptionInfo ("SHA512", "SHA-1", ...). Returns false when unknown.
bool hashAlgorithmFromName(const QString &name, HashAlgorithm *algorithm);
int hashSize(HashAlgorithm algorithm);

QByteArray hash(HashAlgorithm algorithm, const QByteArray &data);
QByteArray hash(HashAlgorithm algorithm, const QByteArray &first, const QByteArray &second);

// H0 = H(salt + password); Hn = H(LE32(n - 1) + Hn-1), spinCount times.
QByteArray iteratedPasswordHash(HashAlgorithm algorithm, const QByteArray &salt,
    const QByteArray &passwordUtf16, quint32 spinCount);

QByteArray hmac(HashAlgorithm algorithm, const QByteArray &key, const QByteArray &data);

enum class CipherMode { Ecb, Cbc };

// AES without padding: the input length must be a multiple of 16.
// The key length picks AES-128, -192 or -256; `iv` is ignored for ECB.
QByteArray aesEncrypt(
    CipherMode mode, const QByteArray &key, const QByteArray &iv, const QByteArray &data);
QByteArray aesDecrypt(
    CipherMode mode, const QByteArray &key, const QByteArray &iv, const QByteArray &data);

// Reusable AES-CBC context for the many 4096-byte segments of a package.
class AesCbc
{
public:
    AesCbc(const QByteArray &key, bool encrypt);
    ~AesCbc();
    AesCbc(const AesCbc &) = delete;
    AesCbc &operator=(const AesCbc &) = delete;

    // Transforms `length` bytes (a multiple of 16) from `in` to `out` with a fresh IV.
    void run(const QByteArray &iv, const char *in, qsizetype length, char *out);

private:
    void *m_context = nullptr;
    bool m_encrypt;
};

QByteArray randomBytes(int count);

// Pads or truncates to `size` bytes; padding bytes are `fill`.
QByteArray fitted(const QByteArray &data, int size, char fill);

// Constant-time comparison of two byte strings of equal length.
bool sameBytes(const QByteArray &a, const QByteArray &b);

QByteArray passwordToUtf16(const QString &password);

} // namespace officecrypto::detail
