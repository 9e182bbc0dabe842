#include "app/windows/SoftwareInfoDialog.h"

#include "core/Prompter.h"
#include "core/SharedConnection.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "ui/Metrics.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

using namespace Qt::StringLiterals;

SoftwareInfoDialog::SoftwareInfoDialog(
    core::Store &store, core::Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_prompter(prompter)
{
    setObjectName(u"SoftwareInfoDialog"_s);
    setWindowTitle(u"软件信息设置"_s);
    setFont(ui::songFont(10));
    resize(ui::twips(7980, this), ui::twips(4440, this));

    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(u"软件信息设置"_s, this);
    heading->setFont(ui::boldSongFont(13));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);

    auto *form = new QFormLayout;
    m_text1 = new QLineEdit(this);
    m_text1->setObjectName(u"Text1"_s);
    m_text2 = new QPlainTextEdit(this);
    m_text2->setObjectName(u"Text2"_s);
    m_text3 = new QPlainTextEdit(this);
    m_text3->setObjectName(u"Text3"_s);
    form->addRow(u"软件名称"_s, m_text1);
    form->addRow(u"登录页标题"_s, m_text2);
    form->addRow(u"无权限提示语"_s, m_text3);
    layout->addLayout(form);

    auto *command1 = new QPushButton(u"修改"_s, this);
    command1->setObjectName(u"Command1"_s);
    layout->addWidget(command1, 0, Qt::AlignHCenter);
    connect(command1, &QPushButton::clicked, this, &SoftwareInfoDialog::save);
}

bool SoftwareInfoDialog::load()
{
    if (!core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter))
        return false;
    const auto rows = m_store.sharedConnection->query(u"select * from logininfo"_s);
    if (!rows) {
        m_prompter.error(core::standardTitle(), core::text(core::TextKey::ConnectionFailed));
        return false;
    }
    if (!rows->isEmpty()) {
        m_text1->setText(rows->value(0, u"软件名称"_s).toString());
        m_text2->setPlainText(rows->value(0, u"登录页标题"_s).toString());
        m_text3->setPlainText(rows->value(0, u"无权限提示"_s).toString());
    }
    return true;
}

bool SoftwareInfoDialog::save()
{
    if (!core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter))
        return false;
    const auto written = m_store.sharedConnection->execute(
        u"UPDATE logininfo SET 软件名称=?,登录页标题=?,无权限提示=?,备注=''"_s,
        { m_text1->text(), m_text2->toPlainText(), m_text3->toPlainText() });
    if (!written) {
        m_prompter.error(
            core::standardTitle(), u"软件信息没有保存：%1"_s.arg(written.error().message));
        return false;
    }
    m_prompter.information(core::standardTitle(), core::text(core::TextKey::SoftwareInfoSaved));
    return true;
}

} // namespace app
