#pragma once

#include "reports/Presenter.h"

#include <QString>

#include <functional>
#include <memory>

namespace reports {

// A window that shows the steps of long work (a dialog in the program; none
// in tianbiao-cli).
class ProgressWindow
{
public:
    virtual ~ProgressWindow() = default;
    virtual void begin(const QString &title) = 0;
    virtual void step(const QString &text) = 0;
    virtual void finish() = 0;
};

// Saves presented workbooks below the program folder and opens them with the
// desktop's handler for .xlsx files, or with a viewer command when one is set:
// the environment variable TIANBIAO_VIEWER, else the key viewerCommand of
// section [settings] in <program folder>/tianbiao.ini. In the command, "%f"
// stands for the file; without it the file is appended. The viewer's name is
// viewerName of the same section when set, else guessed from the command or
// from the desktop's default application for .xlsx files.
//
// A file in 报表输出/ is always created new (a name that exists, even as a
// dangling symbolic link, moves on to the next number); a file the caller
// names is replaced. Either way the workbook is written to a temporary file
// first and then takes the name, never writing through a symbolic link.
//
// The status label and the progress window are the main window's: pass a
// status handler and a progress window; without them nothing is shown.
class DesktopPresenter : public Presenter
{
public:
    struct Options
    {
        QString programFolder;
        // When set, every presented workbook is written to this file instead
        // of 报表输出/<name>-<time>.xlsx.
        QString outputFile;
        // False: save only (scheduled reports).
        bool openViewer = true;
    };

    explicit DesktopPresenter(Options options);
    ~DesktopPresenter() override;

    void setStatusHandler(std::function<void(const QString &)> handler);
    // `window` (not owned) shows the steps between beginWatching and
    // finishWatching; it must outlive the presenter.
    void setProgressWindow(ProgressWindow *window) { m_progress = window; }

    QString viewerName() const override;
    void setStatus(const QString &text) override;
    void beginWatching(const QString &title) override;
    void step(const QString &text) override;
    void finishWatching() override;
    Presentation present(workbook::Workbook &book, const QString &name) override;

    // The configured viewer command (empty: the desktop's handler).
    static QString viewerCommand(const QString &programFolder);
    // A readable name for a command or a desktop file id ("wps-office-et.desktop").
    static QString viewerNameFor(const QString &programOrDesktopId);

private:
    enum class PlaceResult { Placed, NameTaken, Failed };
    // Writes `content` under `path`: as a new file only (`exclusive`), or
    // replacing the file there; never through a symbolic link.
    static PlaceResult placeFile(const QByteArray &content, const QString &path, bool exclusive);
    QString nextOutputPath(const QString &name) const;
    bool openFile(const QString &path) const;

    Options m_options;
    std::function<void(const QString &)> m_statusHandler;
    mutable QString m_viewerName;
    ProgressWindow *m_progress = nullptr;
};

} // namespace reports
