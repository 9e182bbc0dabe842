#include "program/Program.h"

#include "admin/windows/AdminCommands.h"
#include "app/windows/AppCommands.h"
#include "app/windows/StartupController.h"
#include "data/windows/DataCommands.h"
#include "main/MainCommands.h"
#include "main/MainWindow.h"
#include "reports/windows/ReportCommands.h"
#include "ui/ActiveWindowPrompter.h"

namespace program {

void registerCommands(ui::CommandRegistry &registry)
{
    mainwindow::registerCommands(registry);
    app::registerCommands(registry);
    reports::registerCommands(registry);
    data::registerCommands(registry);
    admin::registerCommands(registry);
}

Program::Program(QString programFolder, core::Prompter *prompter, QObject *parent)
    : QObject(parent)
    , m_programFolder(std::move(programFolder))
{
    registerCommands(m_commands);
    if (!prompter) {
        m_ownPrompter = std::make_unique<ui::ActiveWindowPrompter>();
        m_mainPrompter = m_ownPrompter.get();
    } else {
        m_mainPrompter = prompter;
    }
    m_startup = std::make_unique<app::StartupController>(
        m_store, m_programFolder,
        [this](core::Store &signedIn) { return openMainWindow(signedIn); }, prompter);
}

Program::~Program()
{
    delete m_mainWindow;
}

void Program::setInstanceLockFolder(const QString &folder)
{
    m_startup->setInstanceLockFolder(folder);
}

bool Program::start()
{
    return m_startup->start();
}

QWidget *Program::openMainWindow(core::Store &signedIn)
{
    auto *window
        = new mainwindow::MainWindow(signedIn, *m_mainPrompter, m_programFolder, m_commands);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The sign-in window shows before the main window closes, so the program
    // never runs without a window in between.
    window->setReloginHandler([this] { m_startup->start(); });
    // Maximised, with its title bar on the screen.
    window->showMaximized();
    m_mainWindow = window;
    return window;
}

} // namespace program
