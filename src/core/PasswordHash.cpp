#include "core/PasswordHash.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace core {

namespace {

constexpr int kSaltBytes = 6;
constexpr int kDigestBytes = 8;
constexpr QChar kMarker = u'$';

QByteArray toBase64(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals);
}

bool equalInConstantTime(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace

QString PasswordHash::hashWithSalt(const QString &password, const QByteArray &salt)
{
    const QByteArray utf8 = password.toUtf8();
    unsigned char digest[kDigestBytes];
    PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()),
        reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), kRounds,
        EVP_sha256(), kDigestBytes, digest);
    const QByteArray hashed(reinterpret_cast<const char *>(digest), kDigestBytes);
    return kMarker + QString::fromLatin1(toBase64(salt)) + QString::fromLatin1(toBase64(hashed));
}

QString PasswordHash::hash(const QString &password)
{
    QByteArray salt(kSaltBytes, '\0');
    for (char &byte : salt)
        byte = char(QRandomGenerator::system()->bounded(256));
    return hashWithSalt(password, salt);
}

bool PasswordHash::isHash(const QString &stored)
{
    if (stored.size() != kLength || stored.at(0) != kMarker)
        return false;
    for (qsizetype i = 1; i < stored.size(); ++i) {
        const QChar c = stored.at(i);
        const bool base64 = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')
            || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
        if (!base64)
            return false;
    }
    return true;
}

bool PasswordHash::verify(const QString &stored, const QString &typed)
{
    if (!isHash(stored))
        return equalInConstantTime(stored.toUtf8(), typed.toUtf8());
    const QByteArray salt = QByteArray::fromBase64(stored.mid(1, 8).toLatin1());
    return equalInConstantTime(hashWithSalt(typed, salt).toLatin1(), stored.toLatin1());
}

} // namespace core
