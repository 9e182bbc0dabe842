#pragma once

#include "app/windows/LoginWindow.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QLockFile;
class QWidget;

namespace core {
class Prompter;
class SettingsWorkbooks;
class Store;
} // namespace core

namespace ui {
class MessageBoxPrompter;
}

namespace app {

// Runs the sign-in window: its load and activate steps, the sign-in button,
// the back-office entry and the back-office hub, and its close handling.
class StartupController : public QObject
{
    Q_OBJECT

public:
    // `openMainWindow` shows the window a signed-in user works in and returns
    // it (the sign-in window then closes).
    using MainWindowFactory = std::function<QWidget *(core::Store &store)>;

    // `prompter` shows every message (message boxes when null).
    StartupController(core::Store &store, QString programFolder, MainWindowFactory openMainWindow,
        core::Prompter *prompter = nullptr, QObject *parent = nullptr);
    ~StartupController() override;

    // Load: refuses a second instance, reads the switch sheet and sets up a
    // new sign-in window. Returns false when the program must end.
    bool start();

    LoginWindow *window() const { return m_window; }

    // The folder of the second-instance lock (default: the runtime folder).
    void setInstanceLockFolder(const QString &folder) { m_lockFolder = folder; }

    // The lock that keeps a second instance out; `folder` holds it.
    static std::unique_ptr<QLockFile> acquireInstanceLock(const QString &folder);

private:
    void activate();
    void signIn();
    void openBackOffice();
    bool confirmClose();
    void clearSignInFields();

    core::Store &m_store;
    QString m_programFolder;
    MainWindowFactory m_openMainWindow;
    std::unique_ptr<QLockFile> m_lock;
    QPointer<LoginWindow> m_window;
    std::unique_ptr<ui::MessageBoxPrompter> m_ownPrompter;
    core::Prompter *m_prompter = nullptr;
    QString m_lockFolder;
    std::unique_ptr<core::SettingsWorkbooks> m_settings;
};

} // namespace app
