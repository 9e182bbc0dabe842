#pragma once

// Errors of the document engine.
//
// Every failure of the engine throws document::Error or one of its subclasses.
// message() (also what(), in UTF-8) is a Chinese text fit to show to the user
// and names the file; detail() names where it failed (part, byte offset,
// system error) for logs and tests.

#include "ooxml/Error.h"

#include <QString>

namespace document {

// The base of every engine error, shared with the package layer underneath
// (zip and XML failures surface as these same classes).
using Error = ooxml::Error;

// The file cannot be read or written (missing, no permission, disk full, a
// name that is not a regular file).
using FileError = ooxml::FileError;

// The content is not a Word document this engine reads, or it is damaged.
using FormatError = ooxml::FormatError;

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
