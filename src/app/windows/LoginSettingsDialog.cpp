#include "app/windows/LoginSettingsDialog.h"

#include "ui/Metrics.h"
#include "ui/WidgetHelpers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

using namespace Qt::StringLiterals;

namespace {

QLineEdit *field(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

QLabel *hint(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    label->setPalette(p);
    label->setWordWrap(true);
    return label;
}

} // namespace

LoginSettingsDialog::LoginSettingsDialog(QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(u"LoginSettingsDialog"_s);
    setWindowTitle(u"登录窗口和其它设置"_s);
    setFont(ui::songFont(10));

    auto *outer = new QVBoxLayout(this);
    auto *header = new QLabel(u"登录窗口和其它设置"_s, this);
    header->setObjectName(u"Label1_0"_s);
    header->setFont(ui::boldSongFont(13));
    header->setAlignment(Qt::AlignCenter);
    outer->addWidget(header);

    auto *grid = new QGridLayout;
    outer->addLayout(grid);
    m_text5 = field(u"Text5"_s, this);
    m_text6 = field(u"Text6"_s, this);
    m_check2 = new QCheckBox(u"试用时在登录页填写用户名："_s, this);
    m_check2->setObjectName(u"Check2"_s);
    m_text1 = field(u"Text1"_s, this);
    m_text2 = field(u"Text2"_s, this);
    m_text3 = field(u"Text3"_s, this);
    m_text4 = field(u"Text4"_s, this);
    m_text7 = field(u"Text7"_s, this);
    m_check3 = new QCheckBox(u"主界面标题动态显示"_s, this);
    m_check3->setObjectName(u"Check3"_s);

    // Labels in the first column, fields across the other two; each hint on
    // a line of its own under its field, so neither is squeezed.
    grid->setColumnStretch(1, 1);
    int row = 0;
    auto labelled = [&](const QString &caption, QLineEdit *edit) {
        grid->addWidget(new QLabel(caption, this), row, 0, Qt::AlignRight);
        grid->addWidget(edit, row++, 1, 1, 2);
    };
    auto hintRow = [&](const QString &text, int column) {
        grid->addWidget(hint(text, this), row++, column, 1, 3 - column);
    };
    labelled(u"后台管理账号："_s, m_text5);
    hintRow(u"（6-16位非汉字字符）"_s, 1);
    labelled(u"后台管理密码："_s, m_text6);
    hintRow(u"（字长同上含大小写字母和数字）"_s, 1);
    grid->addWidget(m_check2, row, 0);
    grid->addWidget(m_text1, row++, 1, 1, 2);
    labelled(u"密码："_s, m_text2);
    hintRow(u"（test是体验账号，正式使用时要修改账号以防止他人非法登录）"_s, 0);
    labelled(u"软件名称："_s, m_text3);
    labelled(u"登录窗口标题："_s, m_text4);
    labelled(u"无权限提示语："_s, m_text7);
    grid->addWidget(m_check3, row++, 0, 1, 3);
    for (QLineEdit *edit : { m_text5, m_text6, m_text1, m_text2 })
        edit->setMinimumWidth(ui::twips(1800, this));
    // The two passwords are secrets: masked like every password box.
    ui::makePasswordField(m_text6);
    ui::makePasswordField(m_text2);

    auto *save = new QPushButton(u"修改"_s, this);
    save->setObjectName(u"Command1"_s);
    outer->addWidget(save, 0, Qt::AlignHCenter);
    connect(save, &QPushButton::clicked, this, &LoginSettingsDialog::saveRequested);

    // The designed size, or more where the system's font needs it.
    setFixedSize(
        QSize(ui::twips(5610, this), ui::twips(4995, this)).expandedTo(outer->totalSizeHint()));
}

LoginSettingsFields LoginSettingsDialog::fields() const
{
    LoginSettingsFields f;
    f.backOfficeAccount = m_text5->text();
    f.backOfficePassword = m_text6->text();
    f.prefill = m_check2->isChecked();
    f.presetUserName = m_text1->text();
    f.presetPassword = m_text2->text();
    f.systemName = m_text3->text();
    f.loginTitle = m_text4->text();
    f.noPermissionText = m_text7->text();
    f.dynamicTitle = m_check3->isChecked();
    return f;
}

void LoginSettingsDialog::setFields(const LoginSettingsFields &f)
{
    m_text5->setText(f.backOfficeAccount);
    m_text6->setText(f.backOfficePassword);
    m_check2->setChecked(f.prefill);
    m_text1->setText(f.presetUserName);
    m_text2->setText(f.presetPassword);
    m_text3->setText(f.systemName);
    m_text4->setText(f.loginTitle);
    m_text7->setText(f.noPermissionText);
    m_check3->setChecked(f.dynamicTitle);
}

} // namespace app
