#pragma once

#include "reports/TemplateReport.h"

namespace core {
class Prompter;
class Store;
} // namespace core

namespace reports {

class Presenter;
class QueryPanel;

// Builds the template report whose ReportContext is filled: the template is
// filled, the report's own code runs with `panel`'s drop-downs as Combo1 to
// Combo5 and the statements see the same texts. The window and tianbiao-cli
// both build reports through this function (tianbiao-cli with an empty
// panel).
TemplateReport::Result buildTemplateReport(
    core::Store &store, core::Prompter &prompter, Presenter &presenter, QueryPanel &panel);

} // namespace reports
