#pragma once

#include <QStringList>
#include <QVBoxLayout>

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace ui {

// The layout of a directory editor window, top to bottom: a bar of buttons,
// the grid (taking the spare height), and word-wrapped notes named Label1,
// Label2, … Building it also names and titles the window and gives it a
// title bar with only a close button and the Song font of the program's
// windows.
//
//   auto *layout = new ui::DirectoryEditorLayout(this, u"ReportDirectoryEditor"_s,
//   u"报表目录设置"_s); auto *add = layout->addButton(u"Command1"_s, u"增加报表"_s);
//   layout->bar()->addStretch(1);
//   layout->addWidget(grid, 1);
//   layout->addNotes(notes);
class DirectoryEditorLayout : public QVBoxLayout
{
public:
    DirectoryEditorLayout(QDialog *window, const QString &objectName, const QString &title);

    QHBoxLayout *bar() const { return m_bar; }
    // A button named `name` at the end of the bar.
    QPushButton *addButton(const QString &name, const QString &caption);
    void addNotes(const QStringList &notes);

private:
    QDialog *m_window;
    QHBoxLayout *m_bar;
};

} // namespace ui
