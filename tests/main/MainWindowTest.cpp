#include "main/MainWindow.h"
#include "core/SystemText.h"
#include "program/Program.h"
#include "reports/windows/QueryPanelWidget.h"
#include "testsupport/DemoStore.h"
#include "testsupport/RecordingPrompter.h"
#include "ui/CommandNames.h"
#include "ui/CommandRegistry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using mainwindow::MainWindow;
using Kind = testsupport::RecordingPrompter::Kind;

namespace {

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        demo = testsupport::DemoStore::create(sql::Backend::Sqlite, &skipReason);
        ASSERT_TRUE(demo) << skipReason.toStdString();
        demo->store.user.storedPassword
            = demo->scalar(u"select 密码 from mm where 用户名='test'"_s).toString();
    }

    void TearDown() override { delete window; }

    // The window with the program's commands; a test replaces some of them
    // before opening it.
    MainWindow *open()
    {
        window = new MainWindow(demo->store, prompter, u"/tmp/填表"_s, commands);
        window->show();
        QTest::qWait(20);
        return window;
    }

    QTreeWidgetItem *node(const QString &caption) const
    {
        const auto found
            = window->tree()->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    QPushButton *button(const QString &name) const
    {
        return qobject_cast<QPushButton *>(window->panelControl(name));
    }

    QLineEdit *text(const QString &name) const
    {
        return qobject_cast<QLineEdit *>(window->panelControl(name));
    }

    QString skipReason;
    std::unique_ptr<testsupport::DemoStore> demo;
    testsupport::RecordingPrompter prompter;
    ui::CommandRegistry commands = programCommands();
    MainWindow *window = nullptr;

    static ui::CommandRegistry programCommands()
    {
        ui::CommandRegistry registry;
        program::registerCommands(registry);
        return registry;
    }

    // Replaces the command `name` by one that counts its runs in `count`.
    void count(const QString &name, int &runs, core::Right right = core::Right::None)
    {
        commands.add({ name, right, [&runs](ui::CommandContext &) { ++runs; } });
    }
};

// The three directory menu items open their editors for a user with the
// directory right and refuse the others.
TEST_F(MainWindowTest, DirectoryEditorsOpenUnderTheirRight)
{
    const struct
    {
        QString menu;
        QString window;
    } editors[] = {
        { u"onemenu"_s, u"CategoryDirectoryEditor"_s },
        { u"twomenu"_s, u"ReportDirectoryEditor"_s },
        { u"tablezidinyi"_s, u"DataTableDirectoryEditor"_s },
    };
    for (const auto &editor : editors) {
        const ui::Command *command = commands.find(editor.menu);
        ASSERT_NE(command, nullptr) << editor.menu.toStdString();
        EXPECT_EQ(command->right, core::Right::DirectorySettings);
    }
    open();
    for (const auto &editor : editors) {
        QString opened;
        QTimer::singleShot(0, [&opened] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            opened = modal->objectName();
            static_cast<QDialog *>(modal)->reject();
        });
        window->menuAction(editor.menu)->trigger();
        EXPECT_EQ(opened, editor.window);
    }
    EXPECT_TRUE(prompter.empty()) << prompter.last().text.toStdString();

    demo->store.user.rightDirectorySettings = u"否"_s;
    for (const auto &editor : editors) {
        prompter.clear();
        window->menuAction(editor.menu)->trigger();
        ASSERT_EQ(prompter.messages().size(), 1);
        EXPECT_EQ(prompter.last().text, demo->store.settings.noPermissionText);
    }
}

TEST_F(MainWindowTest, MenusToolbarAndRights)
{
    // Only the commands of this test: a name nothing registered is not available.
    commands = ui::CommandRegistry();
    QStringList opened;
    auto record = [&](const QString &name, core::Right right) {
        commands.add({ name, right, [&opened, name](ui::CommandContext &) { opened << name; } });
    };
    record(u"onemenu"_s, core::Right::DirectorySettings);
    record(u"twomenu"_s, core::Right::DirectorySettings);
    record(u"tablezidinyi"_s, core::Right::DirectorySettings);
    record(u"mnuUserMgmt"_s, core::Right::UserManagement);
    QString helpPath;
    commands.add({ u"mnuHelpCHM"_s, core::Right::None, [&helpPath](ui::CommandContext &context) {
                      helpPath = context.programFolder() + u"/报表模板/使用帮助.txt"_s;
                  } });
    demo->store.user.rightUserManagement = u"无"_s; // NULL in mm
    open();

    const struct
    {
        QString name;
        QString caption;
        QString shortcut;
    } items[] = {
        { u"password"_s, u"修改密码(&P)"_s, {} },
        { u"mnuUserMgmt"_s, u"用户管理(&U)"_s, u"Ctrl+U"_s },
        { u"jiqimaguanli"_s, u"登录电脑管理(&m)"_s, u"Ctrl+M"_s },
        { u"logininfo"_s, u"软件信息设置(&a)"_s, u"Ctrl+A"_s },
        { u"beifen"_s, u"数据备份(&b)"_s, u"Ctrl+B"_s },
        { u"mnuExit"_s, u"退出系统(&E)"_s, u"Ctrl+E"_s },
        { u"login2"_s, u"重新登录(&C)"_s, u"Ctrl+C"_s },
        { u"onemenu"_s, u"分类目录设置(&N)"_s, u"Ctrl+N"_s },
        { u"twomenu"_s, u"报表目录设置(&L)"_s, u"Ctrl+L"_s },
        { u"tablezidinyi"_s, u"数据表目录设置(&Z)"_s, u"Ctrl+Z"_s },
        { u"lookreport"_s, u"查看报表(&R)"_s, u"Ctrl+R"_s },
        { u"lookdata"_s, u"查看数据(&D)"_s, u"Ctrl+D"_s },
        { u"managedata"_s, u"管理数据(&G)"_s, u"Ctrl+G"_s },
        { u"updata"_s, u"上传数据(&S)"_s, u"Ctrl+S"_s },
        { u"mnuHelpCHM"_s, u"使用帮助(&H)"_s, u"Ctrl+H"_s },
    };
    for (const auto &item : items) {
        QAction *action = window->menuAction(item.name);
        ASSERT_NE(action, nullptr) << item.name.toStdString();
        EXPECT_EQ(action->text(), item.caption);
        EXPECT_EQ(action->shortcut(), QKeySequence(item.shortcut)) << item.name.toStdString();
    }
    QStringList menus;
    for (QAction *menu : window->menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, (QStringList { u"系统管理"_s, u"报表管理"_s, u"帮助"_s }));

    QStringList captions;
    QStringList tips;
    for (QAction *action : window->toolBar()->actions()) {
        captions << action->text();
        tips << action->toolTip();
        EXPECT_FALSE(action->icon().isNull());
    }
    EXPECT_EQ(captions,
        (QStringList { u"修改密码"_s, u"查看报表"_s, u"查看数据"_s, u"  管理数据   "_s,
            u"使用帮助"_s, u"退出系统"_s }));
    EXPECT_EQ(tips,
        (QStringList { u"修改密码"_s, u"查看报表"_s, u"查看数据"_s, u"管理数据"_s, u"使用帮助"_s,
            u"退出本系统"_s }));

    // 目录设置 "是", 用户管理 NULL: three editors open, user management is refused.
    for (const QString &name : { u"onemenu"_s, u"twomenu"_s, u"tablezidinyi"_s, u"mnuUserMgmt"_s })
        window->menuAction(name)->trigger();
    EXPECT_EQ(opened, (QStringList { u"onemenu"_s, u"twomenu"_s, u"tablezidinyi"_s }));
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, Kind::Information);
    EXPECT_EQ(prompter.last().text, demo->store.settings.noPermissionText);
    prompter.clear();
    window->menuAction(u"jiqimaguanli"_s)->trigger();
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().text, u"这项功能在当前版本中还不能使用。"_s);

    // Help opens the help text of the template folder; toolbar button 5 too.
    window->toolBar()->actions().at(4)->trigger();
    EXPECT_EQ(helpPath, u"/tmp/填表/报表模板/使用帮助.txt"_s);

    // Toolbar button 3 is the lookdata command.
    window->toolBar()->actions().at(2)->trigger();
    EXPECT_EQ(demo->store.viewMode, u"lookdata2"_s);
    EXPECT_EQ(window->tree()->topLevelItem(0)->text(0), u"查看数据目录"_s);
}

TEST_F(MainWindowTest, ManageModeQueryBarAndActions)
{
    demo->exec(u"update datatable set 报表数据是否要审核='是' where 序号=1"_s);
    demo->exec(u"update onemenu set 是否展开菜单='否' where 序号=2"_s);
    open();
    // The first building, without a view mode, and a rebuilding in the
    // shown window; expansion as the directory says.
    EXPECT_TRUE(demo->store.viewMode.isEmpty());
    for (int building = 0; building < 2; ++building) {
        if (building == 1)
            window->lookreport();
        QTreeWidgetItem *root = window->tree()->topLevelItem(0);
        EXPECT_EQ(root->text(0), u"查看报表目录"_s);
        EXPECT_TRUE(root->isExpanded()) << building;
        ASSERT_EQ(root->childCount(), 2);
        EXPECT_TRUE(root->child(0)->isExpanded()) << building;
        EXPECT_FALSE(root->child(1)->isExpanded()) << building;
        EXPECT_EQ(root->child(1)->childCount(), 2);
    }

    window->managedata();
    QTreeWidgetItem *employees = node(u"人力资源统计分析可视化大屏"_s);
    ASSERT_NE(employees, nullptr);
    window->nodeClick(employees);
    EXPECT_TRUE(prompter.empty());
    for (const QString &name :
        { u"Combo1"_s, u"Combo5"_s, u"审核"_s, u"结账"_s, u"Command3"_s, u"DataGrid1"_s })
        EXPECT_TRUE(window->panelControl(name)->isVisible()) << name.toStdString();
    EXPECT_FALSE(window->panelControl(u"反结账"_s)->isVisible());
    EXPECT_EQ(window->combo(u"Combo3"_s)->currentText(), u"人力资源统计分析可视化大屏/table1"_s);
    ASSERT_NE(window->gridModel(), nullptr);
    sql::RecordsetModel *grid = window->gridModel();
    EXPECT_EQ(grid->rowCount(), 30);

    // Editing in place writes back; the audit columns are locked.
    const int name = grid->columnIndex(u"姓名"_s);
    EXPECT_TRUE(grid->setData(grid->index(0, name), u"王小明"_s));
    EXPECT_EQ(demo->scalar(u"select 姓名 from table1 where 序号=30"_s).toString(), u"王小明"_s);
    EXPECT_FALSE(
        grid->flags(grid->index(0, grid->columnIndex(u"审核状态"_s))) & Qt::ItemIsEditable);
    EXPECT_TRUE(prompter.empty());

    // A hostile value is data; a typed field that is no column is refused.
    window->combo(u"Combo1"_s)->setCurrentText(u"姓名"_s);
    window->combo(u"Combo2"_s)->setCurrentText(u"等于"_s);
    text(u"Text1"_s)->setText(u"x' or '1'='1"_s);
    button(u"Command1"_s)->click();
    EXPECT_TRUE(prompter.empty());
    EXPECT_EQ(window->gridModel()->rowCount(), 0);
    window->combo(u"Combo1"_s)->setCurrentText(u"姓名='x' or 1=1 or 姓名"_s);
    text(u"Text1"_s)->setText(u"王"_s);
    button(u"Command1"_s)->click();
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, Kind::Error);
    EXPECT_EQ(window->gridModel()->rowCount(), 0); // the grid keeps its rows
    button(u"Command3"_s)->click(); // delete refuses the same field
    EXPECT_EQ(prompter.last().kind, Kind::Error);
    EXPECT_EQ(demo->scalar(u"select count(*) from table1"_s).toInt(), 30);

    // Audit from 序号 25 up, then the grid lists the query's rows.
    prompter.clear();
    window->combo(u"Combo1"_s)->setCurrentText(u"姓名"_s);
    text(u"Text1"_s)->clear();
    text(u"Text3"_s)->setText(u"25"_s);
    button(u"审核"_s)->click();
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::AuditDone));
    EXPECT_EQ(demo->scalar(u"select count(*) from table1 where 审核状态='已审核'"_s).toInt(), 6);
    EXPECT_EQ(window->gridModel()->rowCount(), 6);

    // Closing: 反结账 replaces 结账 and the grid stops editing.
    button(u"结账"_s)->click();
    EXPECT_EQ(prompter.last().text, u"已结账！"_s);
    EXPECT_TRUE(window->panelControl(u"反结账"_s)->isVisible());
    EXPECT_FALSE(window->panelControl(u"结账"_s)->isVisible());
    EXPECT_FALSE(window->gridModel()->allowUpdate());
    button(u"反结账"_s)->click();
    EXPECT_TRUE(window->gridModel()->allowUpdate());

    // The data view never edits, even right after a manage-mode click.
    window->lookdata();
    EXPECT_FALSE(window->grid()->isVisible());
    window->nodeClick(node(u"人力资源统计分析可视化大屏"_s));
    ASSERT_NE(window->gridModel(), nullptr);
    EXPECT_TRUE(window->grid()->isVisible());
    EXPECT_FALSE(window->gridModel()->flags(window->gridModel()->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(window->panelControl(u"Command3"_s)->isVisible());
}

// The data grid: numbers right-aligned, columns as wide as their texts but
// no wider than the maximum, and a text longer than its column holds refused
// with a message instead of stored (SQLite would keep it).
TEST_F(MainWindowTest, GridAlignsNumbersFitsColumnsAndRefusesOverlongTexts)
{
    const QString longText(120, u'长');
    demo->exec(u"update table1 set 学历='"_s + longText.left(30) + u"' where 序号=30"_s);
    open();
    window->managedata();
    window->nodeClick(node(u"人力资源统计分析可视化大屏"_s));
    sql::RecordsetModel *grid = window->gridModel();
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(grid->rowCount(), 0);

    const struct
    {
        QString column;
        Qt::Alignment horizontal;
    } alignments[] = {
        { u"序号"_s, Qt::AlignRight },
        { u"年龄"_s, Qt::AlignRight },
        { u"工资"_s, Qt::AlignRight },
        { u"姓名"_s, Qt::AlignLeft },
        { u"入职日期"_s, Qt::AlignLeft },
    };
    for (const auto &a : alignments) {
        const int column = grid->columnIndex(a.column);
        ASSERT_GE(column, 0) << a.column.toStdString();
        const auto alignment
            = grid->data(grid->index(0, column), Qt::TextAlignmentRole).value<Qt::Alignment>();
        EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, a.horizontal) << a.column.toStdString();
    }

    // Every column shows its widest text, up to 60 mm; the long one stops there.
    QTableView *view = window->grid();
    const QFontMetrics metrics(view->font());
    const int maximum = qRound(60 / 25.4 * view->logicalDpiX());
    for (int column = 0; column < grid->columnCount(); ++column) {
        const int width = view->columnWidth(column);
        EXPECT_LE(width, maximum + 1) << column;
        int widest = metrics.horizontalAdvance(grid->columnNames().at(column));
        for (int row = 0; row < grid->rowCount(); ++row)
            widest = qMax(
                widest, metrics.horizontalAdvance(grid->data(grid->index(row, column)).toString()));
        EXPECT_GE(width, qMin(widest, maximum)) << grid->columnNames().at(column).toStdString();
    }
    EXPECT_GE(view->columnWidth(grid->columnIndex(u"学历"_s)), maximum - 1);

    // A text one character longer than the column holds is refused and the
    // row keeps its value.
    const int name = grid->columnIndex(u"姓名"_s);
    const int capacity = grid->columnInfo(name).maxLength;
    ASSERT_GT(capacity, 0);
    const QString before = grid->data(grid->index(0, name)).toString();
    EXPECT_FALSE(grid->setData(grid->index(0, name), longText.left(capacity + 1)));
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, Kind::Error);
    EXPECT_TRUE(prompter.last().text.contains(u"姓名"_s)) << prompter.last().text.toStdString();
    EXPECT_EQ(demo->scalar(u"select 姓名 from table1 where 序号=30"_s).toString(), before);
    prompter.clear();
    EXPECT_TRUE(grid->setData(grid->index(0, name), longText.left(capacity)));
    EXPECT_TRUE(prompter.empty());
}

// Tree, menus, toolbar, query bar and grid speak in one font family.
TEST_F(MainWindowTest, OneFontFamilyAcrossTheWindow)
{
    open();
    window->managedata();
    window->nodeClick(node(u"人力资源统计分析可视化大屏"_s));
    const QString family = window->tree()->font().family();
    QList<const QWidget *> parts { window->grid(), window->toolBar(), window->menuBar(),
        window->panelControl(u"Combo1"_s), window->panelControl(u"Command1"_s) };
    for (const QMenu *menu : window->menuBar()->findChildren<QMenu *>())
        parts << menu;
    for (const QWidget *part : parts)
        EXPECT_EQ(part->font().family(), family)
            << part->metaObject()->className() << " " << part->objectName().toStdString();
}

// The query bar's controls show their texts whole and stand in one line each.
TEST_F(MainWindowTest, QueryBarControlsFitTheirTextsAndLineUp)
{
    open();
    window->managedata();
    window->nodeClick(node(u"人力资源统计分析可视化大屏"_s));
    const QStringList firstRow { u"Combo3"_s, u"Combo1"_s, u"Combo2"_s, u"Text1"_s, u"Label1"_s,
        u"Text3"_s, u"Label2"_s, u"Text2"_s, u"Command1"_s, u"Command4"_s, u"Command2"_s };
    const QStringList secondRow { u"Combo4"_s, u"上传"_s, u"结账"_s, u"Combo5"_s, u"Command3"_s,
        u"审核"_s, u"取消审核"_s };
    for (const QStringList &row : { firstRow, secondRow }) {
        const QWidget *first = window->panelControl(row.first());
        int right = -1;
        for (const QString &name : row) {
            const QWidget *control = window->panelControl(name);
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(control->y(), first->y());
            EXPECT_EQ(control->height(), first->height());
            EXPECT_GE(control->height(), control->sizeHint().height());
            EXPECT_GT(control->x(), right); // no overlap with the one before
            right = control->geometry().right();
            // 包含 / 等于 and the buttons show their texts whole.
            if (name == u"Combo2" || qobject_cast<const QPushButton *>(control)) {
                EXPECT_GE(control->width(), control->sizeHint().width());
            }
        }
    }
    EXPECT_GT(window->grid()->y(), window->panelControl(u"审核"_s)->geometry().bottom());
}

// Grid switches come from the current table's rules: an empty table that the
// user may only audit does not inherit the editable grid of the table before,
// and the earlier rows do not stay behind its no-data message. The audit
// columns are locked by name also when 查询字段 is empty ("*").
TEST_F(MainWindowTest, GridRightsComeFromTheCurrentTable)
{
    demo->exec(u"update datatable set 查询字段=NULL where 序号=1"_s);
    demo->exec(u"delete from table2"_s);
    demo->store.user.modifyDataRange = core::Range(u"/1/"_s);
    demo->store.user.auditRange = core::Range(u"/1/2/"_s);
    open();
    window->managedata();
    window->nodeClick(node(u"人力资源统计分析可视化大屏"_s));
    sql::RecordsetModel *grid = window->gridModel();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(demo->store.current.currentFieldList, u"*"_s);
    EXPECT_TRUE(grid->allowUpdate());
    for (const QString &column : { u"上传人"_s, u"审核状态"_s, u"审核人"_s, u"审核时间"_s })
        EXPECT_FALSE(grid->flags(grid->index(0, grid->columnIndex(column))) & Qt::ItemIsEditable)
            << column.toStdString();

    window->nodeClick(node(u"量本利分析可视化看板"_s));
    ASSERT_EQ(prompter.messages().size(), 1); // the no-data message
    ASSERT_NE(window->gridModel(), nullptr);
    EXPECT_EQ(window->gridModel()->rowCount(), 0);
    EXPECT_FALSE(window->grid()->isVisible());

    demo->exec(u"insert into table2(月份) values('x')"_s);
    button(u"Command1"_s)->click();
    grid = window->gridModel();
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_FALSE(grid->allowUpdate());
    EXPECT_FALSE(grid->allowDelete());
    EXPECT_FALSE(grid->flags(grid->index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(MainWindowTest, ReportModeHandsOverToTheReportBuilders)
{
    int built = 0;
    commands.add({ ui::commandnames::buildReport, core::Right::None,
        [&built, this](ui::CommandContext &context) {
            EXPECT_EQ(context.ownerWidget(), window);
            EXPECT_EQ(demo->store.report.reportNumber, u"3"_s);
            ++built;
        } });
    open();
    window->nodeClick(node(u"杜邦财务分析大屏电子看板"_s));
    EXPECT_EQ(built, 1);
    window->nodeClick(node(u"财务报表示例"_s)); // a category: nothing
    EXPECT_EQ(built, 1);
}

TEST_F(MainWindowTest, ScriptReportShowsTheQueryPanelAndGenerates)
{
    demo->exec(u"update twomenu set 启用代码生成报表界面='是', 代码生成报表查询字段='部门', "
               u"代码生成报表查询字段显示名称='部 门' where 序号=2"_s);
    int generated = 0, built = 0;
    count(ui::commandnames::buildReport, built);
    count(ui::commandnames::generateScriptReport, generated);
    open();
    QWidget *panel = window->queryPanelWidget();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());

    window->nodeClick(node(u"量本利分析可视化看板"_s));
    ASSERT_TRUE(panel->isVisible());
    auto *open = panel->findChild<QPushButton *>(u"打开报表"_s);
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isVisible());
    auto *label5 = panel->findChild<QLabel *>(u"Label5"_s);
    ASSERT_NE(label5, nullptr);
    EXPECT_EQ(label5->text(), u"部 门"_s);
    EXPECT_EQ(built, 0); // a script report is built from its panel
    open->click();
    EXPECT_EQ(generated, 1);

    // Another report hides the panel; its drop-down texts stay for later.
    panel->findChild<QComboBox *>(u"Combo6"_s)->setEditText(u"财务部"_s);
    window->nodeClick(node(u"人力资源统计分析可视化大屏"_s));
    EXPECT_EQ(built, 1);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(window->queryPanel().texts().value(0), u"财务部"_s);
}

// Ctrl+C in the grid copies the selected cells as tab-separated text and
// does not sign the user out; elsewhere it is 重新登录.
TEST_F(MainWindowTest, CtrlCInTheGridCopies)
{
    int relogins = 0;
    open();
    window->setReloginHandler([&relogins] { ++relogins; });
    window->lookdata();
    window->nodeClick(node(u"人力资源统计分析可视化大屏"_s));
    QTableView *grid = window->grid();
    ASSERT_TRUE(grid->isVisible());
    QApplication::setActiveWindow(window);
    grid->setFocus();
    const QAbstractItemModel *rows = grid->model();
    grid->selectionModel()->select(
        QItemSelection(rows->index(0, 0), rows->index(1, 1)), QItemSelectionModel::Select);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(relogins, 0);
    EXPECT_TRUE(window->isVisible());
    const QString expected = rows->index(0, 0).data().toString() + u'\t'
        + rows->index(0, 1).data().toString() + u'\n' + rows->index(1, 0).data().toString() + u'\t'
        + rows->index(1, 1).data().toString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

TEST_F(MainWindowTest, CloseAsksOnceReloginDoesNot)
{
    int relogins = 0;
    open();
    window->setReloginHandler([&relogins] { ++relogins; });
    prompter.queueAnswers({ false });
    window->close();
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, Kind::Question);
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::ConfirmExit));
    EXPECT_TRUE(window->isVisible());

    prompter.clear();
    window->relogin();
    EXPECT_EQ(relogins, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(prompter.empty());
    EXPECT_FALSE(demo->store.startup.exitWithoutAsking.isEmpty());
}

TEST_F(MainWindowTest, ChangedPasswordClosesTheWindowOnActivation)
{
    open();
    QApplication::setActiveWindow(window);
    QTest::qWait(50);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(prompter.empty());

    demo->exec(u"update mm set 密码='another' where 用户名='test'"_s);
    auto *dialog = new QWidget(nullptr, Qt::Dialog);
    dialog->show();
    QApplication::setActiveWindow(dialog);
    QTest::qWait(20);
    delete dialog;
    QApplication::setActiveWindow(window);
    QTRY_VERIFY(!window->isVisible());
    EXPECT_TRUE(prompter.empty());
    EXPECT_FALSE(demo->store.startup.exitWithoutAsking.isEmpty());
}

TEST_F(MainWindowTest, PanelKeepsItsProportionsWhenResized)
{
    open();
    window->resize(1000, 700);
    QTest::qWait(20);
    const double small = double(window->tree()->width()) / window->panel()->width();
    window->resize(1600, 900);
    QTest::qWait(20);
    const double large = double(window->tree()->width()) / window->panel()->width();
    EXPECT_NEAR(small, large, 0.05);
    EXPECT_NEAR(large, 1.0 / 3, 0.05);
}

// The administration menu items open their windows through the program's
// commands; 数据备份 starts with its question.
TEST_F(MainWindowTest, AdministrationMenuItemsOpenTheirWindows)
{
    open();
    const struct
    {
        QString command;
        QString window;
    } items[] = {
        { u"mnuUserMgmt"_s, u"UserManagerWindow"_s },
        { u"password"_s, u"PasswordDialog"_s },
        { u"jiqimaguanli"_s, u"jiqima"_s },
    };
    for (const auto &item : items) {
        QString opened;
        QTimer::singleShot(100, [&opened] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                opened = modal->objectName();
                static_cast<QDialog *>(modal)->reject();
            }
        });
        window->menuAction(item.command)->trigger();
        EXPECT_EQ(opened, item.window) << item.command.toStdString();
    }
    EXPECT_TRUE(prompter.empty());

    prompter.queueAnswers({ false });
    window->menuAction(u"beifen"_s)->trigger();
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, Kind::Question);
    EXPECT_EQ(prompter.last().text, u"确定开始备份吗？"_s);
}

} // namespace
