#include "admin/windows/JiqimaWindow.h"

#include "admin/AdminMessages.h"
#include "admin/ComputerList.h"
#include "admin/GuardedGridModel.h"
#include "admin/windows/GridActions.h"
#include "core/Prompter.h"
#include "core/SharedConnection.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "platform/sql/RecordsetModel.h"
#include "ui/Metrics.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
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
    auto *command1 = new QPushButton(u"增加登录电脑"_s, this);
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

    m_grid = new QTableView(this);
    m_grid->setObjectName(u"DataGrid1"_s);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->horizontalHeader()->setDefaultSectionSize(ui::twips(2200, this));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    installGridRowActions(m_grid, true);
    layout->addWidget(m_grid, 1);

    auto *note = new QLabel(computerNote(), this);
    note->setObjectName(u"Label1"_s);
    note->setWordWrap(true);
    layout->addWidget(note);

    connect(command1, &QPushButton::clicked, this, &JiqimaWindow::addComputer);
}

JiqimaWindow::~JiqimaWindow()
{
    m_grid->setModel(nullptr);
}

bool JiqimaWindow::openGrid()
{
    if (!core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter))
        return false;
    m_grid->setModel(nullptr);
    m_model.reset();
    m_recordset = std::make_unique<sql::RecordsetModel>(*m_store.sharedConnection);
    const sql::Status loaded = m_recordset->load(u"select * from jiqima"_s, u"jiqima"_s);
    if (!loaded) {
        m_prompter.error(core::standardTitle(),
            core::text(core::TextKey::EditorLoadFailed) + u"\n\n"_s + loaded.error().message);
        return false;
    }
    m_recordset->setEditSwitches(true, true, true);
    m_recordset->setColumnLocked(m_recordset->columnIndex(u"序号"_s), true);
    m_model = std::make_unique<GuardedGridModel>(*m_recordset, *m_rules, m_prompter);
    m_grid->setModel(m_model.get());
    return true;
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
    if (m_model)
        m_model->submit();
    QDialog::done(result);
}

bool JiqimaWindow::event(QEvent *event)
{
    // A reconnect replaces the shared connection; the grid then reads its
    // rows from the new one.
    if (event->type() == QEvent::WindowActivate && !m_store.isConnected()
        && core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter))
        openGrid();
    return QDialog::event(event);
}

} // namespace admin
