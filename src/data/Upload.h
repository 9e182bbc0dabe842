#pragma once

#include "core/Directory.h"
#include "data/UploadSheet.h"
#include "platform/sql/Result.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace sql {
class Connection;
}

namespace data {

// The data table an upload writes into.
struct UploadTarget
{
    QString table; // 数据表文件名
    QString tableNumber; // datatable.序号, tested against uploadRange
    QString closingStatus; // 结账状态
};

// The copy of the workbook with every bad cell marked, when cells or captions
// are wrong: Offer asks the user (not in a checkOnly run), Save saves it
// without asking, Skip does neither.
enum class MarkedCopy { Offer, Save, Skip };

struct UploadOptions
{
    // "替换" deletes the unaudited rows first; any other text appends.
    QString mode;
    // The workbook to read; empty: the program folder + 上传excel名.
    QString workbookPath;
    // Runs the checks only: nothing is written, no success message.
    bool checkOnly = false;
    MarkedCopy markedCopy = MarkedCopy::Offer;
    // Called every few hundred rows while rows are inserted; returning false
    // cancels the upload (everything is rolled back).
    std::function<bool(int done, int total)> progress;
};

enum class UploadOutcome {
    Committed, // rows inserted, script run, committed
    NoData, // captions and 查询字段 stored, no data row (nothing deleted)
    Checked, // checkOnly and every check passed
    Refused, // a right, the closing, a caption, the rename lock: nothing written
    BadCells, // cells that break their column's rule: nothing written
    Failed, // the workbook, the database or the script failed: rolled back
    Cancelled, // the progress callback said stop: rolled back
};

struct UploadResult
{
    UploadOutcome outcome = UploadOutcome::Failed;
    // The message shown last (the reason of a refusal or failure, or the
    // success text).
    QString message;
    QString workbookPath;
    // The stored 查询字段 (Committed and NoData).
    QString newFieldList;
    int uploaded = 0;
    int firstRowBeyondCap = 0;
    QList<BadCell> badCells;
    int badCellCount = 0;
    // The marked copy, when one was saved.
    QString markedCopyPath;

    bool committed() const
    {
        return outcome == UploadOutcome::Committed || outcome == UploadOutcome::NoData;
    }
};

// An Excel upload into one data table, all or nothing, over the store's
// signed-in user and shared connection.
//
// Order: the upload right and the closing status; the directory row; the
// workbook (read only, never written) and its worksheet; the pre-check of
// UploadSheet (captions, every cell); the rename lock. Nothing is written
// before all of them passed. Then one transaction holds the renames, the new
// 查询字段, the "替换" deletion of the unaudited rows, the inserts (one
// statement prepared once, bound per row) and the upload-time script; it is
// committed before the success message. Any failure rolls it back, so the
// table, its column names, its rows and 查询字段 stay exactly as they were, and
// the message names the cell (row, column, value), the file, the backend's
// message or the script's line.
//
// Messages go to the Prompter: refusals with the information icon and the
// standard title; the first bad cell in a plain box, then the offer to save
// into 报表输出/ a copy of the workbook with every bad cell marked (a caption
// refusal marks its caption cell).
class Upload
{
public:
    Upload(core::Store &store, core::Prompter &prompter, QString programFolder);

    UploadResult run(const UploadTarget &target, const UploadOptions &options);

    // Saves into `folder` a copy of the workbook at `workbookPath` in which
    // every bad cell of worksheet `sheetIndex` is filled red and carries its
    // message as a comment; everything else (values, texts exactly as typed,
    // formats, other sheets, comments already there) stays as it is. Named
    // "<file stem>-错误标注-<yyyyMMddHHmmss>.xlsx" (numbered when taken); a
    // legacy .xls is converted, so the copy is always xlsx. The uploaded file
    // is only read. Returns the new file's path; throws workbook::Error.
    static QString saveMarkedCopy(const QString &workbookPath, int sheetIndex,
        const QList<BadCell> &badCells, const QString &folder);

private:
    struct Plan;

    bool refuse(UploadResult &result, const QString &text, const QString &title = {});
    bool fail(UploadResult &result, const QString &text);
    std::optional<core::DataTableRow> checkTarget(const UploadTarget &target, UploadResult &result);
    bool checkColumns(const core::DataTableRow &row, Plan &plan, UploadResult &result);
    std::optional<Plan> prepare(
        const UploadTarget &target, const UploadOptions &options, UploadResult &result);
    void reportBadCells(const UploadSheet &sheet, int sheetIndex, const UploadOptions &options,
        UploadResult &result);
    void refuseCaptions(const UploadSheet &sheet, const QString &text, int sheetIndex,
        const UploadOptions &options, UploadResult &result);
    void offerMarkedCopy(int sheetIndex, const UploadOptions &options, UploadResult &result);
    void write(const Plan &plan, const UploadOptions &options, UploadResult &result);
    sql::Status rename(sql::Connection &connection, const Plan &plan);
    sql::Status insertRows(sql::Connection &connection, const Plan &plan,
        const UploadOptions &options, bool *cancelled);

    core::Store &m_store;
    core::Prompter &m_prompter;
    QString m_programFolder;
};

} // namespace data
