#pragma once

// Password-protected Office packages (ECMA-376 encryption in a compound file).
//
// Errors: every failure throws officecrypto::Error or one of its subclasses;
// what() is a Chinese text for the user, detail() names where it failed.

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace officecrypto {

class Error : public std::runtime_error
{
public:
    Error(const QString &message, const QString &detail = {});
    QString message() const { return m_message; }
    QString detail() const { return m_detail; }

private:
    QString m_message;
    QString m_detail;
};

// The password does not open the package.
class WrongPassword : public Error
{
public:
    using Error::Error;
};

// The package was changed after it was encrypted (data-integrity check failed).
class IntegrityError : public Error
{
public:
    using Error::Error;
};

// An encryption this library does not read (for example legacy RC4 in a BIFF file).
class Unsupported : public Error
{
public:
    using Error::Error;
};

// True when `data` starts with the compound-file signature.
bool isCompoundFile(const QByteArray &data);

// True when `data` is a compound file holding an encrypted OOXML package
// (streams EncryptionInfo and EncryptedPackage).
bool isEncryptedPackage(const QByteArray &data);

// True when `data` is a legacy (BIFF) workbook protected by its own encryption
// (a FILEPASS record: XOR obfuscation or RC4), which this library does not read.
bool isEncryptedLegacyWorkbook(const QByteArray &data);

// Decrypts an encrypted package (agile or standard encryption) and returns
// the plain OOXML zip package. An empty password tries the built-in
// write-protection password "VelvetSweatshop".
// Throws WrongPassword when the password does not open it, IntegrityError when
// the data-integrity HMAC or the stream length disagrees, Unsupported when the
// data is no encrypted package or uses another encryption (the text names a
// legacy workbook's own encryption), and Error when the compound file is damaged.
QByteArray decryptPackage(const QByteArray &compoundFile, const QString &password);

// Encrypts a plain OOXML zip package with agile encryption (AES-256,
// SHA-512, spin count 100000, data-integrity HMAC) and returns the compound file.
// An empty password encrypts with the built-in write-protection password.
QByteArray encryptPackage(const QByteArray &package, const QString &password);

} // namespace officecrypto
