#include "ui/ActiveWindowPrompter.h"

#include "ui/MessageBoxPrompter.h"

#include <QApplication>

namespace ui {

void ActiveWindowPrompter::information(const QString &title, const QString &text)
{
    MessageBoxPrompter(QApplication::activeWindow()).information(title, text);
}

void ActiveWindowPrompter::error(const QString &title, const QString &text)
{
    MessageBoxPrompter(QApplication::activeWindow()).error(title, text);
}

void ActiveWindowPrompter::plain(const QString &text)
{
    MessageBoxPrompter(QApplication::activeWindow()).plain(text);
}

bool ActiveWindowPrompter::askYesNo(const QString &title, const QString &text, Icon icon)
{
    return MessageBoxPrompter(QApplication::activeWindow()).askYesNo(title, text, icon);
}

} // namespace ui
