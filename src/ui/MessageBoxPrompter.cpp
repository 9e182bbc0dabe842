#include "ui/MessageBoxPrompter.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace ui {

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

} // namespace

void MessageBoxPrompter::information(const QString &title, const QString &text)
{
    QMessageBox::information(m_parent, title, text);
}

void MessageBoxPrompter::error(const QString &title, const QString &text)
{
    QMessageBox::critical(m_parent, title, text);
}

void MessageBoxPrompter::plain(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, m_parent);
    box.exec();
}

bool MessageBoxPrompter::askYesNo(const QString &title, const QString &text, Icon icon)
{
    QMessageBox box(toIcon(icon), title, text, QMessageBox::Yes | QMessageBox::No, m_parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    return box.exec() == QMessageBox::Yes;
}

} // namespace ui
