#pragma once

#include <QString>

class QWidget;

namespace core {
class Prompter;
class Store;
} // namespace core

namespace data {
struct QueryBarInput;
}

namespace reports {
class QueryPanel;
}

namespace ui {

// What a command of the main window may use. The main window implements it;
// tests implement it with a plain widget. Everything it hands out lives as
// long as the context.
class CommandContext
{
public:
    virtual ~CommandContext() = default;

    virtual core::Store &store() = 0;
    virtual core::Prompter &prompter() = 0;
    // The program folder (the folder that holds 报表模板/).
    virtual QString programFolder() const = 0;
    // The owner of the windows a command opens.
    virtual QWidget *ownerWidget() = 0;
    // The panel's status label Label4: shown with `text`, hidden when empty.
    virtual void setStatusText(const QString &text) = 0;
    // The query bar as typed.
    virtual data::QueryBarInput queryBarInput() const = 0;
    // The drop-downs of script reports.
    virtual reports::QueryPanel &queryPanel() = 0;
    // The caption of the tree's current node (empty when none).
    virtual QString currentNodeCaption() const = 0;
    // Reloads the grid after a change of the current table's rows.
    virtual void refreshGrid() = 0;
    // The data panel's upload mode as chosen (Combo4: "替换" or "增加").
    virtual QString uploadMode() const = 0;
    // After an upload by a user who may audit the table: the audit scope
    // (Combo5) shows, and the 审核/取消审核 buttons when `auditButtons`.
    virtual void showAuditControls(bool auditButtons) = 0;
};

} // namespace ui
