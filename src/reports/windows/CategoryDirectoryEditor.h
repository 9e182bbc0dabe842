#pragma once

#include <QDialog>

class QPushButton;

namespace core {
class Prompter;
class Store;
} // namespace core

namespace ui {
class GridEditor;
}

namespace reports {

// "分类目录设置": every column of onemenu in DataGrid1 (cells edited in
// place, rows deleted with the Delete key after a question, no new rows in
// the grid), "增加分类" adding a default category, and the rules under the
// grid. Modal, fixed size.
class CategoryDirectoryEditor : public QDialog
{
    Q_OBJECT

public:
    CategoryDirectoryEditor(
        core::Store &store, core::Prompter &prompter, QWidget *parent = nullptr);

    // Reads the grid's rows (after ReconnectIfNeeded). False when that
    // failed (the message has been shown; the grid is empty).
    bool loadRows();
    // "增加分类": adds the row, reloads, says so.
    void addCategory();

    ui::GridEditor *grid() const { return m_grid; }

private:
    core::Store &m_store;
    core::Prompter &m_prompter;
    ui::GridEditor *m_grid;
};

} // namespace reports
