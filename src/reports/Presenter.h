#pragma once

// Hands finished workbooks to the user.
//
// The report builders never show a spreadsheet application themselves: they
// fill a workbook in memory and give it to a Presenter, which saves it as a
// new file and opens it with the user's spreadsheet viewer. The viewer's name
// stands in for the spreadsheet application's caption, so the WPS rules apply
// when it contains "WPS". The same interface carries the status label of the
// main window and the progress of a build the user watches.

#include <QDateTime>
#include <QString>

namespace core {
class Prompter;
}

namespace workbook {
class Workbook;
}

namespace reports {

// What became of a presented workbook. `ok` false means the file could not be
// written; `message` then says why in Chinese. A written file that no viewer
// opened is still ok, with `opened` false and `message` saying so.
struct Presentation
{
    bool ok = false;
    bool opened = false;
    QString filePath;
    QString message;
};

class Presenter
{
public:
    virtual ~Presenter() = default;

    // The spreadsheet viewer's name ("WPS 表格", "LibreOffice Calc", …).
    virtual QString viewerName() const = 0;

    // The main window's status label: a non-empty text shows it with that
    // text, an empty text hides it.
    virtual void setStatus(const QString &text) = 0;

    // The user watches the build ("是否显示excel打开过程" is "是"): from now
    // on each step() is shown until present() or finishWatching().
    virtual void beginWatching(const QString &title) = 0;
    virtual void step(const QString &text) = 0;
    virtual void finishWatching() = 0;

    // Saves `book` as a new file named after `name` and opens it in the
    // viewer. A non-empty `password` encrypts the file with it (a report
    // built from a template with an open password keeps that password). The
    // workbook is not changed otherwise.
    virtual Presentation present(
        workbook::Workbook &book, const QString &name, const QString &password)
        = 0;
};

// The last step of every build: saves and opens the finished workbook, ends
// the progress window and the status label, and tells the user when the file
// could not be written (ReportSaveFailed, error icon) or no viewer opened it.
Presentation presentReport(Presenter &presenter, core::Prompter &prompter, workbook::Workbook &book,
    const QString &reportName, const QString &password = {});

// Whether the viewer counts as WPS (its name contains "WPS").
bool isWpsViewer(const Presenter &presenter);

// The file name a presented workbook gets: `name` with characters that a file
// name cannot hold replaced by "_", "-", the time as yyyyMMdd-HHmmss, ".xlsx".
QString outputFileName(const QString &name, const QDateTime &time);

} // namespace reports
