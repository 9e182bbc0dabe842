#pragma once

#include <QDialog>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace ui {
class GridEditor;
}

namespace reports {

// "报表目录设置": every column of twomenu in DataGrid1 (cells edited in
// place, rows deleted with the Delete key after a question, no new rows in
// the grid), "增加报表", "报表代码编辑器" and the rules under the grid.
// The grid reads its rows again when the code editor closes, so that its
// next edit is not refused for the code the editor saved.
class ReportDirectoryEditor : public QDialog
{
    Q_OBJECT

public:
    ReportDirectoryEditor(core::Store &store, core::Prompter &prompter, QWidget *parent = nullptr);

    bool loadRows();
    void addReport();
    // "报表代码编辑器": the code editor, modal; the grid reloads after it.
    void openCodeEditor();

    ui::GridEditor *grid() const { return m_grid; }

private:
    core::Store &m_store;
    core::Prompter &m_prompter;
    ui::GridEditor *m_grid;
};

} // namespace reports
