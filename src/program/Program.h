#pragma once

#include "core/Store.h"
#include "main/MainWindow.h"
#include "ui/CommandRegistry.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace app {
class StartupController;
}

namespace core {
class Prompter;
}

namespace program {

// Adds every feature's commands to `registry` (one line per feature library).
void registerCommands(ui::CommandRegistry &registry);

// The program as a user meets it: the sign-in window, the main window a
// signed-in user reaches with every feature's commands, and 重新登录, which
// closes the main window and shows a fresh sign-in window.
//
//     program::Program program(home);
//     if (!program.start())
//         return 0;
//     return app.exec();
class Program : public QObject
{
    Q_OBJECT

public:
    // `programFolder` must be prepared (core::ProgramFolder::prepare).
    // `prompter` shows every message when given (tests); otherwise message
    // boxes belong to the sign-in window or to the active window.
    explicit Program(
        QString programFolder, core::Prompter *prompter = nullptr, QObject *parent = nullptr);
    ~Program() override;

    core::Store &store() { return m_store; }
    const QString &programFolder() const { return m_programFolder; }
    // The commands the main window runs; tests may replace one before a
    // main window opens.
    ui::CommandRegistry &commands() { return m_commands; }
    app::StartupController &startup() { return *m_startup; }
    // The open main window, or null.
    mainwindow::MainWindow *mainWindow() const { return m_mainWindow; }

    // The folder of the second-instance lock (default: the runtime folder).
    void setInstanceLockFolder(const QString &folder);

    // Shows the sign-in window. Returns false when the program must end
    // (another instance runs, the switch sheet cannot be read).
    bool start();

private:
    QWidget *openMainWindow(core::Store &signedIn);

    QString m_programFolder;
    core::Store m_store;
    ui::CommandRegistry m_commands;
    std::unique_ptr<core::Prompter> m_ownPrompter;
    core::Prompter *m_mainPrompter = nullptr;
    std::unique_ptr<app::StartupController> m_startup;
    QPointer<mainwindow::MainWindow> m_mainWindow;
};

} // namespace program
