#include "reports/windows/ReportDirectoryEditor.h"

#include "core/SharedConnection.h"
#include "reports/DirectoryAdding.h"
#include "reports/windows/DirectoryWindowTexts.h"
#include "reports/windows/ReportCodeEditor.h"
#include "ui/DirectoryEditorLayout.h"
#include "ui/GridEditor.h"
#include "ui/Metrics.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace reports {

using namespace Qt::StringLiterals;

ReportDirectoryEditor::ReportDirectoryEditor(
    core::Store &store, core::Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_prompter(prompter)
{
    auto *layout
        = new ui::DirectoryEditorLayout(this, u"ReportDirectoryEditor"_s, u"报表目录设置"_s);
    auto *command1 = layout->addButton(u"Command1"_s, u"增加报表"_s);
    auto *command2 = layout->addButton(u"Command2"_s, u"报表代码编辑器"_s);
    layout->bar()->addStretch(1);

    m_grid = new ui::GridEditor(store, prompter, this);
    m_grid->setEditSwitches(false, true, true);
    layout->addWidget(m_grid, 1);
    layout->addNotes(reportNotes());
    setFixedSize(ui::twips(15000, this), ui::twips(10500, this));
    connect(command1, &QPushButton::clicked, this, &ReportDirectoryEditor::addReport);
    connect(command2, &QPushButton::clicked, this, &ReportDirectoryEditor::openCodeEditor);
}

bool ReportDirectoryEditor::loadRows()
{
    if (!core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter))
        return false;
    return m_grid->load(u"select * from twomenu order by 序号"_s, u"twomenu"_s);
}

void ReportDirectoryEditor::addReport()
{
    if (DirectoryAdding(m_store, m_prompter).addReport())
        m_grid->reload();
}

void ReportDirectoryEditor::openCodeEditor()
{
    {
        ReportCodeEditor editor(m_store, m_prompter, this);
        if (editor.loadReports())
            editor.exec();
    }
    m_grid->reload();
}

} // namespace reports
