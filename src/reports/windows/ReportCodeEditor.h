#pragma once

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace core {
class Prompter;
class Store;
} // namespace core

namespace ui {
class CodeEditorPane;
}

namespace reports {

// "编写生成报表的代码": Combo1 chooses a report (by its 序号), Check1 its
// query panel, Text1 … Text5 hold the five code pages in one place behind the
// tabs Label1 … Label5, Label6 counts the visible page, Command1 saves. The
// editors number their lines and colour VBScript; under them a line reports
// the first compile error of the five pages (a warning: saving goes on).
class ReportCodeEditor : public QDialog
{
    Q_OBJECT

public:
    ReportCodeEditor(core::Store &store, core::Prompter &prompter, QWidget *parent = nullptr);

    // Fills Combo1 and shows the first report. False when the reports could
    // not be read (the message has been shown).
    bool loadReports();
    // Shows report `index` of Combo1.
    void chooseReport(int index);
    // Makes page `page` (1 … 5) the visible one.
    void showPage(int page);
    void save();
    // Runs the compile check of the five pages now.
    void checkCode();

    int currentPage() const { return m_page; }

private:
    void updateCounter();

    core::Store &m_store;
    core::Prompter &m_prompter;
    QComboBox *m_combo1;
    QCheckBox *m_check1;
    QPushButton *m_command1;
    ui::CodeEditorPane *m_pane;
    QLabel *m_checkLine;
    QTimer *m_checkTimer;
    int m_page = 1;
    qint64 m_number = -1; // 序号 of the report shown; -1 before a choice
};

} // namespace reports
