#pragma once

#include <QDialog>

#include <memory>

class QPushButton;

namespace core {
class Prompter;
class Store;
} // namespace core

namespace ui {
class GridEditor;
}

namespace admin {

class UserManager;

// "用户管理": the table mm in the grid DataGrid1 (cells editable, rows
// deletable with the Delete key or the context menu, no new-row line), the
// buttons Command1 "增加用户" and Command2 "刷新修改的内容", and four notes.
// Passwords show as a mask; edits go through UserManager's rules and reload
// the signed-in user's values.
class UserManagerWindow : public QDialog
{
    Q_OBJECT

public:
    UserManagerWindow(core::Store &store, core::Prompter &prompter, QWidget *parent = nullptr);
    ~UserManagerWindow() override;

    // Reconnects when needed and reads mm into the grid. False when that
    // failed (the message has been shown).
    bool openGrid();
    // Command1 and Command2.
    void addUser();
    void refresh();

    ui::GridEditor *grid() const { return m_grid; }

private:
    core::Store &m_store;
    core::Prompter &m_prompter;
    std::unique_ptr<UserManager> m_rules;
    ui::GridEditor *m_grid = nullptr;
};

} // namespace admin
