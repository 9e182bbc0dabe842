#include "platform/officecrypto/CryptoPrimitives.h"

#include "platform/officecrypto/OfficeCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace officecrypto::detail {

namespace {

[[noreturn]] void fail(const QString &where)
{
    throw Error(u"加密运算失败。"_s, where);
}

const EVP_MD *digest(HashAlgorithm algorithm)
{
    switch (algorithm) {
    case HashAlgorithm::Md5:
        return EVP_md5();
    case HashAlgorithm::Sha1:
        return EVP_sha1();
    case HashAlgorithm::Sha256:
        return EVP_sha256();
    case HashAlgorithm::Sha384:
        return EVP_sha384();
    case HashAlgorithm::Sha512:
        return EVP_sha512();
    }
    fail(u"hash algorithm"_s);
}

const EVP_CIPHER *cipher(CipherMode mode, qsizetype keyLength)
{
    switch (keyLength) {
    case 16:
        return mode == CipherMode::Ecb ? EVP_aes_128_ecb() : EVP_aes_128_cbc();
    case 24:
        return mode == CipherMode::Ecb ? EVP_aes_192_ecb() : EVP_aes_192_cbc();
    case 32:
        return mode == CipherMode::Ecb ? EVP_aes_256_ecb() : EVP_aes_256_cbc();
    default:
        fail(u"AES key length %1"_s.arg(keyLength));
    }
}

struct MdContextDeleter
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextDeleter>;

struct CipherContextDeleter
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

QByteArray aes(bool encrypt, CipherMode mode, const QByteArray &key, const QByteArray &iv,
    const QByteArray &data)
{
    if (data.size() % 16 != 0)
        fail(u"AES input of %1 bytes is not whole blocks"_s.arg(data.size()));
    const EVP_CIPHER *type = cipher(mode, key.size());
    if (mode == CipherMode::Cbc && iv.size() != 16)
        fail(u"AES IV of %1 bytes"_s.arg(iv.size()));
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context
        || EVP_CipherInit_ex(context.get(), type, nullptr, bytes(key),
               mode == CipherMode::Cbc ? bytes(iv) : nullptr, encrypt ? 1 : 0)
            != 1)
        fail(u"AES init"_s);
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    QByteArray out(data.size(), Qt::Uninitialized);
    int written = 0;
    if (!data.isEmpty()
        && EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
               bytes(data), int(data.size()))
            != 1)
        fail(u"AES update"_s);
    int finalWritten = 0;
    if (EVP_CipherFinal_ex(
            context.get(), reinterpret_cast<unsigned char *>(out.data()) + written, &finalWritten)
        != 1)
        fail(u"AES final"_s);
    return out;
}

} // namespace

bool hashAlgorithmFromName(const QString &name, HashAlgorithm *algorithm)
{
    QString n = name.trimmed().toUpper();
    n.remove(u'-');
    static const struct
    {
        const char16_t *name;
        HashAlgorithm algorithm;
    } known[] = {
        { u"MD5", HashAlgorithm::Md5 },
        { u"SHA1", HashAlgorithm::Sha1 },
        { u"SHA256", HashAlgorithm::Sha256 },
        { u"SHA384", HashAlgorithm::Sha384 },
        { u"SHA512", HashAlgorithm::Sha512 },
    };
    for (const auto &k : known) {
        if (n == QStringView(k.name)) {
            *algorithm = k.algorithm;
            return true;
        }
    }
    return false;
}

int hashSize(HashAlgorithm algorithm)
{
    return EVP_MD_get_size(digest(algorithm));
}

QByteArray hash(HashAlgorithm algorithm, const QByteArray &data)
{
    return hash(algorithm, data, QByteArray());
}

QByteArray hash(HashAlgorithm algorithm, const QByteArray &first, const QByteArray &second)
{
    MdContext context(EVP_MD_CTX_new());
    QByteArray out(hashSize(algorithm), Qt::Uninitialized);
    if (!context || EVP_DigestInit_ex(context.get(), digest(algorithm), nullptr) != 1
        || EVP_DigestUpdate(context.get(), first.constData(), size_t(first.size())) != 1
        || EVP_DigestUpdate(context.get(), second.constData(), size_t(second.size())) != 1
        || EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char *>(out.data()), nullptr)
            != 1)
        fail(u"hash"_s);
    return out;
}

QByteArray iteratedPasswordHash(HashAlgorithm algorithm, const QByteArray &salt,
    const QByteArray &passwordUtf16, quint32 spinCount)
{
    QByteArray current = hash(algorithm, salt, passwordUtf16);
    const EVP_MD *type = digest(algorithm);
    MdContext context(EVP_MD_CTX_new());
    if (!context)
        fail(u"hash context"_s);
    auto *out = reinterpret_cast<unsigned char *>(current.data());
    for (quint32 i = 0; i < spinCount; ++i) {
        const unsigned char iterator[4]
            = { static_cast<unsigned char>(i & 0xff), static_cast<unsigned char>((i >> 8) & 0xff),
                  static_cast<unsigned char>((i >> 16) & 0xff),
                  static_cast<unsigned char>((i >> 24) & 0xff) };
        if (EVP_DigestInit_ex(context.get(), type, nullptr) != 1
            || EVP_DigestUpdate(context.get(), iterator, sizeof iterator) != 1
            || EVP_DigestUpdate(context.get(), out, size_t(current.size())) != 1
            || EVP_DigestFinal_ex(context.get(), out, nullptr) != 1)
            fail(u"password hash"_s);
    }
    return current;
}

QByteArray hmac(HashAlgorithm algorithm, const QByteArray &key, const QByteArray &data)
{
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (!HMAC(digest(algorithm), key.constData(), int(key.size()), bytes(data), size_t(data.size()),
            reinterpret_cast<unsigned char *>(out.data()), &length))
        fail(u"HMAC"_s);
    out.truncate(int(length));
    return out;
}

QByteArray aesEncrypt(
    CipherMode mode, const QByteArray &key, const QByteArray &iv, const QByteArray &data)
{
    return aes(true, mode, key, iv, data);
}

QByteArray aesDecrypt(
    CipherMode mode, const QByteArray &key, const QByteArray &iv, const QByteArray &data)
{
    return aes(false, mode, key, iv, data);
}

AesCbc::AesCbc(const QByteArray &key, bool encrypt)
    : m_encrypt(encrypt)
{
    const EVP_CIPHER *type = cipher(CipherMode::Cbc, key.size());
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    if (!context)
        fail(u"AES context"_s);
    m_context = context;
    if (EVP_CipherInit_ex(context, type, nullptr, bytes(key), nullptr, encrypt ? 1 : 0) != 1)
        fail(u"AES init"_s);
    EVP_CIPHER_CTX_set_padding(context, 0);
}

AesCbc::~AesCbc()
{
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX *>(m_context));
}

void AesCbc::run(const QByteArray &iv, const char *in, qsizetype length, char *out)
{
    auto *context = static_cast<EVP_CIPHER_CTX *>(m_context);
    if (length % 16 != 0 || iv.size() != 16)
        fail(u"AES segment"_s);
    int written = 0;
    if (EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, bytes(iv), m_encrypt ? 1 : 0) != 1
        || EVP_CipherUpdate(context, reinterpret_cast<unsigned char *>(out), &written,
               reinterpret_cast<const unsigned char *>(in), int(length))
            != 1
        || written != length)
        fail(u"AES segment"_s);
}

QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        fail(u"random bytes"_s);
    return out;
}

QByteArray fitted(const QByteArray &data, int size, char fill)
{
    if (data.size() >= size)
        return data.left(size);
    return data + QByteArray(size - data.size(), fill);
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size()
        && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QByteArray passwordToUtf16(const QString &password)
{
    QByteArray out;
    out.reserve(password.size() * 2);
    for (QChar c : password) {
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

} // namespace officecrypto::detail
