#include "admin/windows/UserManagerWindow.h"

#include "admin/AdminMessages.h"
#include "admin/UserManager.h"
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
#include <QPushButton>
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
    auto *command1 = new ui::TextButton(u"增加用户"_s, this);
    command1->setObjectName(u"Command1"_s);
    command1->setAutoDefault(false);
    auto *command2 = new ui::TextButton(u"刷新修改的内容"_s, this);
    command2->setObjectName(u"Command2"_s);
    command2->setAutoDefault(false);
    buttons->addWidget(command1);
    buttons->addWidget(command2);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_grid = new ui::GridEditor(store, prompter, this);
    m_grid->setRules(m_rules.get());
    m_grid->setFitColumnsToContents(false);
    m_grid->horizontalHeader()->setDefaultSectionSize(ui::twips(1400, this));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditSwitches(false, true, true);
    m_grid->setLockedColumns({ u"序号"_s });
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
    // The rules go before the grid, a child destroyed after them.
    m_grid->setRules(nullptr);
}

bool UserManagerWindow::openGrid()
{
    if (!core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter))
        return false;
    return m_grid->load(u"select * from mm"_s, u"mm"_s);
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

} // namespace admin
