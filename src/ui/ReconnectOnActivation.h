#pragma once

#include <QObject>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace ui {

// Runs ReconnectIfNeeded each time `window` becomes active, for windows
// without a grid (the code editors; GridEditor does this itself). A failure
// shows the connection-failure text once: the activation that follows the
// message box closing does not ask again at once. Owned by `window`.
class ReconnectOnActivation : public QObject
{
    Q_OBJECT

public:
    ReconnectOnActivation(core::Store &store, core::Prompter &prompter, QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    core::Store &m_store;
    core::Prompter &m_prompter;
    bool m_skipNext = false;
};

} // namespace ui
