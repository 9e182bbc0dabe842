#pragma once

// Errors of the workbook engine.
//
// Every failure of the engine throws workbook::Error or one of its subclasses.
// message() (also what(), in UTF-8) is a Chinese text fit to show to the user;
// detail() names where it failed (file, part name, cell) for logs and tests.

#include "ooxml/Error.h"

#include <QString>

namespace workbook {

// The base of every engine error, shared with the package layer underneath
// (zip and XML failures surface as these same classes).
using Error = ooxml::Error;

// The file cannot be read or written (missing, no permission, disk full).
using FileError = ooxml::FileError;

// The content is not a workbook this engine reads, or the package is damaged.
using FormatError = ooxml::FormatError;

// The workbook is password-protected and the password is missing or wrong.
class WrongPassword : public Error
{
public:
    using Error::Error;
};

// The encrypted workbook was changed after it was encrypted (integrity check failed).
class TamperedFile : public Error
{
public:
    using Error::Error;
};

// A feature the engine does not provide: an encryption it does not read, or a
// legacy (BIFF) workbook that must be modified while no converter is installed.
class Unsupported : public Error
{
public:
    using Error::Error;
};

// A worksheet name the spreadsheet refuses (empty, longer than 31 characters,
// one of : \ / ? * [ ], starting or ending with an apostrophe, or already used).
class InvalidSheetName : public Error
{
public:
    using Error::Error;
};

// A cell address, range, row, column or worksheet number out of bounds or malformed.
class InvalidReference : public Error
{
public:
    using Error::Error;
};

// A change to a workbook opened read-only (legacy BIFF read through the reader).
class ReadOnly : public Error
{
public:
    using Error::Error;
};

} // namespace workbook
