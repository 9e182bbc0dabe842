#include "reports/ReportBuild.h"

#include "reports/QueryPanel.h"
#include "reports/ReportCode.h"

namespace reports {

TemplateReport::Result buildTemplateReport(
    core::Store &store, core::Prompter &prompter, Presenter &presenter, QueryPanel &panel)
{
    ReportCode code(store, prompter, presenter, panel);
    TemplateReport report(store, prompter, presenter);
    report.setReportCodeRunner(&code);
    report.setDropDownTexts(panel.texts());
    return report.build();
}

} // namespace reports
