#include "app/windows/StartupController.h"

#include "admin/DatabaseSetup.h"
#include "admin/windows/DatabaseSettingsWindow.h"
#include "admin/windows/LoginLogWindow.h"
#include "app/BackOfficeEntry.h"
#include "app/LoginSettingsFlow.h"
#include "app/SignIn.h"
#include "app/windows/BackOfficeWindow.h"
#include "app/windows/HelpDialog.h"
#include "app/windows/LoginSettingsDialog.h"
#include "app/windows/LoginWindow.h"
#include "core/Flags.h"
#include "core/MachineCode.h"
#include "core/ProgramVersion.h"
#include "core/SettingsWorkbooks.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "core/WorkbookOverrideSheets.h"
#include "data/Backup.h"
#include "reports/DesktopPresenter.h"
#include "ui/MessageBoxPrompter.h"
#include "ui/WidgetHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QStandardPaths>

namespace app {

using namespace Qt::StringLiterals;

namespace {

// Asks before the sign-in window closes.
class CloseGuard : public QObject
{
public:
    CloseGuard(QObject *parent, std::function<bool()> mayClose)
        : QObject(parent)
        , m_mayClose(std::move(mayClose))
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && !m_mayClose()) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> m_mayClose;
};

} // namespace

StartupController::StartupController(core::Store &store, QString programFolder,
    MainWindowFactory openMainWindow, core::Prompter *prompter, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_programFolder(std::move(programFolder))
    , m_openMainWindow(std::move(openMainWindow))
    , m_prompter(prompter)
{ }

StartupController::~StartupController() = default;

std::unique_ptr<QLockFile> StartupController::acquireInstanceLock(const QString &folder)
{
    QDir().mkpath(folder);
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(u"tianbiao.lock"_s));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

bool StartupController::start()
{
    // One instance per user: the lock lives in the runtime folder. A second
    // copy says so before any window exists, so the box belongs to no window
    // that could go away under it.
    if (!m_lock) {
        QString runtime = m_lockFolder;
        if (runtime.isEmpty())
            runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (runtime.isEmpty())
            runtime = QDir::tempPath();
        m_lock = acquireInstanceLock(runtime);
        if (!m_lock) {
            m_store.startup.exitWithoutAsking = core::exitWithoutAsking;
            ui::MessageBoxPrompter own;
            core::Prompter &prompter = (m_prompter && !m_ownPrompter) ? *m_prompter : own;
            prompter.information(u"系统提示"_s, core::text(core::TextKey::AlreadyRunning));
            return false;
        }
    }

    m_window = new LoginWindow;
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    // Message boxes belong to the current sign-in window (a relogin makes a
    // new one); an injected prompter is kept.
    if (!m_prompter || m_ownPrompter) {
        m_ownPrompter = std::make_unique<ui::MessageBoxPrompter>(m_window);
        m_prompter = m_ownPrompter.get();
    }
    m_settings = std::make_unique<core::SettingsWorkbooks>(m_store, *m_prompter, m_programFolder);

    m_store.startup.programVersion = core::ProgramVersion::display();
    if (!m_settings->ReadSwitchSheet()) {
        m_window->close();
        return false;
    }
    const core::Settings &s = m_store.settings;
    m_window->setWindowTitle(s.loginTitle);
    // systemNames holds B5 first, then the non-empty cells of B6 to B14.
    m_window->showSystemChoice(s.systemNames.size() > 1);
    QComboBox *systems = m_window->systemList();
    systems->clear();
    for (const QString &name : s.systemNames) {
        if (!name.isEmpty())
            systems->addItem(name);
    }
    systems->setCurrentText(s.systemName);
    m_window->systemLabel()->setText(s.systemName);

    connect(m_window, &LoginWindow::systemChosen, this, [this](const QString &name) {
        if (!m_window->systemLabel()->text().isEmpty()) {
            m_window->systemLabel()->setText(name);
            m_store.settings.systemName = name;
        }
    });
    connect(m_window, &LoginWindow::signInRequested, this, &StartupController::signIn);
    connect(m_window, &LoginWindow::backOfficeRequested, this, &StartupController::openBackOffice);
    m_window->installEventFilter(new CloseGuard(m_window, [this] { return confirmClose(); }));
    ui::centreOnScreen(m_window);
    m_window->show();
    // The window's first activation; the back office's closing is the other
    // moment the fields are read again.
    activate();
    return true;
}

void StartupController::activate()
{
    core::SignInFields fields;
    m_settings->ReadSettings(fields, [] { QCoreApplication::processEvents(); });
    m_window->userNameField()->setText(fields.userName);
    m_window->passwordField()->setText(fields.password);
    QComboBox *servers = m_window->serverList();
    servers->clear();
    servers->addItems(fields.serverList);
    if (!fields.serverList.isEmpty())
        servers->setCurrentIndex(fields.currentServer < 0 ? 0 : fields.currentServer);
    m_store.startup.machineCode = core::machineCode();
}

void StartupController::signIn()
{
    SignIn sequence(m_store, *m_prompter, *m_settings);
    const SignIn::Result result = sequence.run(m_window->userNameField()->text(),
        m_window->passwordField()->text(), m_window->serverList()->currentText());
    if (result.focusUserName)
        m_window->userNameField()->setFocus();
    if (!result.signedIn)
        return;
    if (m_openMainWindow)
        m_openMainWindow(m_store);
    m_window->close();
}

bool StartupController::confirmClose()
{
    if (!m_store.startup.exitWithoutAsking.isEmpty())
        return true;
    const auto windows = QApplication::topLevelWidgets();
    const bool onlyWindow = std::none_of(windows.begin(), windows.end(),
        [this](QWidget *w) { return w != m_window && w->isVisible(); });
    if (!onlyWindow)
        return true;
    if (!m_prompter->askYesNo(core::standardTitle(), core::text(core::TextKey::ConfirmExit),
            core::Prompter::Icon::Information))
        return false;
    if (m_store.isConnected() && m_store.sharedConnection)
        m_store.sharedConnection->close();
    QCoreApplication::quit();
    return true;
}

void StartupController::clearSignInFields()
{
    m_window->userNameField()->clear();
    m_window->passwordField()->clear();
    m_window->serverList()->clear();
}

void StartupController::openBackOffice()
{
    if (!backOfficeEntryAllowed(m_store, *m_prompter, *m_settings,
            m_window->userNameField()->text(), m_window->passwordField()->text(),
            m_window->serverList()->currentText()))
        return;

    BackOfficeWindow hub(m_store.startup.programVersion, m_window);
    ui::MessageBoxPrompter hubBoxes(&hub);
    core::Prompter &hubPrompter
        = m_ownPrompter ? static_cast<core::Prompter &>(hubBoxes) : *m_prompter;
    connect(
        &hub, &BackOfficeWindow::clearSignInFields, this, &StartupController::clearSignInFields);
    connect(&hub, &BackOfficeWindow::helpRequested, &hub, [&hub] {
        HelpDialog help(&hub);
        help.exec();
    });
    connect(&hub, &BackOfficeWindow::databaseSettingsRequested, &hub, [this, &hub, &hubPrompter] {
        admin::DatabaseSetup setup(m_store, hubPrompter, *m_settings);
        admin::DatabaseSettingsWindow window(
            setup,
            [this] { return std::make_unique<core::LazyWorkbookOverrideSheets>(m_programFolder); },
            &hub);
        window.exec();
    });
    connect(&hub, &BackOfficeWindow::loginSettingsRequested, &hub, [this, &hub, &hubPrompter] {
        LoginSettingsDialog dialog(&hub);
        LoginSettingsFlow flow(m_store, hubPrompter, *m_settings);
        dialog.setFields(flow.load());
        connect(&dialog, &LoginSettingsDialog::saveRequested, &dialog, [&] {
            if (!flow.save(dialog.fields()))
                return;
            m_window->systemLabel()->setText(m_store.settings.systemName);
            m_window->setWindowTitle(m_store.settings.loginTitle);
            dialog.accept();
        });
        dialog.exec();
    });
    connect(&hub, &BackOfficeWindow::loginLogRequested, &hub, [this, &hub, &hubPrompter] {
        admin::LoginLogWindow window(m_store, hubPrompter, &hub);
        if (window.openLog())
            window.exec();
    });
    connect(&hub, &BackOfficeWindow::backupRequested, &hub, [this, &hubPrompter] {
        // Every table of the directory, whoever asks: the back office has no user.
        reports::DesktopPresenter presenter({ m_programFolder, {}, true });
        data::Backup(m_store, hubPrompter, presenter, m_programFolder)
            .run(data::Backup::Scope::Everything);
    });

    hub.exec();
    activate();
}

} // namespace app
