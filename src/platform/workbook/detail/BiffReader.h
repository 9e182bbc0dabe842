#pragma once

// Reader of legacy workbooks: the BIFF8 (Excel 97–2003) and BIFF5 (Excel
// 5.0/95) record streams inside a compound file.
//
// Reads the values of every worksheet: numbers, texts (shared strings split
// over CONTINUE records, code-page texts of BIFF5), booleans, errors and the
// cached results of formula cells; dates are recognised by the cell's number
// format. Chart, macro and other substreams are skipped, so are embedded
// charts within a sheet. A workbook encrypted with RC4 (standard or
// CryptoAPI) is decrypted with `password` ("VelvetSweatshop" when empty);
// other encryptions are reported as password-protected.
//
// The input is untrusted: every record length and offset is checked, string
// lengths are bounded by the bytes present, and damage throws FormatError
// (WrongPassword for a missing or wrong password, Unsupported for an
// encryption or version it does not read); nothing is read out of bounds.

#include "workbook/detail/WorkbookData.h"

#include <QByteArray>
#include <QString>

namespace workbook::detail {

class BiffReader
{
public:
    // Fills `wb` (sheets, cells, strings, number formats, 1904 flag) from the
    // compound file `content`; `shown` names the file in error messages.
    static void read(
        WorkbookData &wb, const QByteArray &content, const QString &password, const QString &shown);

    // The same from the workbook stream itself (the records).
    static void readStream(
        WorkbookData &wb, const QByteArray &stream, const QString &password, const QString &shown);

    // The workbook stream of a compound file ("Workbook", or "Book" for BIFF5);
    // throws FormatError when there is none.
    static QByteArray workbookStream(const QByteArray &content, const QString &shown);
};

} // namespace workbook::detail
