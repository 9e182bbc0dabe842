#pragma once

#include "platform/sql/RecordsetModel.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace mainwindow {

// Items of a drop-down and the one selected (-1: none).
struct ComboContent
{
    QStringList items;
    int current = -1;
};

// What a tree click makes of the panel Picture2. Controls are named by their
// object names (Combo1, Text1, 上传, DataGrid1, Label4 …).
struct PanelPlan
{
    // What the window does after applying the plan.
    enum class Next {
        None,
        ScriptPanel, // show the report's query panel (report builders)
        BuildReport, // build the report in ReportContext (report builders)
    };

    // Root or category: the panel stays as it is.
    bool untouched = false;
    // The panel controls to show; every other one is hidden.
    QSet<QString> shown;
    // Shown controls that are disabled.
    QSet<QString> disabled;
    // Drop-downs whose items are replaced.
    QMap<QString, ComboContent> combos;
    // Empty Text1 to Text3.
    bool clearTexts = false;
    // The query bar's two-row layout with DataGrid1 at 12.7 mm (manage mode),
    // or the one-row layout with the grid in its designed place (data view).
    enum class Layout { Unchanged, DataView, Manage } layout = Layout::Unchanged;
    // The grid's new rows (null: the grid keeps its rows).
    std::unique_ptr<sql::RecordsetModel> grid;
    Next next = Next::None;

    void show(const QStringList &names)
    {
        for (const QString &n : names)
            shown.insert(n);
    }
    void hide(const QStringList &names)
    {
        for (const QString &n : names)
            shown.remove(n);
    }
};

// Every control of the panel, in the order the window creates them. The
// query panel of script reports (Label5 to Label10, Combo6 to Combo10,
// 打开报表) is a widget of its own (reports::QueryPanelWidget).
QStringList panelControlNames();

} // namespace mainwindow
