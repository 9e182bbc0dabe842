#include "ui/ReconnectOnActivation.h"

#include "core/SharedConnection.h"

#include <QEvent>
#include <QWidget>

namespace ui {

ReconnectOnActivation::ReconnectOnActivation(
    core::Store &store, core::Prompter &prompter, QWidget *window)
    : QObject(window)
    , m_store(store)
    , m_prompter(prompter)
{
    window->installEventFilter(this);
}

bool ReconnectOnActivation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::WindowActivate) {
        if (m_skipNext)
            m_skipNext = false;
        else if (!core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter))
            m_skipNext = true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ui
