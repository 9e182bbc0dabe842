#pragma once

#include <QDialog>
#include <QList>

class QComboBox;

namespace core {
class Prompter;
class Store;
} // namespace core

namespace ui {
class CodeEditor;
class CodeEditorPane;
} // namespace ui

namespace data {

// "整理数据代码编辑窗口": Combo1 chooses a shown data table (by its 序号),
// Text1 holds its upload-time script and Text2 its manual script in one
// place, Label3 and Label4 switch between them, Label1 counts the visible
// one, Command1 "保存" writes both.
class CleanupCodeEditor : public QDialog
{
    Q_OBJECT

public:
    CleanupCodeEditor(core::Store &store, core::Prompter &prompter, QWidget *parent = nullptr);

    // Fills Combo1 and shows the first table's scripts. False after a
    // message when the tables could not be read.
    bool loadTables();
    void chooseTable(int index);
    // true: the upload-time script (Text1); false: the manual one (Text2).
    void showScript(bool upload);
    void save();

private:
    void updateCounter();

    core::Store &m_store;
    core::Prompter &m_prompter;
    QComboBox *m_combo1;
    ui::CodeEditorPane *m_pane;
    ui::CodeEditor *m_text1;
    ui::CodeEditor *m_text2;
    QList<QString> m_tableFileNames; // by Combo1 index
    QString m_tableFileName;
    qint64 m_number = -1;
    bool m_upload = true;
};

} // namespace data
