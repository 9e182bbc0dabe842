#pragma once

#include "data/QueryBar.h"
#include "main/PanelPlan.h"
#include "main/TreeBuilder.h"
#include "reports/QueryPanel.h"
#include "ui/CommandContext.h"

#include <QHash>
#include <QList>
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

namespace ui {
class CommandRegistry;
}

namespace reports {
class QueryPanelWidget;
}

namespace core {
class Prompter;
class Store;
} // namespace core

namespace mainwindow {

// The window the signed-in user works in: toolbar TBar, navigation tree
// trvDept, panel Picture2 with the query bar, the grid DataGrid1 and the
// report query panel, status bar SBar, the three menus, the title timer, the
// re-check of the user when the window becomes active and the close
// handling. Its logic lives in TreeBuilder, NodeDispatcher, the data actions
// and SessionChecks; this class shows their results.
//
// Menu items and panel buttons that open other parts of the program run the
// command of their object name from the registry (the report building after
// a tree click and 打开报表 of the query panel too, by the names of
// ui/CommandNames.h). The window checks the command's right; a name nothing
// registered says that the function is not available.
class MainWindow : public QMainWindow, public ui::CommandContext
{
    Q_OBJECT

public:
    // `prompter` shows every message and `commands` holds the commands; both
    // must outlive the window.
    MainWindow(core::Store &store, core::Prompter &prompter, QString programFolder,
        const ui::CommandRegistry &commands, QWidget *parent = nullptr);
    ~MainWindow() override;

    // ui::CommandContext
    core::Store &store() override { return m_store; }
    core::Prompter &prompter() override { return m_prompter; }
    QString programFolder() const override { return m_programFolder; }
    QWidget *ownerWidget() override { return this; }
    void setStatusText(const QString &text) override;
    data::QueryBarInput queryBarInput() const override;
    reports::QueryPanel &queryPanel() override { return m_queryPanel; }
    QString currentNodeCaption() const override;
    void refreshGrid() override;
    QString uploadMode() const override;
    void showAuditControls(bool auditButtons) override;

    // Runs the command `name` as its menu item or button does.
    void runCommand(const QString &name);
    // Shows a fresh sign-in window when 重新登录 closes this window.
    void setReloginHandler(std::function<void()> handler) { m_reloginHandler = std::move(handler); }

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

    // A control of the panel by its name (Combo1, Text1, 上传, DataGrid1 …).
    QWidget *panelControl(const QString &name) const { return m_controls.value(name); }
    QComboBox *combo(const QString &name) const;
    QTreeWidget *tree() const { return m_tree; }
    QTableView *grid() const { return m_grid; }
    // The grid's rows (null while no table is shown).
    sql::RecordsetModel *gridModel() const { return m_model.get(); }
    QWidget *panel() const { return m_panel; }
    // The drop-downs of script reports keep their lists and texts for the
    // whole session (queryPanel()).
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
    void applyFontToMenus();
    void createToolBar();
    void createPanel();
    QAction *addMenuAction(QMenu *menu, const QString &name, const QString &caption,
        const QString &shortcut, std::function<void()> action);
    QAction *addCommandAction(
        QMenu *menu, const QString &name, const QString &caption, const QString &shortcut);

    void buildTree(TreeKind kind);
    void hidePanel();
    void showQueryPanel(bool shown);
    void applyPlan(PanelPlan &plan);
    void layoutPanel();
    void place(const QString &name, double left, double top, double width = -1, double height = -1);
    struct Slot
    {
        QString name;
        double left; // millimetres
        double width; // millimetres
        bool sharesSlot = false;
    };
    int placeRow(const QList<Slot> &row, int top);
    void setGrid(std::unique_ptr<sql::RecordsetModel> model);
    bool loadGrid(const QString &statement);

    void chooseTable();
    void runQuery();
    void audit(bool audited);
    void deleteRows();
    void setClosing(bool closed);

    void recheckUser();

    core::Store &m_store;
    core::Prompter &m_prompter;
    QString m_programFolder;
    const ui::CommandRegistry &m_commands;
    std::function<void()> m_reloginHandler;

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
    int m_titleCounter = 120; // far past any name: the first tick shows one character
    int m_treeGeneration = 0;
    bool m_shownOnce = false;
    bool m_skipNextRecheck = false;
};

} // namespace mainwindow
