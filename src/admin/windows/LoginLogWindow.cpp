#include "admin/windows/LoginLogWindow.h"

#include "core/Prompter.h"
#include "core/SharedConnection.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "platform/sql/RecordsetModel.h"
#include "ui/Metrics.h"
#include "ui/TextButton.h"
#include "ui/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace admin {

using namespace Qt::StringLiterals;

LoginLogWindow::LoginLogWindow(core::Store &store, core::Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_prompter(prompter)
{
    setObjectName(u"LoginLogWindow"_s);
    setWindowTitle(u"登录查询"_s);
    setFont(ui::songFont(10));
    resize(ui::twips(11000, this), ui::twips(7000, this));

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    m_text1 = new QLineEdit(this);
    m_text1->setObjectName(u"Text1"_s);
    m_text1->setPlaceholderText(u"用户名或登录时间的一部分"_s);
    auto *command1 = new ui::TextButton(u"查询"_s, this);
    command1->setObjectName(u"Command1"_s);
    bar->addWidget(m_text1, 1);
    bar->addWidget(command1);
    layout->addLayout(bar);

    m_grid = new QTableView(this);
    m_grid->setObjectName(u"DataGrid1"_s);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_grid, 1);

    connect(command1, &QPushButton::clicked, this, &LoginLogWindow::search);
    connect(m_text1, &QLineEdit::returnPressed, this, &LoginLogWindow::search);
}

bool LoginLogWindow::openLog()
{
    if (!core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter))
        return false;
    delete m_model;
    m_model = new sql::RecordsetModel(*m_store.sharedConnection, this);
    m_model->setErrorHandler([this](const sql::Error &error) {
        m_prompter.error(core::standardTitle(), error.message);
    });
    m_grid->setModel(m_model);
    showRows(m_store.sharedConnection->dialect().selectNewest(u"*"_s, u"loginlist"_s, 100), {});
    return true;
}

void LoginLogWindow::search()
{
    if (!m_model && !openLog())
        return;
    const QString text = m_text1->text().trimmed();
    if (text.isEmpty()) {
        showRows(m_store.sharedConnection->dialect().selectNewest(u"*"_s, u"loginlist"_s, 100), {});
        return;
    }
    // The typed text is bound, never part of the statement; "%" and "_" in it
    // still act as patterns of the match.
    const sql::Dialect &dialect = m_store.sharedConnection->dialect();
    const QString where = dialect.boundLikeCondition(u"用户名"_s) + u" or "_s
        + dialect.boundLikeCondition(u"登录时间"_s);
    const QString pattern = u'%' + text + u'%';
    showRows(dialect.selectNewest(u"*"_s, u"loginlist"_s, 100, where), { pattern, pattern });
}

void LoginLogWindow::showRows(const QString &statement, const QVariantList &values)
{
    const sql::Status loaded = m_model->load(statement, {}, values);
    if (!loaded) {
        m_prompter.error(core::standardTitle(),
            core::text(core::TextKey::QueryFailed) + u"\n"_s + loaded.error().message);
        return;
    }
    // 登录时间 and the machine codes show whole.
    ui::fitColumnsToContents(m_grid, ui::millimetres(60, m_grid));
}

} // namespace admin
