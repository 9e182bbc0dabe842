#include "reports/windows/ReportDirectoryEditor.h"

#include "core/SharedConnection.h"
#include "reports/DirectoryAdding.h"
#include "reports/windows/DirectoryWindowTexts.h"
#include "reports/windows/ReportCodeEditor.h"
#include "ui/GridEditor.h"
#include "ui/Metrics.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace reports {

using namespace Qt::StringLiterals;

ReportDirectoryEditor::ReportDirectoryEditor(
    core::Store &store, core::Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_prompter(prompter)
{
    setObjectName(u"ReportDirectoryEditor"_s);
    setWindowTitle(u"报表目录设置"_s);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(ui::songFont(10));

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *command1 = new QPushButton(u"增加报表"_s, this);
    command1->setObjectName(u"Command1"_s);
    auto *command2 = new QPushButton(u"报表代码编辑器"_s, this);
    command2->setObjectName(u"Command2"_s);
    bar->addWidget(command1);
    bar->addWidget(command2);
    bar->addStretch(1);
    layout->addLayout(bar);

    m_grid = new ui::GridEditor(store, prompter, this);
    m_grid->setEditSwitches(false, true, true);
    layout->addWidget(m_grid, 1);

    const QStringList notes = reportNotes();
    for (int i = 0; i < notes.size(); ++i) {
        auto *label = new QLabel(notes.at(i), this);
        label->setObjectName(u"Label%1"_s.arg(i + 1));
        label->setWordWrap(true);
        layout->addWidget(label);
    }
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
