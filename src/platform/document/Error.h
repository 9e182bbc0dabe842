#pragma once

// Errors of the document engine.
//
// Every failure of the engine throws document::Error or one of its subclasses.
// message() (also what(), in UTF-8) is a Chinese text fit to show to the user
// and names the file; detail() names where it failed (part, byte offset,
// system error) for logs and tests.

#include <QString>

#include <stdexcept>

namespace document {

class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message, const QString &detail = {});
    QString message() const { return m_message; }
    QString detail() const { return m_detail; }

private:
    QString m_message;
    QString m_detail;
};

// The file cannot be read or written (missing, no permission, disk full, a
// name that is not a regular file).
class FileError : public Error
{
public:
    using Error::Error;
};

// The content is not a Word document this engine reads, or it is damaged.
class FormatError : public Error
{
public:
    using Error::Error;
};

// The document is password-protected and the password is missing or wrong.
class WrongPassword : public Error
{
public:
    using Error::Error;
};

// The encrypted document was changed after it was encrypted.
class TamperedFile : public Error
{
public:
    using Error::Error;
};

// Something the engine cannot do here: an encryption it does not read, or a
// legacy (.doc) document while LibreOffice is not installed.
class Unsupported : public Error
{
public:
    using Error::Error;
};

} // namespace document
