#pragma once

// The program's two local workbooks in 报表模板/: the switch sheet
// (excel版本设置.xls, first sheet, plain) and the password-protected settings
// workbook (sys.xls or sys2.xlsx, chosen by the switch sheet's B2).
//
// Errors: the procedures the windows call report expected failures by
// message box (through the Prompter) and by their return value, as each one
// states; SettingsWorkbook throws workbook::Error and SettingsError.

#include "core/SettingsCodec.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace core {

class Prompter;
class Store;

// The sign-in window's fields that ReadSettings fills.
struct SignInFields
{
    QString userName;
    QString password;
    QStringList serverList;
    int currentServer = -1;
};

// Result of a procedure whose failure is expected at times (a missing file,
// no permission). `message` is Chinese and fit to show.
struct Outcome
{
    bool ok = true;
    QString message;
    static Outcome failure(const QString &message) { return { false, message }; }
    explicit operator bool() const { return ok; }
};

// Where the settings workbook and its open passwords live.
class SettingsLocation
{
public:
    // `programFolder` holds 报表模板/.
    explicit SettingsLocation(const QString &programFolder);

    QString programFolder() const { return m_programFolder; }
    // "office和wps" selects sys.xls; any other text sys2.xlsx.
    static bool usesSysXls(const QString &excelVersionSwitch);
    QString settingsWorkbookPath(const QString &excelVersionSwitch) const;
    // The open password of the chosen workbook: the environment variable
    // TIANBIAO_SYS_XLS_PASSWORD / TIANBIAO_SYS2_XLSX_PASSWORD, else the keys
    // sysXlsPassword / sys2XlsxPassword of section [settings] in
    // <program folder>/tianbiao.ini, else the built-in default (15 and 232
    // printable ASCII characters).
    QString openPassword(const QString &excelVersionSwitch) const;

    static QString builtInPassword(bool sysXls);
    // The switch sheet, relative to the current directory as it is read.
    static QString switchSheetRelativePath();

private:
    QString m_programFolder;
};

// Writes `data` to `path` through a temporary file in the same folder
// (flushed and synced) and renames it over `path`, so a crash never leaves a
// half-written file. The file gets mode 0600 unless `keepPermissions` is set
// and `path` exists, in which case it keeps that file's mode. On failure
// `path` is untouched and the temporary file removed. `interrupt`, for tests,
// is called after each step (1 created, 2 half written, 3 written, 4 synced)
// and may throw to simulate a crash there.
Outcome writeFileAtomically(const QString &path, const QByteArray &data,
    const std::function<void(int step)> &interrupt = {}, bool keepPermissions = false);

// An open settings workbook: column B of its first sheet as SettingsCells.
// Open it with OpenSettingsWorkbook, finish with CloseWorkbook.
class SettingsWorkbook
{
public:
    // Opens the workbook at `path` with `password`. Throws workbook::Error.
    static SettingsWorkbook OpenSettingsWorkbook(const QString &path, const QString &password);
    // A new workbook with an empty first sheet (for a new program folder).
    static SettingsWorkbook createNew(const QString &path, const QString &password);

    SettingsWorkbook(SettingsWorkbook &&) noexcept;
    SettingsWorkbook &operator=(SettingsWorkbook &&) noexcept;
    ~SettingsWorkbook();

    const SettingsCells &cells() const { return m_cells; }
    // Replaces the cells to write on CloseWorkbook(true).
    void setCells(const SettingsCells &cells) { m_cells = cells; }

    // Saves (when `save`) through writeFileAtomically, with the open
    // password, then releases the workbook. Returns the failure of the save;
    // the file keeps its old content then. `interrupt` as for
    // writeFileAtomically.
    Outcome CloseWorkbook(bool save, const std::function<void(int step)> &interrupt = {});

private:
    SettingsWorkbook();
    struct Data;
    std::unique_ptr<Data> d;
    SettingsCells m_cells;
};

// The procedures over both workbooks, on the process-wide store. Windows call
// them and show nothing of their own for the failures handled here.
class SettingsWorkbooks
{
public:
    SettingsWorkbooks(Store &store, Prompter &prompter, const QString &programFolder);

    // Reads rows 2 to 14 of column B of the switch sheet, trimmed, into the
    // store's settings. On failure shows the "check the program folder"
    // message, sets exitWithoutAsking and returns false.
    bool ReadSwitchSheet();

    // Writes column-B cells (row → text) of the switch sheet and saves it.
    Outcome WriteSwitchSheet(const QMap<int, QString> &cells);

    enum class ReadResult { Read, SignatureMismatch, Failed };
    // Reads the settings workbook in the order the sign-in window relies on:
    // schema version token, signature check, sign-in fields, server list
    // (then `pendingEvents`, when given), dynamic title, the stored values,
    // the connection parameters. On a signature mismatch both sign-in fields
    // are emptied, the invalid-workbook message is shown and nothing further
    // is set; on any other failure "excel报表设置出错，请检查修改！" is shown
    // and the values not yet read keep their contents.
    ReadResult ReadSettings(SignInFields &fields, const std::function<void()> &pendingEvents = {});

    // Restores backOfficeAccount and backOfficePassword without the signature
    // check. Returns false (store unchanged, no message) when they cannot be
    // read; the caller decides what to show.
    Outcome ReadBackOfficeCredentials();

    // Applies `update` to the settings workbook and saves it atomically. A
    // missing workbook is created from defaultSettings() with `update` over
    // them. On failure the old file is left as it was.
    Outcome SaveSettings(const SettingsUpdate &update);

    // The connection placeholders in demo-database mode.
    static QString demoPlaceholder(int index);

    // Tests: called after each step of the file write (see writeFileAtomically).
    void setWriteInterrupt(std::function<void(int step)> interrupt)
    {
        m_interrupt = std::move(interrupt);
    }

    SettingsLocation location() const { return m_location; }

private:
    QString settingsPath() const;
    QString openPassword() const;

    Store &m_store;
    Prompter &m_prompter;
    SettingsLocation m_location;
    std::function<void(int step)> m_interrupt;
};

// The settings a new program folder starts with: demo-database mode, sign-in
// fields pre-filled with test/3917, back-office account test/3917, backend
// sqlite.
SettingsUpdate defaultSettings();

// Writes sys.xls and sys2.xlsx with defaultSettings() into `programFolder`'s
// 报表模板/ when they are missing (a new program folder).
Outcome writeDefaultSettingsWorkbooks(const QString &programFolder);

} // namespace core
