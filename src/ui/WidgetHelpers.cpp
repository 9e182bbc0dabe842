#include "ui/WidgetHelpers.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QWidget>

namespace ui {

using namespace Qt::StringLiterals;

void makePasswordField(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(u"lineedit-password-character: 42;"_s); // "*"
}

void centreOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    frame.moveCenter(available.center());
    window->move(frame.topLeft());
}

void fitColumnsToContents(QTableView *view, int maximum)
{
    QHeaderView *header = view->horizontalHeader();
    header->setResizeContentsPrecision(500);
    view->resizeColumnsToContents();
    for (int column = 0; column < header->count(); ++column) {
        if (header->sectionSize(column) > maximum)
            header->resizeSection(column, maximum);
    }
}

} // namespace ui
