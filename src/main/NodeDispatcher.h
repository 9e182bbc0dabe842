#pragma once

#include "main/PanelPlan.h"

#include <QString>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace mainwindow {

// A click on a node of the navigation tree: reads the directory, tests the
// user's ranges, fills ReportContext or the current-table context of the
// store and says what the panel shows. Refusals are shown through the
// Prompter with the standard title; any other failure (a failed query, a
// failed reconnect) ends the click silently, the status label hidden.
// Directory values and node numbers are bound, never spliced into SQL.
class NodeDispatcher
{
public:
    // `programFolder` is where template paths and the Word folder start.
    NodeDispatcher(core::Store &store, core::Prompter &prompter, QString programFolder);

    // `tag` is the node's tag ("a…", "b…" or empty), `caption` its text.
    PanelPlan click(const QString &tag, const QString &caption);

private:
    void reportMode(PanelPlan &plan, const QString &number, const QString &caption);
    void dataView(PanelPlan &plan, const QString &number);
    // A report source without a datatable row has no field list or audit
    // switch: such a report is refused.
    void refuseUnlistedSource(const QString &name);
    void manageMode(PanelPlan &plan, const QString &number, const QString &caption);

    core::Store &m_store;
    core::Prompter &m_prompter;
    QString m_programFolder;
};

} // namespace mainwindow
