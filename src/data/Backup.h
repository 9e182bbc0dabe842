#pragma once

// "数据备份": every data table of the directory, one worksheet per directory
// row, copied into a workbook opened from a backup template and handed to
// the user like a report.
//
// Worksheet i of the template receives directory row i (ascending 序号); a
// template with fewer worksheets gets worksheets added. A row is skipped (its
// worksheet stays as in the template, name included) when its 数据表文件名 is
// not exactly the name of a table of the database, or, for the menu's
// variant, when the user's backup range does not cover its 序号. Otherwise the
// table's rows land from A2, its column names go to row 1 when it has rows,
// and the worksheet takes the directory caption, made a valid name that no
// other worksheet holds. Rows are streamed from the server into the saved
// file while the presenter saves the workbook, so no table is held in memory.
//
// Any failure names the table and the reason in an error box and presents
// nothing: a half-filled workbook never passes for a backup.

#include "reports/Presenter.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace workbook {
class Workbook;
}

namespace data {

class Backup
{
public:
    // The menu's variant honours the user's 备份数据范围; the back office's
    // backs up every table.
    enum class Scope { UserRange, Everything };
    enum class Outcome { Presented, NoPermission, Cancelled, Failed };

    struct Result
    {
        Outcome outcome = Outcome::Failed;
        reports::Presentation presentation;
        QString detail; // why it failed
        int tablesCopied = 0;
        qint64 rowsCopied = 0;
    };

    Backup(core::Store &store, core::Prompter &prompter, reports::Presenter &presenter,
        QString programFolder);

    // The two templates below the program folder.
    static QString templatePath(const QString &programFolder, bool legacyName);

    // The whole procedure: the range test (UserRange), the question, the
    // template question (Yes: 备份.xlt, No: 备份.xltx), the backup and the
    // closing notice.
    Result run(Scope scope);

    // The backup from `templatePath` without questions or closing notice
    // (the range test and failures are still shown). For batch use.
    Result write(Scope scope, const QString &templatePath);

    // A worksheet name the spreadsheet accepts, made from `caption`: the
    // characters : \ / ? * [ ] become "_", apostrophes at either end go, the
    // text is cut to 31 characters, and " (2)", " (3)" … is added while the
    // name is in `taken` (compared case-insensitively). `fallback` stands in
    // for a caption left empty.
    static QString sheetNameFor(
        const QString &caption, const QStringList &taken, const QString &fallback);

    // What the tables streamed while the workbook was saved: rows, or the failure.
    struct StreamTally
    {
        qint64 rows = 0;
        QString failure;
    };

private:
    struct Entry
    {
        qint64 number = 0;
        QString caption;
        QString table;
    };

    Result fail(Result result, const QString &detail);
    void fill(workbook::Workbook &book, const QList<Entry> &entries, Scope scope, Result &result,
        const std::shared_ptr<StreamTally> &tally);

    core::Store &m_store;
    core::Prompter &m_prompter;
    reports::Presenter &m_presenter;
    QString m_programFolder;
};

} // namespace data
