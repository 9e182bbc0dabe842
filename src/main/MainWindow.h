#pragma once

#include "data/QueryBar.h"
#include "main/PanelPlan.h"
#include "reports/QueryPanel.h"
#include "main/TreeBuilder.h"

#include <QHash>
#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace reports {
class QueryPanelWidget;
}

namespace core {
class Prompter;
class Store;
} // namespace core

namespace mainwindow {

class MainWindow;

// What the window hands to other parts of the program. A hook left empty
// makes its command say that the function is not available.
struct MainWindowHooks
{
    using Opener = std::function<void(MainWindow &owner)>;

    // Menu windows, each opened modally with the main window as owner once
    // the item's right is granted.
    Opener changePassword;      // password
    Opener userManagement;      // mnuUserMgmt
    Opener computerList;        // jiqimaguanli
    Opener softwareInfo;        // logininfo
    Opener backup;              // beifen (tests backupRange itself)
    Opener categoryDirectory;   // onemenu
    Opener reportDirectory;     // twomenu
    Opener dataTableDirectory;  // tablezidinyi
    Opener uploadDialog;        // updata

    // Reports: the query panel of a script report, and building the report
    // whose ReportContext the click filled.
    Opener buildReport;
    // 打开报表 of the query panel (the owner's queryPanel() holds its state).
    Opener generateScriptReport;

    // Panel buttons of the data actions of other parts: 上传, 数据整理 and
    // 下载excel (the owner's queryBarInput() is the query-bar selection).
    Opener upload;
    Opener cleanup;
    Opener download;

    // Relogin: shows a fresh sign-in window.
    std::function<void()> relogin;
    // Opens the help text (the desktop's handler by default).
    std::function<void(const QString &path)> openHelp;
};

// The window the signed-in user works in: toolbar TBar, navigation tree
// trvDept, panel Picture2 with the query bar, the grid DataGrid1 and the
// report query panel, status bar SBar, the three menus, the title timer, the
// re-check of the user when the window becomes active and the close
// handling. Its logic lives in TreeBuilder, NodeDispatcher, the data actions
// and SessionChecks; this class shows their results.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // `prompter` shows every message; it must outlive the window.
    MainWindow(core::Store &store, core::Prompter &prompter, QString programFolder,
               MainWindowHooks hooks = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    core::Store &store() { return m_store; }
    core::Prompter &prompter() { return m_prompter; }
    const QString &programFolder() const { return m_programFolder; }

    // The view-mode commands (menu 报表管理, toolbar buttons 2 to 4).
    void lookreport();
    void lookdata();
    void managedata();
    // Builds the report tree without changing viewMode.
    void buildReportTree();

    // A click on the node (as the tree's click does).
    void nodeClick(QTreeWidgetItem *item);
    // Sets exitWithoutAsking, shows a fresh sign-in window and closes this
    // window without asking.
    void relogin();

    // The query bar as typed.
    data::QueryBarInput queryBarInput() const;

    // A control of the panel by its name (Combo1, Text1, 上传, DataGrid1 …).
    QWidget *panelControl(const QString &name) const { return m_controls.value(name); }
    QComboBox *combo(const QString &name) const;
    QTreeWidget *tree() const { return m_tree; }
    QTableView *grid() const { return m_grid; }
    // The grid's rows (null while no table is shown).
    sql::RecordsetModel *gridModel() const { return m_model.get(); }
    QWidget *panel() const { return m_panel; }
    // The drop-downs of script reports; they keep their lists and texts for
    // the whole session.
    reports::QueryPanel &queryPanel() { return m_queryPanel; }
    reports::QueryPanelWidget *queryPanelWidget() const { return m_queryPanelWidget; }
    QToolBar *toolBar() const { return m_toolBar; }
    QAction *menuAction(const QString &name) const { return m_actions.value(name); }
    // Runs one tick of the title timer.
    void titleTimerTick();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createMenus();
    void createToolBar();
    void createPanel();
    QAction *addMenuAction(QMenu *menu, const QString &name, const QString &caption,
                           const QString &shortcut, std::function<void()> action);
    void openGated(const QString &right, const MainWindowHooks::Opener &opener);
    void runHook(const MainWindowHooks::Opener &hook);
    void openHelp();

    void buildTree(TreeKind kind);
    void hidePanel();
    void showQueryPanel(bool shown);
    void applyPlan(PanelPlan &plan);
    void layoutPanel();
    void place(const QString &name, double left, double top, double width = -1, double height = -1);
    void setGrid(std::unique_ptr<sql::RecordsetModel> model);
    bool loadGrid(const QString &statement);
    void lockAuditColumns(bool onlyInManageMode);

    void chooseTable();
    void runQuery();
    void audit(bool audited);
    void deleteRows();
    void setClosing(bool closed);
    void refreshGrid();

    void recheckUser();

    core::Store &m_store;
    core::Prompter &m_prompter;
    QString m_programFolder;
    MainWindowHooks m_hooks;

    QToolBar *m_toolBar = nullptr;
    QTreeWidget *m_tree = nullptr;
    QWidget *m_panel = nullptr;
    QTableView *m_grid = nullptr;
    QTimer *m_titleTimer = nullptr;
    std::unique_ptr<sql::RecordsetModel> m_model;
    QHash<QString, QWidget *> m_controls;
    reports::QueryPanel m_queryPanel;
    reports::QueryPanelWidget *m_queryPanelWidget = nullptr;
    QHash<QString, QAction *> m_actions;

    PanelPlan::Layout m_layout = PanelPlan::Layout::Unchanged;
    bool m_wideCommands = false; // "数据整理" and "下载excel" after a query
    int m_titleCounter = 120;    // far past any name: the first tick shows one character
    int m_treeGeneration = 0;
    bool m_shownOnce = false;
    bool m_skipNextRecheck = false;
};

} // namespace mainwindow
