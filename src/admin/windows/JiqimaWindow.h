#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;
class QTableView;

namespace core {
class Prompter;
class Store;
} // namespace core

namespace sql {
class RecordsetModel;
}

namespace admin {

class ComputerList;
class GuardedGridModel;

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

    QTableView *grid() const { return m_grid; }
    GuardedGridModel *model() const { return m_model.get(); }

    // Closing writes a row added in the grid and not written yet.
    void done(int result) override;

protected:
    bool event(QEvent *event) override;

private:
    core::Store &m_store;
    core::Prompter &m_prompter;
    std::unique_ptr<ComputerList> m_rules;
    QTableView *m_grid = nullptr;
    std::unique_ptr<sql::RecordsetModel> m_recordset;
    std::unique_ptr<GuardedGridModel> m_model;
};

} // namespace admin
