#pragma once

// Errors of the OOXML package layer (zip container, XML scanner, relationships).
//
// Every failure throws ooxml::Error or one of its subclasses. message() (also
// what(), in UTF-8) is a Chinese text fit to show to the user; detail() names
// where it failed (part name, byte offset) for logs and tests. The workbook
// and document engines use these classes as their own error base, so a caller
// that catches the engine's Error also catches failures of this layer.

#include <QString>

#include <stdexcept>

namespace ooxml {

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

// The file cannot be read or written (missing, no permission, disk full).
class FileError : public Error
{
public:
    using Error::Error;
};

// The content is not a package this layer reads, or the package is damaged.
class FormatError : public Error
{
public:
    using Error::Error;
};

} // namespace ooxml
