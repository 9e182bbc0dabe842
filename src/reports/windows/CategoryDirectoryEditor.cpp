#include "reports/windows/CategoryDirectoryEditor.h"

#include "core/SharedConnection.h"
#include "reports/DirectoryAdding.h"
#include "reports/windows/DirectoryWindowTexts.h"
#include "ui/GridEditor.h"
#include "ui/Metrics.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace reports {

using namespace Qt::StringLiterals;

CategoryDirectoryEditor::CategoryDirectoryEditor(
    core::Store &store, core::Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_prompter(prompter)
{
    setObjectName(u"CategoryDirectoryEditor"_s);
    setWindowTitle(u"分类目录设置"_s);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont font = ui::songFont(11);
    font.setPointSizeF(11.25);
    setFont(font);

    auto *layout = new QVBoxLayout(this);
    auto *command1 = new QPushButton(u"增加分类"_s, this);
    command1->setObjectName(u"Command1"_s);
    auto *bar = new QHBoxLayout;
    bar->addWidget(command1);
    bar->addStretch(1);
    layout->addLayout(bar);

    m_grid = new ui::GridEditor(store, prompter, this);
    m_grid->setEditSwitches(false, true, true);
    layout->addWidget(m_grid, 1);

    const QStringList notes = categoryNotes();
    for (int i = 0; i < notes.size(); ++i) {
        auto *label = new QLabel(notes.at(i), this);
        label->setObjectName(u"Label%1"_s.arg(i + 1));
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    setFixedSize(ui::twips(11000, this), ui::twips(8200, this));
    connect(command1, &QPushButton::clicked, this, &CategoryDirectoryEditor::addCategory);
}

bool CategoryDirectoryEditor::loadRows()
{
    if (!core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter))
        return false;
    return m_grid->load(u"select * from onemenu order by 序号"_s, u"onemenu"_s);
}

void CategoryDirectoryEditor::addCategory()
{
    if (DirectoryAdding(m_store, m_prompter).addCategory())
        m_grid->reload();
}

} // namespace reports
