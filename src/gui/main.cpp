#include "app/SoftwareInfoDialog.h"
#include "app/StartupController.h"
#include "core/ProgramFolder.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "data/DataBrowser.h"
#include "main/MainWindow.h"
#include "reports/DesktopPresenter.h"
#include "reports/ReportCode.h"
#include "reports/RowDownload.h"
#include "reports/ScriptReport.h"
#include "reports/TemplateReport.h"
#include "ui/MessageBoxPrompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Message boxes owned by the window that is active when they appear.
class ActiveWindowPrompter : public core::Prompter
{
public:
    void information(const QString &title, const QString &text) override
    {
        ui::MessageBoxPrompter(QApplication::activeWindow()).information(title, text);
    }
    void error(const QString &title, const QString &text) override
    {
        ui::MessageBoxPrompter(QApplication::activeWindow()).error(title, text);
    }
    void plain(const QString &text) override
    {
        ui::MessageBoxPrompter(QApplication::activeWindow()).plain(text);
    }
    bool askYesNo(const QString &title, const QString &text, Icon icon) override
    {
        return ui::MessageBoxPrompter(QApplication::activeWindow()).askYesNo(title, text, icon);
    }
};

// The presenter's progress texts go to the panel's status label Label4.
void showStatusIn(reports::DesktopPresenter &presenter, mainwindow::MainWindow &window)
{
    auto *status = qobject_cast<QLabel *>(window.panelControl(u"Label4"_s));
    presenter.setStatusHandler([status](const QString &text) {
        status->setText(text);
        status->setVisible(!text.isEmpty());
    });
}

// Builds the report the tree click prepared (its ReportContext is filled).
void buildReport(mainwindow::MainWindow &window)
{
    core::Store &store = window.store();
    const QString name = store.report.templateName.trimmed();
    if (name.endsWith(u"doc"_s) || name.endsWith(u"docx"_s)) {
        window.prompter().information(core::standardTitle(),
                                      u"Word 报表在当前版本中还不能生成。"_s);
        return;
    }
    reports::DesktopPresenter presenter({window.programFolder(), {}, true});
    showStatusIn(presenter, window);
    reports::TemplateReport report(store, window.prompter(), presenter);
    // The report's own code runs inside the build, with the drop-downs of
    // the query panel as Combo1 to Combo5.
    reports::ReportCode code(store, window.prompter(), presenter, window.queryPanel());
    report.setReportCodeRunner(&code);
    report.setDropDownTexts(window.queryPanel().texts());
    report.build();
}

// 打开报表 of a script report's query panel.
void generateScriptReport(mainwindow::MainWindow &window)
{
    reports::DesktopPresenter presenter({window.programFolder(), {}, true});
    showStatusIn(presenter, window);
    reports::ScriptReport(window.store(), window.prompter(), presenter, window.queryPanel()).generate();
}

// "下载excel": every row the query bar selects into a new workbook.
void download(mainwindow::MainWindow &window)
{
    core::Store &store = window.store();
    sql::Result<QString> statement = data::DataBrowser::downloadStatement(store, window.queryBarInput());
    if (!statement) {
        window.prompter().error(core::standardTitle(), core::text(core::TextKey::QueryFailed)
                                                           + u"\n\n"_s + statement.error().message);
        return;
    }
    if (statement->isEmpty())
        return;
    QTreeWidgetItem *node = window.tree()->currentItem();
    reports::DesktopPresenter presenter({window.programFolder(), {}, true});
    reports::RowDownload rows(store, window.prompter(), presenter);
    rows.run({statement.value(), {}, store.current.currentFieldList, node ? node->text(0) : QString()});
}

// For documentation and visual checks: saves the visible main window (or
// else the active window) to `path` after `delay` ms and ends the program.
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
        store.startup.exitWithoutAsking = u"直接退出"_s;
        QCoreApplication::exit(0);
    });
}

// Developer aid for screenshots: TIANBIAO_SCREENSHOT_MODE=lookreport2,
// lookdata2 or managedata signs in with the pre-filled demo account, switches
// to that view mode and opens the first report or data table of the tree;
// with TIANBIAO_SCREENSHOT set, the main window is saved a second later.
void enterScreenshotMode(app::StartupController &startup, core::Store &store, const QString &mode,
                         const QString &screenshot)
{
    QTimer::singleShot(300, qApp, [&startup, &store, mode, screenshot] {
        if (!startup.window())
            return;
        // Signing in runs to its end here (the demo database is created on
        // first use).
        if (auto *signIn = startup.window()->findChild<QAbstractButton *>(u"denru67"_s))
            signIn->click();
        QTimer::singleShot(300, qApp, [&store, mode, screenshot] {
            mainwindow::MainWindow *window = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *candidate = qobject_cast<mainwindow::MainWindow *>(w))
                    window = candidate;
            }
            if (window) {
                window->activateWindow();
                if (mode == u"lookdata2")
                    window->lookdata();
                else if (mode == u"managedata")
                    window->managedata();
                else
                    window->lookreport();
                // The first item below the first category.
                QTreeWidgetItem *root = window->tree()->topLevelItem(0);
                QTreeWidgetItem *category = root && root->childCount() ? root->child(0) : nullptr;
                QTreeWidgetItem *item = category && category->childCount() ? category->child(0) : nullptr;
                if (item && mode != u"lookreport2") {
                    window->tree()->setCurrentItem(item);
                    window->nodeClick(item);
                }
            }
            if (!screenshot.isEmpty())
                saveScreenshotLater(screenshot, 1000, store);
        });
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"tianbiao"_s);
    QApplication::setApplicationDisplayName(u"填表"_s);

    const QString home = core::ProgramFolder::choose(QApplication::arguments());
    const QString problem = core::ProgramFolder::prepare(home);
    if (!problem.isEmpty()) {
        ui::MessageBoxPrompter prompter;
        prompter.error(u"填表"_s, problem);
        return 1;
    }

    core::Store store;
    ActiveWindowPrompter prompter;
    app::StartupController *startupController = nullptr;

    // The window a signed-in user reaches.
    auto openMainWindow = [&](core::Store &signedIn) -> QWidget * {
        mainwindow::MainWindowHooks hooks;
        hooks.buildReport = buildReport;
        hooks.generateScriptReport = generateScriptReport;
        hooks.download = download;
        hooks.softwareInfo = [](mainwindow::MainWindow &owner) {
            app::SoftwareInfoDialog dialog(owner.store(), owner.prompter(), &owner);
            if (dialog.load())
                dialog.exec();
        };
        hooks.relogin = [&startupController] {
            if (startupController)
                startupController->start();
        };
        auto *window = new mainwindow::MainWindow(signedIn, prompter, home, std::move(hooks));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        return window;
    };

    app::StartupController startup(store, home, openMainWindow);
    startupController = &startup;
    if (!startup.start())
        return 0;

    // TIANBIAO_SCREENSHOT=file.png saves the start-up window 1.5 s after start
    // and ends the program; with TIANBIAO_SCREENSHOT_MODE the main window in
    // that view mode (see enterScreenshotMode).
    const QString screenshot = qEnvironmentVariable("TIANBIAO_SCREENSHOT");
    const QString mode = qEnvironmentVariable("TIANBIAO_SCREENSHOT_MODE");
    if (!mode.isEmpty())
        enterScreenshotMode(startup, store, mode, screenshot);
    else if (!screenshot.isEmpty())
        saveScreenshotLater(screenshot, 1500, store);
    return app.exec();
}
