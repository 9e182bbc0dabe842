#include "program/ScreenshotAid.h"

#include "admin/windows/LoginLogWindow.h"
#include "app/windows/HelpDialog.h"
#include "app/windows/LoginWindow.h"
#include "app/windows/StartupController.h"
#include "core/Flags.h"
#include "main/MainWindow.h"
#include "program/Program.h"
#include "reports/windows/QueryPanelWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

namespace program {

using namespace Qt::StringLiterals;

namespace {

// Saves the visible main window (or else the active window) to `path` after
// `delay` ms and ends the program.
void saveScreenshotLater(const QString &path, int delay, core::Store &store)
{
    QTimer::singleShot(delay, qApp, [path, &store] {
        QWidget *window = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<mainwindow::MainWindow *>(w) && w->isVisible())
                window = w;
        }
        if (!window)
            window = QApplication::activeWindow();
        if (!window && !QApplication::topLevelWidgets().isEmpty())
            window = QApplication::topLevelWidgets().first();
        if (window)
            window->grab().save(path);
        store.startup.exitWithoutAsking = core::exitWithoutAsking;
        QCoreApplication::exit(0);
    });
}

void openFirstItem(mainwindow::MainWindow &window, const QString &mode)
{
    window.activateWindow();
    if (mode == core::viewmode::lookData)
        window.lookdata();
    else if (mode == core::viewmode::manageData)
        window.managedata();
    else
        window.lookreport();
    // The first item below the first category.
    QTreeWidgetItem *root = window.tree()->topLevelItem(0);
    QTreeWidgetItem *category = root && root->childCount() ? root->child(0) : nullptr;
    QTreeWidgetItem *item = category && category->childCount() ? category->child(0) : nullptr;
    if (item && mode != core::viewmode::lookReport) {
        window.tree()->setCurrentItem(item);
        window.nodeClick(item);
    }
}

// Saves every window of the program into one folder, one after the other.
class WindowTour
{
public:
    WindowTour(Program &program, const QString &folder)
        : m_program(program)
        , m_folder(folder)
        , m_tag(qEnvironmentVariable("TIANBIAO_SCREENSHOT_TAG", u"96"_s))
    {
        QDir().mkpath(folder);
    }

    void run()
    {
        if (app::LoginWindow *login = m_program.startup().window()) {
            save(login, u"signin"_s);
            backOffice(login);
            if (auto *signIn = login->findChild<QAbstractButton *>(u"denru67"_s))
                signIn->click();
        }
        settle();
        if (mainwindow::MainWindow *window = m_program.mainWindow())
            mainWindow(*window);
        m_program.store().startup.exitWithoutAsking = core::exitWithoutAsking;
        QCoreApplication::exit(0);
    }

private:
    static void settle(int ms = 250)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    void save(QWidget *window, const QString &name)
    {
        settle();
        const QString path = QDir(m_folder).filePath(name + u'-' + m_tag + u".png"_s);
        window->grab().save(path);
        std::fprintf(stdout, "%s\n", qPrintable(path));
        std::fflush(stdout);
    }

    // Runs `open`, which shows a modal window (and returns when it closes):
    // saves that window as `name`, runs `inside` on it and closes it.
    // With `messagesOnly`, other modal windows (a progress window) are left
    // alone and only a message box counts.
    void modal(const QString &name, const std::function<void()> &open,
        const std::function<void(QWidget *)> &inside = {}, bool messagesOnly = false)
    {
        QWidget *before = QApplication::activeModalWidget();
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, &poll, [&, before] {
            QWidget *shown = QApplication::activeModalWidget();
            if (!shown || shown == before || (messagesOnly && !qobject_cast<QMessageBox *>(shown)))
                return;
            poll.stop();
            save(shown, name);
            if (inside)
                inside(shown);
            if (auto *dialog = qobject_cast<QDialog *>(shown))
                dialog->reject();
            else
                shown->close();
        });
        poll.start();
        open();
        if (poll.isActive())
            std::fprintf(stderr, "没有打开窗口：%s\n", qPrintable(name));
    }

    static void click(QWidget *window, const QString &name)
    {
        if (auto *button = window->findChild<QAbstractButton *>(name))
            button->click();
    }

    void backOffice(app::LoginWindow *login)
    {
        modal(
            u"backoffice"_s, [login] { Q_EMIT login->backOfficeRequested(); },
            [this](QWidget *hub) {
                modal(u"backoffice-database"_s, [hub] { click(hub, u"Command5"_s); });
                modal(
                    u"backoffice-help"_s, [hub] { click(hub, u"Command6"_s); },
                    [this](QWidget *help) {
                        // The back-office topic: the longest texts.
                        if (auto *dialog = qobject_cast<app::HelpDialog *>(help)) {
                            dialog->showTopic(2);
                            save(help, u"backoffice-help-topic3"_s);
                        }
                    });
                modal(u"backoffice-loginsettings"_s, [hub] { click(hub, u"Command2"_s); });
                modal(u"backoffice-loginlog"_s, [hub] { click(hub, u"Command9"_s); });
                modal(u"backoffice-backup"_s, [hub] { click(hub, u"Command8"_s); });
            });
    }

    // Chooses the last entry of each drop-down of the query panel (the newest
    // year) and builds the report; the workbook goes to the viewer
    // (TIANBIAO_VIEWER) and a message it leads to is saved as well.
    void generateScriptReport(mainwindow::MainWindow &window)
    {
        QWidget *panel = window.queryPanelWidget();
        for (QComboBox *box : panel->findChildren<QComboBox *>()) {
            if (box->isVisible() && box->count() > 0)
                box->setCurrentIndex(box->count() - 1);
        }
        modal(
            u"main-querypanel-result"_s, [panel] { click(panel, u"打开报表"_s); }, {}, true);
    }

    void mainWindow(mainwindow::MainWindow &window)
    {
        window.activateWindow();
        window.lookreport();
        save(&window, u"main-lookreport"_s);
        const auto scripted = window.tree()->findItems(
            u"部门人数查询统计"_s, Qt::MatchExactly | Qt::MatchRecursive);
        if (!scripted.isEmpty()) {
            window.tree()->setCurrentItem(scripted.first());
            window.nodeClick(scripted.first());
            save(&window, u"main-querypanel"_s);
            generateScriptReport(window);
        }
        for (const QString &mode : { core::viewmode::lookData, core::viewmode::manageData }) {
            openFirstItem(window, mode);
            save(&window, u"main-"_s + mode);
        }
        const struct
        {
            const char16_t *command;
            const char16_t *file;
            const char16_t *inner; // a button of the window that opens another
            const char16_t *innerFile;
        } commands[] = {
            { u"mnuUserMgmt", u"users", nullptr, nullptr },
            { u"password", u"password", nullptr, nullptr },
            { u"jiqimaguanli", u"computers", nullptr, nullptr },
            { u"logininfo", u"softwareinfo", nullptr, nullptr },
            { u"onemenu", u"directory-categories", nullptr, nullptr },
            { u"twomenu", u"directory-reports", u"Command2", u"code-report" },
            { u"tablezidinyi", u"directory-datatables", u"Command2", u"code-cleanup" },
            { u"updata", u"upload", nullptr, nullptr },
            { u"beifen", u"backup", nullptr, nullptr },
            { u"mnuHelpCHM", u"help", nullptr, nullptr },
        };
        // The login log again, now that the sign-in wrote a row into it.
        modal(u"loginlog-signedin"_s, [&window] {
            admin::LoginLogWindow log(window.store(), window.prompter(), &window);
            if (log.openLog())
                log.exec();
        });
        for (const auto &c : commands) {
            const QString command = QString::fromUtf16(c.command);
            std::function<void(QWidget *)> inside;
            if (c.inner) {
                const QString button = QString::fromUtf16(c.inner);
                const QString file = QString::fromUtf16(c.innerFile);
                inside = [this, button, file](QWidget *shown) {
                    modal(file, [shown, button] { click(shown, button); });
                };
            }
            modal(
                QString::fromUtf16(c.file), [&window, command] { window.runCommand(command); },
                inside);
        }
    }

    Program &m_program;
    QString m_folder;
    QString m_tag;
};

} // namespace

void startScreenshotAid(Program &program)
{
    const QString screenshot = qEnvironmentVariable("TIANBIAO_SCREENSHOT");
    const QString mode = qEnvironmentVariable("TIANBIAO_SCREENSHOT_MODE");
    core::Store &store = program.store();
    if (mode == u"all") {
        QTimer::singleShot(
            500, qApp, [&program, screenshot] { WindowTour(program, screenshot).run(); });
        return;
    }
    if (mode.isEmpty()) {
        if (!screenshot.isEmpty())
            saveScreenshotLater(screenshot, 1500, store);
        return;
    }
    QTimer::singleShot(300, qApp, [&program, &store, mode, screenshot] {
        if (!program.startup().window())
            return;
        // Signing in runs to its end here (the demo database is created on
        // first use).
        if (auto *signIn = program.startup().window()->findChild<QAbstractButton *>(u"denru67"_s))
            signIn->click();
        QTimer::singleShot(300, qApp, [&program, &store, mode, screenshot] {
            if (mainwindow::MainWindow *window = program.mainWindow())
                openFirstItem(*window, mode);
            if (!screenshot.isEmpty())
                saveScreenshotLater(screenshot, 1000, store);
        });
    });
}

} // namespace program
