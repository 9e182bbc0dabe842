#include "ui/MessageBoxPrompter.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace ui {

using namespace Qt::StringLiterals;

namespace {

QMessageBox::Icon toIcon(core::Prompter::Icon icon)
{
    switch (icon) {
    case core::Prompter::Icon::Information:
        return QMessageBox::Information;
    case core::Prompter::Icon::Error:
        return QMessageBox::Critical;
    case core::Prompter::Icon::Question:
        return QMessageBox::Question;
    case core::Prompter::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Shows a box owned by the window of `parent`; QDialog centres a box over its
// owner window when it shows.
QMessageBox::StandardButton exec(
    QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text, bool yesNo)
{
    QMessageBox box(icon, title, text, yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
        parent ? parent->window() : nullptr);
    box.setObjectName(u"MessageBox"_s);
    if (yesNo) {
        box.button(QMessageBox::Yes)->setText(u"是(&Y)"_s);
        box.button(QMessageBox::No)->setText(u"否(&N)"_s);
    }
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

void MessageBoxPrompter::information(const QString &title, const QString &text)
{
    exec(m_parent, QMessageBox::Information, title, text, false);
}

void MessageBoxPrompter::error(const QString &title, const QString &text)
{
    exec(m_parent, QMessageBox::Critical, title, text, false);
}

void MessageBoxPrompter::plain(const QString &text)
{
    exec(m_parent, QMessageBox::NoIcon, QString(), text, false);
}

bool MessageBoxPrompter::askYesNo(const QString &title, const QString &text, Icon icon)
{
    return exec(m_parent, toIcon(icon), title, text, true) == QMessageBox::Yes;
}

} // namespace ui
