#include "admin/windows/UserManagerWindow.h"

#include "admin/AdminMessages.h"
#include "admin/GuardedGridModel.h"
#include "admin/UserManager.h"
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
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace admin {

using namespace Qt::StringLiterals;

UserManagerWindow::UserManagerWindow(core::Store &store, core::Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_prompter(prompter)
    , m_rules(std::make_unique<UserManager>(store, prompter))
{
    setObjectName(u"UserManagerWindow"_s);
    setWindowTitle(u"用户管理"_s);
    setFont(ui::songFont(10));
    setModal(true);
    resize(ui::twips(15000, this), ui::twips(9000, this));

    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    auto *command1 = new QPushButton(u"增加用户"_s, this);
    command1->setObjectName(u"Command1"_s);
    command1->setAutoDefault(false);
    auto *command2 = new QPushButton(u"刷新修改的内容"_s, this);
    command2->setObjectName(u"Command2"_s);
    command2->setAutoDefault(false);
    buttons->addWidget(command1);
    buttons->addWidget(command2);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_grid = new QTableView(this);
    m_grid->setObjectName(u"DataGrid1"_s);
    m_grid->horizontalHeader()->setDefaultSectionSize(ui::twips(1400, this));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    installGridRowActions(m_grid, false);
    layout->addWidget(m_grid, 1);

    const QString notes[] = { userNote1(), userNote2(), userNote3(), userNote4() };
    for (int i = 0; i < 4; ++i) {
        auto *note = new QLabel(notes[i], this);
        note->setObjectName(u"Label%1"_s.arg(i + 1));
        note->setWordWrap(true);
        layout->addWidget(note);
    }

    connect(command1, &QPushButton::clicked, this, &UserManagerWindow::addUser);
    connect(command2, &QPushButton::clicked, this, &UserManagerWindow::refresh);
}

UserManagerWindow::~UserManagerWindow()
{
    m_grid->setModel(nullptr);
}

bool UserManagerWindow::openGrid()
{
    if (!core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter))
        return false;
    m_grid->setModel(nullptr);
    m_model.reset();
    m_recordset = std::make_unique<sql::RecordsetModel>(*m_store.sharedConnection);
    const sql::Status loaded = m_recordset->load(u"select * from mm"_s, u"mm"_s);
    if (!loaded) {
        m_prompter.error(core::standardTitle(),
            core::text(core::TextKey::EditorLoadFailed) + u"\n\n"_s + loaded.error().message);
        return false;
    }
    m_recordset->setEditSwitches(false, true, true);
    m_recordset->setColumnLocked(m_recordset->columnIndex(u"序号"_s), true);
    m_model = std::make_unique<GuardedGridModel>(*m_recordset, *m_rules, m_prompter);
    m_grid->setModel(m_model.get());
    return true;
}

void UserManagerWindow::addUser()
{
    if (!core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter))
        return;
    if (m_rules->addUser())
        openGrid();
}

void UserManagerWindow::refresh()
{
    if (openGrid())
        m_rules->reloadSignedInUser(UserManager::Reload::AfterRefresh);
}

bool UserManagerWindow::event(QEvent *event)
{
    // A reconnect replaces the shared connection; the grid then reads its
    // rows from the new one.
    if (event->type() == QEvent::WindowActivate && !m_store.isConnected()
        && core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter))
        openGrid();
    return QDialog::event(event);
}

} // namespace admin
