#pragma once

// Builds a template report: the template named in store.report is opened,
// its receiving worksheets get the newest rows of the report's source tables
// from A2, the report code and the report statements add their values, every
// worksheet gets the user's zoom, and the finished workbook goes to the
// Presenter as a new file. The template itself is never written.
//
// Failures follow three zones: until the template is open, and from the zoom
// on, the build ends without a message (the status label hidden; only a legacy
// template that cannot be converted is explained); while the
// data are filled it ends with "excel报表设置出错，请检查修改！"; the report
// code and the statements show their own messages, and the workbook is still
// handed to the user as far as it was filled.

#include "reports/Presenter.h"

#include <QString>
#include <QStringList>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace reports {

// Runs the report code inside a template report (the script engine's side;
// provided by the script-report code).
class ReportCodeRunner
{
public:
    enum class Outcome {
        Done, // the code ran and its cells are written
        EndedOpen, // the build ends here; the workbook goes to the user as it is
        SettingsError, // the code did not load: the build ends with the settings error
    };

    virtual ~ReportCodeRunner() = default;
    virtual Outcome runInReport(workbook::Workbook &book, bool severalSources) = 0;
};

class TemplateReport
{
public:
    enum class Outcome {
        Presented, // the workbook was saved and handed to the viewer
        EndedSilently, // no message shown (see detail)
        SettingsError, // "excel报表设置出错，请检查修改！" shown
        EndedPresented, // code or statements ended the build; what was filled was presented
        SaveFailed, // the finished workbook could not be written (message shown)
        Cancelled, // cancelled (sql::Cancellation): nothing written, reportCancelledText() shown
    };

    struct Result
    {
        Outcome outcome = Outcome::EndedSilently;
        QString detail; // what failed, for logs and tianbiao-cli
        Presentation presentation;
    };

    TemplateReport(core::Store &store, core::Prompter &prompter, Presenter &presenter);

    // Without a runner, report code is not run.
    void setReportCodeRunner(ReportCodeRunner *runner) { m_codeRunner = runner; }
    // The texts of drop-downs A to E for the statements' placeholders.
    void setDropDownTexts(const QStringList &texts) { m_dropDowns = texts; }

    Result build();

private:
    Result finish(workbook::Workbook &book, Outcome outcome, const QString &detail);
    bool cancelled() const;
    Result endCancelled();
    void fillSource(workbook::Workbook &book, const QString &table, const QString &fields,
        const QString &auditRequired, const QString &dateColumns, int sheetNumber);

    core::Store &m_store;
    core::Prompter &m_prompter;
    Presenter &m_presenter;
    ReportCodeRunner *m_codeRunner = nullptr;
    QStringList m_dropDowns;
};

} // namespace reports
