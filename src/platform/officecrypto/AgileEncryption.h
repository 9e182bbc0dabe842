#pragma once

// ECMA-376 agile encryption: EncryptionInfo version 4.4 with an XML descriptor,
// a password key encryptor and a data-integrity HMAC over the EncryptedPackage stream.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace officecrypto::detail {

// Decrypts with the first of `passwords` that opens the key. Throws WrongPassword
// when none does, IntegrityError when the HMAC (if present) or the stream size
// disagrees, Unsupported for ciphers or key encryptors this library does not read.
QByteArray agileDecrypt(const QByteArray &encryptionInfo, const QByteArray &encryptedPackage,
    const QStringList &passwords);

struct AgileOutput
{
    QByteArray encryptionInfo;
    QByteArray encryptedPackage;
};

// AES-256-CBC, SHA-512, fresh random salts, keys and HMAC key.
AgileOutput agileEncrypt(
    const QByteArray &package, const QString &password, quint32 spinCount = 100000);

} // namespace officecrypto::detail
