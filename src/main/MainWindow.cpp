#include "main/MainWindow.h"

#include "core/Flags.h"
#include "reports/windows/QueryPanelWidget.h"

#include "core/MasterCleanup.h"
#include "core/Prompter.h"
#include "core/Rights.h"
#include "core/SharedConnection.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "data/DataActions.h"
#include "data/DataBrowser.h"
#include "main/NodeDispatcher.h"
#include "main/SessionChecks.h"
#include "ui/CommandNames.h"
#include "ui/CommandRegistry.h"
#include "ui/GridClipboard.h"
#include "ui/Metrics.h"
#include "ui/WidgetHelpers.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

namespace mainwindow {

using namespace Qt::StringLiterals;

namespace {

constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;

// Messages that swallow what a step reports itself.
class QuietPrompter : public core::Prompter
{
public:
    void information(const QString &, const QString &) override { }
    void error(const QString &, const QString &) override { }
    void plain(const QString &) override { }
    bool askYesNo(const QString &, const QString &, Icon) override { return false; }
};

// The program's own pictures: a rounded tile in a colour with one character.
QIcon tileIcon(const QColor &colour, const QString &glyph, int size = 32)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker(130));
    painter.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 6.0, size / 6.0);
    QFont font = ui::sansFont();
    font.setPixelSize(size * 5 / 8);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

// The widest a grid column grows to show its contents.
int maximumColumnWidth(const QWidget *grid)
{
    return ui::millimetres(60, grid);
}

QString notAvailableText()
{
    return u"这项功能在当前版本中还不能使用。"_s;
}

} // namespace

MainWindow::MainWindow(core::Store &store, core::Prompter &prompter, QString programFolder,
    const ui::CommandRegistry &commands, QWidget *parent)
    : QMainWindow(parent)
    , m_store(store)
    , m_prompter(prompter)
    , m_programFolder(std::move(programFolder))
    , m_commands(commands)
{
    setObjectName(u"MainWindow"_s);
    setFont(ui::songFont());
    createMenus();
    applyFontToMenus();
    createToolBar();

    auto *centre = new QWidget(this);
    auto *columns = new QHBoxLayout(centre);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(ui::millimetres(1, this));
    m_tree = new QTreeWidget(centre);
    m_tree->setObjectName(u"trvDept"_s);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    connect(m_tree, &QTreeWidget::itemClicked, this,
        [this](QTreeWidgetItem *item) { nodeClick(item); });
    createPanel();
    // The tree takes a quarter of the width, the panel the rest, at any size.
    for (QWidget *part : { static_cast<QWidget *>(m_tree), m_panel })
        part->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    columns->addWidget(m_tree, 1);
    columns->addWidget(m_panel, 3);
    setCentralWidget(centre);

    auto *bar = new QStatusBar(this);
    bar->setObjectName(u"SBar"_s);
    for (int i = 1; i <= 3; ++i) {
        auto *part = new QLabel(bar);
        part->setObjectName(u"SBarPanel%1"_s.arg(i));
        part->setMinimumWidth(ui::millimetres(30, this));
        bar->addPermanentWidget(part, i == 3 ? 1 : 0);
    }
    setStatusBar(bar);

    m_titleTimer = new QTimer(this);
    m_titleTimer->setObjectName(u"Tmr"_s);
    m_titleTimer->setInterval(500);
    connect(m_titleTimer, &QTimer::timeout, this, &MainWindow::titleTimerTick);

    // Load: the window fills the screen, the report tree is built (errors of
    // this first building are ignored) and the caption is the system name.
    resize(ui::twipsRect(0, 0, 10815, 7770, this).size());
    if (QScreen *screen = QApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    buildReportTree();
    setWindowTitle(m_store.settings.systemName);
    m_titleTimer->start();
}

MainWindow::~MainWindow()
{
    // The view lets go of the model before the model goes.
    m_grid->setModel(nullptr);
}

// --- menus and toolbar -------------------------------------------------------

QAction *MainWindow::addMenuAction(QMenu *menu, const QString &name, const QString &caption,
    const QString &shortcut, std::function<void()> action)
{
    auto *item = new QAction(caption, this);
    item->setObjectName(name);
    if (!shortcut.isEmpty())
        item->setShortcut(QKeySequence(shortcut));
    connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
    menu->addAction(item);
    m_actions.insert(name, item);
    return item;
}

QAction *MainWindow::addCommandAction(
    QMenu *menu, const QString &name, const QString &caption, const QString &shortcut)
{
    return addMenuAction(menu, name, caption, shortcut, [this, name] { runCommand(name); });
}

void MainWindow::createMenus()
{
    QMenu *system = menuBar()->addMenu(u"系统管理"_s);
    system->setObjectName(u"mnuSystem"_s);
    addCommandAction(system, u"password"_s, u"修改密码(&P)"_s, {});
    addCommandAction(system, u"mnuUserMgmt"_s, u"用户管理(&U)"_s, u"Ctrl+U"_s);
    addCommandAction(system, u"jiqimaguanli"_s, u"登录电脑管理(&m)"_s, u"Ctrl+M"_s);
    addCommandAction(system, u"logininfo"_s, u"软件信息设置(&a)"_s, u"Ctrl+A"_s);
    addCommandAction(system, u"beifen"_s, u"数据备份(&b)"_s, u"Ctrl+B"_s);
    system->addSeparator()->setObjectName(u"ln2"_s);
    addMenuAction(system, u"mnuExit"_s, u"退出系统(&E)"_s, u"Ctrl+E"_s, [this] { close(); });
    addMenuAction(system, u"login2"_s, u"重新登录(&C)"_s, u"Ctrl+C"_s, [this] { relogin(); });

    QMenu *reports = menuBar()->addMenu(u"报表管理"_s);
    reports->setObjectName(u"mnuInfoProc"_s);
    addCommandAction(reports, u"onemenu"_s, u"分类目录设置(&N)"_s, u"Ctrl+N"_s);
    addCommandAction(reports, u"twomenu"_s, u"报表目录设置(&L)"_s, u"Ctrl+L"_s);
    addCommandAction(reports, u"tablezidinyi"_s, u"数据表目录设置(&Z)"_s, u"Ctrl+Z"_s);
    reports->addSeparator()->setObjectName(u"ln1"_s);
    addMenuAction(
        reports, u"lookreport"_s, u"查看报表(&R)"_s, u"Ctrl+R"_s, [this] { lookreport(); });
    addMenuAction(reports, u"lookdata"_s, u"查看数据(&D)"_s, u"Ctrl+D"_s, [this] { lookdata(); });
    addMenuAction(
        reports, u"managedata"_s, u"管理数据(&G)"_s, u"Ctrl+G"_s, [this] { managedata(); });
    addCommandAction(reports, u"updata"_s, u"上传数据(&S)"_s, u"Ctrl+S"_s);
    reports->addSeparator()->setObjectName(u"ln3"_s);

    QMenu *help = menuBar()->addMenu(u"帮助"_s);
    help->setObjectName(u"mnuHelp"_s);
    addCommandAction(help, u"mnuHelpCHM"_s, u"使用帮助(&H)"_s, u"Ctrl+H"_s);
    help->addSeparator()->setObjectName(u"ln4"_s);
}

void MainWindow::createToolBar()
{
    m_toolBar = addToolBar(u"TBar"_s);
    m_toolBar->setObjectName(u"TBar"_s);
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(28, 28));
    struct Button
    {
        QString caption;
        QString tip;
        QColor colour;
        QString glyph;
        QString menu;
    };
    const Button buttons[] = {
        { u"修改密码"_s, u"修改密码"_s, QColor(0x3a, 0x7b, 0xc8), u"密"_s, u"password"_s },
        { u"查看报表"_s, u"查看报表"_s, QColor(0x2e, 0x9d, 0x6a), u"报"_s, u"lookreport"_s },
        { u"查看数据"_s, u"查看数据"_s, QColor(0x1f, 0x8f, 0xa8), u"数"_s, u"lookdata"_s },
        { u"  管理数据   "_s, u"管理数据"_s, QColor(0xd0, 0x8a, 0x22), u"管"_s, u"managedata"_s },
        { u"使用帮助"_s, u"使用帮助"_s, QColor(0x7a, 0x5c, 0xb8), u"帮"_s, u"mnuHelpCHM"_s },
        { u"退出系统"_s, u"退出本系统"_s, QColor(0xc0, 0x44, 0x44), u"退"_s, u"mnuExit"_s },
    };
    int index = 1;
    for (const Button &button : buttons) {
        QAction *menuItem = m_actions.value(button.menu);
        auto *action = m_toolBar->addAction(tileIcon(button.colour, button.glyph), button.caption);
        action->setObjectName(u"TBarButton%1"_s.arg(index++));
        action->setToolTip(button.tip);
        connect(action, &QAction::triggered, menuItem, &QAction::trigger);
    }
}

void MainWindow::runCommand(const QString &name)
{
    const ui::Command *command = m_commands.find(name);
    if (!command) {
        m_prompter.information(core::standardTitle(), notAvailableText());
        return;
    }
    if (!core::holds(m_store.user, command->right)) {
        m_prompter.information(core::standardTitle(), m_store.settings.noPermissionText);
        return;
    }
    command->run(*this);
}

void MainWindow::setStatusText(const QString &text)
{
    QWidget *status = m_controls.value(u"Label4"_s);
    static_cast<QLabel *>(status)->setText(text);
    status->setVisible(!text.isEmpty());
}

QString MainWindow::uploadMode() const
{
    return combo(u"Combo4"_s)->currentText().trimmed();
}

void MainWindow::showAuditControls(bool auditButtons)
{
    combo(u"Combo5"_s)->show();
    for (const QString &name : { u"审核"_s, u"取消审核"_s })
        m_controls.value(name)->setVisible(auditButtons);
}

QString MainWindow::currentNodeCaption() const
{
    QTreeWidgetItem *node = m_tree->currentItem();
    return node ? node->text(0) : QString();
}

// --- panel -------------------------------------------------------------------

void MainWindow::createPanel()
{
    m_panel = new QWidget;
    m_panel->setObjectName(u"Picture2"_s);
    m_panel->setAutoFillBackground(true);

    // The query panel of script reports, at the panel's top-left corner.
    m_queryPanelWidget = new reports::QueryPanelWidget(m_store, m_queryPanel, m_panel);
    m_queryPanelWidget->setGenerateHandler(
        [this] { runCommand(ui::commandnames::generateScriptReport); });
    m_queryPanelWidget->hide();

    auto addControl = [this](QWidget *control, const QString &name) {
        control->setObjectName(name);
        control->setParent(m_panel);
        control->hide();
        m_controls.insert(name, control);
        return control;
    };
    auto label = [&](const QString &name, const QString &caption = {}) {
        return static_cast<QLabel *>(addControl(new QLabel(caption), name));
    };
    auto button = [&](const QString &name, const QString &caption) {
        return static_cast<QPushButton *>(addControl(new QPushButton(caption), name));
    };

    for (const QString &name : panelControlNames()) {
        if (name.startsWith(u"Combo")) {
            auto *box = new QComboBox;
            addControl(box, name);
        } else if (name.startsWith(u"Text")) {
            addControl(new QLineEdit, name);
        } else if (name == u"DataGrid1") {
            m_grid = new QTableView;
            new ui::GridClipboard(m_grid);
            m_grid->setEditTriggers(QAbstractItemView::DoubleClicked
                | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
            m_grid->verticalHeader()->setDefaultSectionSize(
                qMax(ui::millimetres(5, this), QFontMetrics(font()).height() + 6));
            m_grid->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
            addControl(m_grid, name);
        } else if (name.startsWith(u"Label")) {
            label(name);
        }
    }
    static_cast<QLabel *>(m_controls.value(u"Label1"_s))->setText(u"序号"_s);
    static_cast<QLabel *>(m_controls.value(u"Label2"_s))->setText(u"-"_s);
    static_cast<QComboBox *>(m_controls.value(u"Combo1"_s))->setEditable(true);

    const QHash<QString, QString> captions { { u"Command1"_s, u"查询"_s },
        { u"Command2"_s, u"下载excel"_s }, { u"Command3"_s, u"删除"_s },
        { u"Command4"_s, u"数据整理"_s }, { u"上传"_s, u"上传"_s }, { u"审核"_s, u"审核"_s },
        { u"取消审核"_s, u"取消审核"_s }, { u"结账"_s, u"结账"_s }, { u"反结账"_s, u"反结账"_s } };
    for (auto it = captions.begin(); it != captions.end(); ++it)
        button(it.key(), it.value());

    auto clicked = [this](const QString &name, auto slot) {
        connect(
            static_cast<QPushButton *>(m_controls.value(name)), &QPushButton::clicked, this, slot);
    };
    clicked(u"Command1"_s, [this] { runQuery(); });
    clicked(u"审核"_s, [this] { audit(true); });
    clicked(u"取消审核"_s, [this] { audit(false); });
    clicked(u"Command3"_s, [this] { deleteRows(); });
    clicked(u"结账"_s, [this] { setClosing(true); });
    clicked(u"反结账"_s, [this] { setClosing(false); });
    for (const QString &name : { u"上传"_s, u"Command4"_s, u"Command2"_s })
        clicked(name, [this, name] { runCommand(name); });
    connect(combo(u"Combo3"_s), &QComboBox::activated, this, [this] { chooseTable(); });

    // Row deletion in the grid, where its switches allow it.
    auto *removeRows = new QAction(m_grid);
    removeRows->setShortcut(QKeySequence::Delete);
    removeRows->setShortcutContext(Qt::WidgetShortcut);
    m_grid->addAction(removeRows);
    connect(removeRows, &QAction::triggered, this, [this] {
        if (!m_model)
            return;
        QList<int> rows;
        for (const QModelIndex &index : m_grid->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end(), std::greater<>());
        for (int row : rows)
            m_model->removeRows(row, 1);
    });
}

QComboBox *MainWindow::combo(const QString &name) const
{
    return qobject_cast<QComboBox *>(m_controls.value(name));
}

void MainWindow::place(const QString &name, double left, double top, double width, double height)
{
    QWidget *control = m_controls.value(name);
    if (!control)
        return;
    QRect r = control->geometry();
    r.moveLeft(ui::millimetres(left, this));
    if (top >= 0)
        r.moveTop(ui::millimetres(top, this));
    r.setWidth(
        width >= 0 ? ui::millimetres(width, this) : qMax(r.width(), control->sizeHint().width()));
    r.setHeight(
        qMax(height >= 0 ? ui::millimetres(height, this) : 0, control->sizeHint().height()));
    control->setGeometry(r);
}

// Lays out one row of the query bar from `top` (pixels): each control at its
// designed left edge and width (millimetres) unless the one before it or its
// own text needs more room, all of the row's height. A slot with `sharesSlot`
// takes the place of the one before it (only one of them shows). Returns the
// row's bottom edge.
int MainWindow::placeRow(const QList<Slot> &row, int top)
{
    const int gap = ui::millimetres(1, this);
    int height = 0;
    for (const Slot &slot : row) {
        if (QWidget *control = m_controls.value(slot.name))
            height = qMax(height, control->sizeHint().height());
    }
    int cursor = 0;
    int slotLeft = 0;
    for (const Slot &slot : row) {
        QWidget *control = m_controls.value(slot.name);
        if (!control)
            continue;
        const int designed = ui::millimetres(slot.width, this);
        // A drop-down shows its longest entry, up to twice its designed width;
        // buttons and labels their whole caption; a field keeps its width.
        int needed = control->sizeHint().width();
        if (qobject_cast<QComboBox *>(control))
            needed = qMin(needed, 2 * designed);
        else if (qobject_cast<QLineEdit *>(control))
            needed = control->minimumSizeHint().width();
        const int width = qMax(designed, needed);
        if (!slot.sharesSlot)
            slotLeft = qMax(ui::millimetres(slot.left, this), cursor);
        control->setGeometry(slotLeft, top, width, height);
        cursor = qMax(cursor, slotLeft + width + gap);
    }
    return top + height;
}

// Positions in millimetres inside Picture2; the grid fills the rest.
void MainWindow::layoutPanel()
{
    if (m_layout == PanelPlan::Layout::Unchanged) {
        // Below the report chooser.
        place(u"Label4"_s, 2.117, 60, 150, 6);
        return;
    }
    const int gap = ui::millimetres(1, this);
    const QList<Slot> first { { u"Combo3"_s, 0, 32 }, { u"Combo1"_s, 33.937, 30.986 },
        { u"Combo2"_s, 66, 11.994 }, { u"Text1"_s, 79, 12 }, { u"Label1"_s, 93, 6.526 },
        { u"Text3"_s, 100.526, 12 }, { u"Label2"_s, 114.526, 4.41 }, { u"Text2"_s, 121, 12 },
        { u"Command1"_s, 135, 9.754 }, { u"Command4"_s, 148, m_wideCommands ? 17.198 : 15.506 },
        { u"Command2"_s, 170, m_wideCommands ? 17.198 : 17.004 } };
    const QList<Slot> second { { u"Combo4"_s, 0, 14 }, { u"上传"_s, 15, 8.71 },
        { u"结账"_s, 28.5, 8.71 }, { u"反结账"_s, 28.5, 10.001, true }, { u"Combo5"_s, 43, 19 },
        { u"Command3"_s, 63, 9.754 }, { u"审核"_s, 85, 17.004 }, { u"取消审核"_s, 107, 17.004 },
        { u"Label4"_s, 130, 60 } };
    const int firstBottom = placeRow(first, 0);
    const int secondBottom = placeRow(second, firstBottom + gap);
    const int gridTop = (m_layout == PanelPlan::Layout::Manage ? secondBottom : firstBottom) + gap;
    m_grid->setGeometry(0, gridTop, m_panel->width(), qMax(0, m_panel->height() - gridTop));
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    layoutPanel();
}

void MainWindow::hidePanel()
{
    for (QWidget *control : std::as_const(m_controls))
        control->hide();
    showQueryPanel(false);
}

void MainWindow::showQueryPanel(bool shown)
{
    if (shown)
        m_queryPanel.show(m_store.report);
    else
        m_queryPanel.hide();
    m_queryPanelWidget->refresh();
    // Hidden, it must not lie over the grid and catch its clicks.
    m_queryPanelWidget->setVisible(shown);
    if (shown) {
        m_queryPanelWidget->resize(m_panel->size());
        m_queryPanelWidget->raise();
    }
}

void MainWindow::setGrid(std::unique_ptr<sql::RecordsetModel> model)
{
    if (model) {
        model->setErrorHandler([this](const sql::Error &error) {
            m_prompter.error(core::standardTitle(),
                core::text(core::TextKey::GeneralError) + u"\n\n"_s + error.message);
        });
    }
    m_grid->setModel(model.get());
    m_model = std::move(model);
    ui::fitColumnsToContents(m_grid, maximumColumnWidth(m_grid));
}

void MainWindow::applyPlan(PanelPlan &plan)
{
    if (plan.untouched)
        return;
    if (plan.next != PanelPlan::Next::ScriptPanel)
        showQueryPanel(false);
    if (plan.layout != PanelPlan::Layout::Unchanged) {
        m_layout = plan.layout;
        m_wideCommands = false;
    }
    for (auto it = plan.combos.begin(); it != plan.combos.end(); ++it) {
        QComboBox *box = combo(it.key());
        box->clear();
        box->addItems(it.value().items);
        box->setCurrentIndex(it.value().current);
    }
    if (plan.clearTexts) {
        for (const QString &name : { u"Text1"_s, u"Text2"_s, u"Text3"_s })
            static_cast<QLineEdit *>(m_controls.value(name))->clear();
    }
    if (plan.grid)
        setGrid(std::move(plan.grid));
    for (auto it = m_controls.begin(); it != m_controls.end(); ++it) {
        it.value()->setVisible(plan.shown.contains(it.key()));
        it.value()->setEnabled(!plan.disabled.contains(it.key()));
    }
    layoutPanel();
    switch (plan.next) {
    case PanelPlan::Next::None:
        break;
    case PanelPlan::Next::ScriptPanel:
        showQueryPanel(true);
        break;
    case PanelPlan::Next::BuildReport:
        runCommand(ui::commandnames::buildReport);
        break;
    }
}

// --- tree --------------------------------------------------------------------

void MainWindow::lookreport()
{
    m_store.viewMode = core::viewmode::lookReport;
    buildReportTree();
}

void MainWindow::lookdata()
{
    m_store.viewMode = core::viewmode::lookData;
    buildTree(TreeKind::Data);
}

void MainWindow::managedata()
{
    m_store.viewMode = core::viewmode::manageData;
    buildTree(TreeKind::Manage);
}

void MainWindow::buildReportTree()
{
    buildTree(TreeKind::Reports);
}

void MainWindow::buildTree(TreeKind kind)
{
    m_store.report.reportCode.clear();
    hidePanel();
    m_layout = PanelPlan::Layout::Unchanged;
    layoutPanel();
    QuietPrompter quiet;
    if (!core::SharedConnection::ReconnectIfNeeded(m_store, quiet)) {
        m_prompter.information(core::standardTitle(), core::text(core::TextKey::ConnectionFailed));
        return;
    }
    m_tree->clear();
    const int generation = ++m_treeGeneration;
    const QIcon images[] = { {}, tileIcon(QColor(0x3a, 0x7b, 0xc8), u"表"_s, 16),
        tileIcon(QColor(0xd0, 0x8a, 0x22), u"类"_s, 16),
        tileIcon(QColor(0x2e, 0x9d, 0x6a), u"目"_s, 16) };
    QHash<QString, QTreeWidgetItem *> nodes;
    QPointer<MainWindow> self(this);
    // Errors end the building silently; the nodes added so far stay.
    (void)TreeBuilder::build(
        *m_store.sharedConnection, m_store.settings.systemName, kind, [&](const TreeNode &node) {
            QTreeWidgetItem *parent = nodes.value(node.parentKey);
            auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
            item->setText(0, node.caption);
            item->setData(0, kKeyRole, node.key);
            item->setData(0, kTagRole, node.tag);
            item->setIcon(0, images[node.image]);
            item->setExpanded(node.expanded);
            nodes.insert(node.key, item);
            // Keep the window responsive while a large directory loads; a
            // newer building (or a closed window) ends this one.
            QCoreApplication::processEvents();
            return self && generation == m_treeGeneration;
        });
}

void MainWindow::nodeClick(QTreeWidgetItem *item)
{
    if (!item)
        return;
    NodeDispatcher dispatcher(m_store, m_prompter, m_programFolder);
    PanelPlan plan = dispatcher.click(item->data(0, kTagRole).toString(), item->text(0));
    applyPlan(plan);
}

// --- query bar and data actions ----------------------------------------------

data::QueryBarInput MainWindow::queryBarInput() const
{
    auto text = [this](const QString &name) {
        return static_cast<QLineEdit *>(m_controls.value(name))->text();
    };
    return { combo(u"Combo1"_s)->currentText(), combo(u"Combo2"_s)->currentText(), text(u"Text1"_s),
        text(u"Text3"_s), text(u"Text2"_s) };
}

bool MainWindow::loadGrid(const QString &statement)
{
    const bool manage = m_store.viewMode == core::viewmode::manageData;
    auto model = std::make_unique<sql::RecordsetModel>(*m_store.sharedConnection);
    // The switches come from the current table's rules, never from the grid
    // this one replaces.
    const data::DataBrowser::GridSwitches switches = data::DataBrowser::gridSwitches(m_store);
    model->setEditSwitches(switches.add, switches.remove, switches.update);
    const sql::Status loaded
        = model->load(statement, manage ? m_store.current.currentTable : QString());
    if (!loaded) {
        core::showQueryFailed(m_prompter, loaded.error().message);
        return false;
    }
    if (manage)
        data::DataBrowser::lockAuditColumns(*model);
    setGrid(std::move(model));
    return true;
}

void MainWindow::chooseTable()
{
    if (!m_store.sharedConnection)
        return;
    auto chosen = data::DataBrowser::chooseTable(m_store, combo(u"Combo3"_s)->currentText());
    if (!chosen) {
        core::showQueryFailed(m_prompter, chosen.error().message);
        return;
    }
    for (const QString &name : { u"Command1"_s, u"Command2"_s, u"Command4"_s, u"Command3"_s })
        m_controls.value(name)->setEnabled(true);
    QComboBox *fields = combo(u"Combo1"_s);
    fields->clear();
    fields->addItems(chosen->fieldItems);
    fields->setCurrentIndex(0);
    if (chosen->statement.isEmpty())
        return;
    if (loadGrid(chosen->statement))
        m_grid->show();
}

void MainWindow::runQuery()
{
    if (!m_store.sharedConnection)
        return;
    auto statement = data::DataBrowser::queryStatement(m_store, queryBarInput());
    if (!statement) {
        core::showQueryFailed(m_prompter, statement.error().message);
        return;
    }
    if (!loadGrid(statement.value()))
        return;
    m_wideCommands = true;
    layoutPanel();
}

void MainWindow::refreshGrid()
{
    auto statement = data::DataBrowser::refreshStatement(m_store, queryBarInput());
    if (!statement) {
        core::showQueryFailed(m_prompter, statement.error().message);
        return;
    }
    if (statement->isEmpty() || !loadGrid(statement.value()))
        return;
    m_layout = PanelPlan::Layout::Manage;
    m_wideCommands = true;
    layoutPanel();
}

void MainWindow::audit(bool audited)
{
    data::DataActions actions(m_store, m_prompter);
    const QString scope = combo(u"Combo5"_s)->currentText();
    const data::ActionOutcome outcome
        = audited ? actions.audit(queryBarInput(), scope) : actions.unaudit(queryBarInput(), scope);
    if (outcome == data::ActionOutcome::Done)
        refreshGrid();
}

void MainWindow::deleteRows()
{
    data::DataActions actions(m_store, m_prompter);
    if (actions.deleteRows(queryBarInput(), combo(u"Combo5"_s)->currentText())
        == data::ActionOutcome::Done)
        refreshGrid();
}

void MainWindow::setClosing(bool closed)
{
    data::DataActions actions(m_store, m_prompter);
    if ((closed ? actions.closeTable() : actions.reopenTable()) != data::ActionOutcome::Done)
        return;
    m_controls.value(u"结账"_s)->setVisible(!closed);
    m_controls.value(u"反结账"_s)->setVisible(closed);
    if (!m_model)
        return;
    const data::DataBrowser::GridSwitches switches = data::DataBrowser::gridSwitches(m_store);
    m_model->setEditSwitches(switches.add, switches.remove, switches.update);
}

// --- title, activation, closing -----------------------------------------------

void MainWindow::titleTimerTick()
{
    const QString title
        = titleTick(m_titleCounter, m_store.settings.dynamicTitle, m_store.settings.systemName);
    if (!title.isEmpty())
        setWindowTitle(title);
}

void MainWindow::applyFontToMenus()
{
    // Menus are windows of their own and do not take the window's font; the
    // menu bar makes its overflow menu only when it is laid out.
    for (QMenu *menu : findChildren<QMenu *>())
        menu->setFont(font());
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    applyFontToMenus();
    layoutPanel();
    if (!m_shownOnce) {
        m_shownOnce = true;
        QTimer::singleShot(0, this, &MainWindow::recheckUser);
    }
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    if (m_skipNextRecheck) {
        // Coming back from the window's own failure message.
        m_skipNextRecheck = false;
        return;
    }
    QTimer::singleShot(0, this, &MainWindow::recheckUser);
}

void MainWindow::recheckUser()
{
    if (!isVisible())
        return;
    switch (recheckSignedInUser(m_store)) {
    case RecheckResult::Valid:
        return;
    case RecheckResult::Failed:
        m_skipNextRecheck = true;
        m_prompter.error(core::standardTitle(), core::text(core::TextKey::ConnectionFailed));
        return;
    case RecheckResult::Gone:
        // The user was deleted or the password changed: leave without asking.
        m_store.startup.exitWithoutAsking = core::exitWithoutAsking;
        if (m_store.sharedConnection)
            m_store.sharedConnection->close();
        m_store.sharedConnection.reset();
        m_store.connectedFlag = core::connectedflag::notConnected;
        close();
        return;
    }
}

void MainWindow::relogin()
{
    m_store.startup.exitWithoutAsking = core::exitWithoutAsking;
    // The sign-in window shows before this one closes, so the program never
    // runs without a window in between.
    if (m_reloginHandler)
        m_reloginHandler();
    close();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    m_grid->hide();
    const auto windows = QApplication::topLevelWidgets();
    const bool othersOpen = std::any_of(windows.begin(), windows.end(),
        [this](QWidget *w) { return w != this && w->isVisible() && w->isWindow(); });
    if (!m_store.startup.exitWithoutAsking.isEmpty() || othersOpen) {
        m_titleTimer->stop();
        event->accept();
        return;
    }
    if (!m_prompter.askYesNo(core::standardTitle(), core::text(core::TextKey::ConfirmExit),
            core::Prompter::Icon::Information)) {
        event->ignore();
        return;
    }
    m_titleTimer->stop();
    if (m_store.sharedConnection)
        m_store.sharedConnection->close();
    if (maintenanceCleanUpApplies(m_store.connection))
        core::cleanUpMaintenanceDatabase(m_store);
    event->accept();
    QCoreApplication::quit();
}

} // namespace mainwindow
