#pragma once

// The workbook engine: opens spreadsheet files by content, lets callers read
// and fill worksheets, and saves OOXML workbooks, optionally encrypted.
//
// Content recognised (never by file extension):
//  - OOXML packages (xlsx, xlsm, xltx, xltm), also under a .xls/.xlt name;
//  - compound files holding an encrypted OOXML package (password needed; an
//    empty password tries the built-in write-protection password);
//  - legacy BIFF8/BIFF5 workbooks (xls, xlt), their values (cached formula
//    results included) read by our own reader; RC4-encrypted ones (standard
//    or CryptoAPI) open with their password. Opened with OpenMode::Edit, such
//    a workbook is converted to OOXML with LibreOffice (`soffice --headless
//    --convert-to xlsx`) at its first change; the change throws Unsupported,
//    naming the file and the remedy, when LibreOffice is not installed or the
//    workbook is encrypted.
//
// OpenMode::ReadOnly on an OOXML workbook says it is to be read rather than
// changed: its shared strings are held in one compact buffer and
// Worksheet::visitCells (and forEachCell) read a worksheet's cells straight
// from the file without keeping them. Such a workbook can still be changed
// and saved (the strings move into the editable pool on the first change);
// a legacy one cannot (isReadOnly()).
//
// Saving rewrites only what changed: touched worksheets, the shared strings,
// the styles, the workbook part (names, active sheet, recalculation flag),
// its relationships and the content types. Worksheets holding formulas are
// rewritten too once cell values changed (their cached results are dropped,
// so no reader shows a stale value) or a sheet they name was renamed. Every
// other part (charts, drawings, pivot caches, tables, themes, VBA, …) is
// copied byte for byte. The saved file asks the viewer to recalculate on load
// and carries no calculation chain. Once cells changed, the shared strings
// keep only the texts some cell still uses (worksheets whose string indices
// move are rewritten). A plain save writes the package straight to the file;
// rows given by Worksheet::streamRowsOnSave are produced during the save.
//
// Errors: every failure throws a workbook::Error subclass (Error.h):
// FileError, FormatError, WrongPassword, TamperedFile, Unsupported,
// InvalidSheetName, InvalidReference, ReadOnly. Running out of memory is
// reported as a plain Error, never as std::bad_alloc.

#include "workbook/CellReference.h"
#include "workbook/CellValue.h"
#include "workbook/Error.h"
#include "workbook/Worksheet.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace workbook {

enum class FileFormat { Ooxml, Biff };
enum class OpenMode { Edit, ReadOnly };

class Workbook
{
public:
    // Opens the file at `path`. `password` is the open password of an
    // encrypted workbook (ignored for plain ones). Throws FileError when the
    // file cannot be read or is no regular file (FIFO, device), FormatError
    // for other content (also a package that inflates beyond reason),
    // WrongPassword, TamperedFile, Unsupported.
    static Workbook open(
        const QString &path, const QString &password = {}, OpenMode mode = OpenMode::Edit);
    // The same from file content held in memory; `fileName` appears in errors.
    static Workbook fromData(const QByteArray &content, const QString &password = {},
        OpenMode mode = OpenMode::Edit, const QString &fileName = {});
    // A new workbook with one empty worksheet named "Sheet1".
    static Workbook create();

    Workbook(Workbook &&other) noexcept;
    Workbook &operator=(Workbook &&other) noexcept;
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;
    ~Workbook();

    QString filePath() const; // empty for create() and fromData()
    FileFormat sourceFormat() const;
    bool isReadOnly() const; // a legacy workbook opened with OpenMode::ReadOnly
    bool isTemplate() const; // xltx/xltm content type, or a legacy template
    bool wasEncrypted() const;
    bool uses1904Dates() const;
    // The format's row limit used by the End moves: 65536 for a legacy
    // source (also after conversion), 1048576 for OOXML.
    int rowLimit() const;

    int sheetCount() const;
    // Worksheet by 1-based position; throws InvalidReference when out of range.
    Worksheet sheet(int index);
    // Worksheet by name (case-insensitive); throws InvalidReference when none.
    Worksheet sheet(const QString &name);
    // Appends an empty worksheet (default name "SheetN"); throws InvalidSheetName.
    Worksheet addSheet(const QString &name = {});

    // Converts a legacy workbook opened for editing now rather than at its
    // first change (a caller that will change it anyway learns of a missing
    // converter at once); nothing for other workbooks. Throws what a change
    // would: ReadOnly, Unsupported, Error.
    void prepareForChanges();

    int activeSheet() const; // 1-based
    void setActiveSheet(int index);

    // Saves an OOXML workbook to `path` atomically through
    // ooxml::writeFileSafely (a regular file or a new name in an existing
    // folder, never through a link; the old file kept on any write failure);
    // the opened source file is untouched unless
    // `path` names it. An empty password writes a plain package; a non-empty
    // one writes an encrypted package (agile encryption). A template is saved
    // as a workbook unless `path` ends in .xltx or .xltm. Throws FileError,
    // ReadOnly (legacy workbook opened read-only), Error.
    void save(const QString &path, const QString &password = {});
    // The bytes save() would write.
    QByteArray saveToData(const QString &password = {}, bool asTemplate = false);

private:
    Workbook();
    static Workbook load(
        const QByteArray &content, const QString &password, OpenMode mode, const QString &fileName);
    std::unique_ptr<detail::WorkbookData> d;
};

} // namespace workbook
