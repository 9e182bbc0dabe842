#pragma once

#include <QDialog>

class QComboBox;

namespace core {
class Prompter;
class Store;
} // namespace core

namespace ui {
class GridEditor;
}

namespace data {

// "数据表目录设置": the directory rows in DataGrid1 (updates only;
// 数据表文件名 locked), "增加数据表", "数据整理代码编辑器", Combo1 with
// "修改字段数据类型", and the rules at the foot of the window.
class DataTableDirectoryEditor : public QDialog
{
    Q_OBJECT

public:
    DataTableDirectoryEditor(
        core::Store &store, core::Prompter &prompter, QWidget *parent = nullptr);

    bool loadRows();
    // "增加数据表": the row and its table, then the grid reloads.
    void addDataTable();
    // "数据整理代码编辑器": the cleanup-code editor, modal.
    void openCleanupEditor();
    // Combo1's drop-down: fills the list when Combo1's text is empty.
    void fillCombo();
    // "修改字段数据类型".
    void changeFieldTypes();

    ui::GridEditor *grid() const { return m_grid; }
    QComboBox *combo() const { return m_combo1; }

private:
    core::Store &m_store;
    core::Prompter &m_prompter;
    ui::GridEditor *m_grid;
    QComboBox *m_combo1;
};

} // namespace data
