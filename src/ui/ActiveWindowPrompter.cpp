#include "ui/ActiveWindowPrompter.h"

#include "ui/MessageBoxPrompter.h"

#include <QApplication>
#include <QWidget>

namespace ui {

QWidget *ActiveWindowPrompter::ownerWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    // Without a focused window (the window manager gave focus elsewhere, or
    // none runs): the last visible ordinary window.
    QWidget *owner = nullptr;
    for (QWidget *candidate : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = candidate->windowType();
        if (candidate->isVisible() && (type == Qt::Window || type == Qt::Dialog))
            owner = candidate;
    }
    return owner;
}

void ActiveWindowPrompter::information(const QString &title, const QString &text)
{
    MessageBoxPrompter(ownerWindow()).information(title, text);
}

void ActiveWindowPrompter::error(const QString &title, const QString &text)
{
    MessageBoxPrompter(ownerWindow()).error(title, text);
}

void ActiveWindowPrompter::plain(const QString &text)
{
    MessageBoxPrompter(ownerWindow()).plain(text);
}

bool ActiveWindowPrompter::askYesNo(const QString &title, const QString &text, Icon icon)
{
    return MessageBoxPrompter(ownerWindow()).askYesNo(title, text, icon);
}

} // namespace ui
