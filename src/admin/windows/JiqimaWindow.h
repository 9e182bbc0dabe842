#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;

namespace core {
class Prompter;
class Store;
} // namespace core

namespace ui {
class GridEditor;
}

namespace admin {

class ComputerList;

// "登录电脑管理" (the form jiqima): the table jiqima in the grid DataGrid1
// (cells editable, rows added with the Insert key or the context menu and
// deleted with the Delete key), the button Command1 "增加登录电脑", the note,
// and this computer's machine code in a read-only box (txtMachineCode) to
// copy from. Edits go through ComputerList's rules.
class JiqimaWindow : public QDialog
{
    Q_OBJECT

public:
    JiqimaWindow(core::Store &store, core::Prompter &prompter, QWidget *parent = nullptr);
    ~JiqimaWindow() override;

    // Reconnects when needed and reads jiqima into the grid. False when that
    // failed (the message has been shown).
    bool openGrid();
    // Command1.
    void addComputer();

    ui::GridEditor *grid() const { return m_grid; }

    // Closing writes a row added in the grid and not written yet.
    void done(int result) override;

private:
    core::Store &m_store;
    core::Prompter &m_prompter;
    std::unique_ptr<ComputerList> m_rules;
    ui::GridEditor *m_grid = nullptr;
};

} // namespace admin
