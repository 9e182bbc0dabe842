#pragma once

#include <QString>

// Names of the commands that no menu item or button names: the main window
// runs them after a tree click or from the script-report query panel.
namespace ui::commandnames {

using namespace Qt::StringLiterals;

// Builds the report whose ReportContext the tree click filled.
inline const QString buildReport = u"buildReport"_s;
// 打开报表 of the script-report query panel (its button's object name).
inline const QString generateScriptReport = u"打开报表"_s;

} // namespace ui::commandnames
