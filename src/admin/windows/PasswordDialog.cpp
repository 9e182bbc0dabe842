#include "admin/windows/PasswordDialog.h"

#include "admin/AdminMessages.h"
#include "admin/PasswordChange.h"
#include "ui/Metrics.h"
#include "ui/TextButton.h"
#include "ui/WidgetHelpers.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace admin {

using namespace Qt::StringLiterals;

PasswordDialog::PasswordDialog(PasswordChange &change, QWidget *parent)
    : QDialog(parent)
    , m_change(change)
{
    setObjectName(u"PasswordDialog"_s);
    setWindowTitle(u"修改密码"_s);
    setFont(ui::songFont(10));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *frame = new QGroupBox(u"更改密码"_s, this);
    frame->setObjectName(u"Frame1"_s);
    auto *grid = new QGridLayout(frame);
    const QString captions[] = { u"旧密码"_s, u"新密码"_s, u"确  认"_s };
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(captions[i], frame);
        label->setObjectName(u"Label_%1"_s.arg(i + 1));
        auto *field = new QLineEdit(frame);
        field->setObjectName(u"txt_%1"_s.arg(i + 1));
        ui::makePasswordField(field);
        field->setMaxLength(PasswordChange::kMaxTyped);
        field->setMinimumWidth(ui::twips(2400, this));
        field->installEventFilter(this);
        label->setBuddy(field);
        grid->addWidget(label, i, 0);
        grid->addWidget(field, i, 1);
        m_fields[i] = field;
    }
    layout->addWidget(frame);

    auto *note = new QLabel(passwordRuleNote(), this);
    note->setObjectName(u"Label4"_s);
    note->setWordWrap(false); // one short line; the window is as wide as it needs
    layout->addWidget(note);

    auto *button = new ui::TextButton(u"更改(&M)"_s, this);
    button->setObjectName(u"cmdModifyPwd"_s);
    button->setDefault(true);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(button);
    row->addStretch(1);
    layout->addLayout(row);

    connect(button, &QPushButton::clicked, this, &PasswordDialog::modify);
}

QLineEdit *PasswordDialog::field(int index) const
{
    return (index >= 1 && index <= 3) ? m_fields[index - 1] : nullptr;
}

void PasswordDialog::modify()
{
    if (m_change.change(m_fields[0]->text(), m_fields[1]->text(), m_fields[2]->text())
        == PasswordChange::Outcome::Changed)
        accept();
}

bool PasswordDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Entering a box selects its whole content.
    if (event->type() == QEvent::FocusIn) {
        if (auto *field = qobject_cast<QLineEdit *>(watched))
            QTimer::singleShot(0, field, &QLineEdit::selectAll);
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace admin
