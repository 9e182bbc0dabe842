#include "admin/windows/JiqimaWindow.h"

#include "admin/AdminMessages.h"
#include "admin/ComputerList.h"
#include "core/Prompter.h"
#include "core/SharedConnection.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "ui/GridEditor.h"
#include "ui/Metrics.h"
#include "ui/TextButton.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace admin {

using namespace Qt::StringLiterals;

JiqimaWindow::JiqimaWindow(core::Store &store, core::Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_prompter(prompter)
    , m_rules(std::make_unique<ComputerList>(store, prompter))
{
    setObjectName(u"jiqima"_s);
    setWindowTitle(u"登录电脑管理"_s);
    setFont(ui::songFont(10));
    setModal(true);
    resize(ui::twips(11000, this), ui::twips(7000, this));

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *command1 = new ui::TextButton(u"增加登录电脑"_s, this);
    command1->setObjectName(u"Command1"_s);
    command1->setAutoDefault(false);
    auto *caption = new QLabel(thisMachineCodeCaption(), this);
    caption->setObjectName(u"Label2"_s);
    auto *code = new QLineEdit(m_store.startup.machineCode, this);
    code->setObjectName(u"txtMachineCode"_s);
    code->setReadOnly(true);
    code->setMinimumWidth(
        code->fontMetrics().horizontalAdvance(code->text()) + ui::twips(300, this));
    caption->setBuddy(code);
    bar->addWidget(command1);
    bar->addSpacing(ui::twips(300, this));
    bar->addWidget(caption);
    bar->addWidget(code, 1);
    layout->addLayout(bar);

    m_grid = new ui::GridEditor(store, prompter, this);
    m_grid->setRules(m_rules.get());
    m_grid->setFitColumnsToContents(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->horizontalHeader()->setDefaultSectionSize(ui::twips(2200, this));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditSwitches(true, true, true);
    m_grid->setLockedColumns({ u"序号"_s });
    layout->addWidget(m_grid, 1);

    auto *note = new QLabel(computerNote(), this);
    note->setObjectName(u"Label1"_s);
    note->setWordWrap(true);
    layout->addWidget(note);

    connect(command1, &QPushButton::clicked, this, &JiqimaWindow::addComputer);
}

JiqimaWindow::~JiqimaWindow()
{
    // The rules go before the grid, a child destroyed after them.
    m_grid->setRules(nullptr);
}

bool JiqimaWindow::openGrid()
{
    if (!core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter))
        return false;
    return m_grid->load(u"select * from jiqima"_s, u"jiqima"_s);
}

void JiqimaWindow::addComputer()
{
    if (!core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter))
        return;
    if (m_rules->addComputer())
        openGrid();
}

void JiqimaWindow::done(int result)
{
    if (m_grid->model())
        m_grid->model()->submit();
    QDialog::done(result);
}

} // namespace admin
