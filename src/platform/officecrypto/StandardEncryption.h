#pragma once

// ECMA-376 standard encryption (EncryptionInfo version 2.2, 3.2 or 4.2):
// AES-ECB with a SHA-1 derived key. Read only.

#include <QByteArray>
#include <QStringList>

namespace officecrypto::detail {

// Throws WrongPassword when no candidate matches the verifier, Unsupported for
// RC4 or externally encrypted packages, IntegrityError when the stream is cut short.
QByteArray standardDecrypt(const QByteArray &encryptionInfo, const QByteArray &encryptedPackage,
    const QStringList &passwords);

} // namespace officecrypto::detail
