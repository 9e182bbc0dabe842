#include "ui/GridEditor.h"

#include "core/GridRules.h"
#include "core/Prompter.h"
#include "core/SharedConnection.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "platform/sql/RecordsetModel.h"
#include "ui/GridEditorModel.h"
#include "ui/UiMessages.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSet>

#include <algorithm>

namespace ui {

using namespace Qt::StringLiterals;

GridEditor::GridEditor(core::Store &store, core::Prompter &prompter, QWidget *parent)
    : QTableView(parent)
    , m_store(store)
    , m_prompter(prompter)
{
    setObjectName(u"DataGrid1"_s);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

    m_addAction = new QAction(u"新增一行"_s, this);
    m_addAction->setObjectName(u"actionAddRow"_s);
    connect(m_addAction, &QAction::triggered, this, &GridEditor::addRow);
    addAction(m_addAction);
    m_deleteAction = new QAction(u"删除所选行"_s, this);
    m_deleteAction->setObjectName(u"actionDeleteRows"_s);
    connect(m_deleteAction, &QAction::triggered, this, &GridEditor::deleteSelectedRows);
    addAction(m_deleteAction);
    applySettings();
}

GridEditor::~GridEditor() = default;

void GridEditor::setModelFor(sql::Connection &connection)
{
    if (m_model && m_connection == &connection)
        return;
    auto *oldView = m_view;
    auto *old = m_model;
    m_model = new sql::RecordsetModel(connection, this);
    m_connection = &connection;
    m_model->setErrorHandler([this](const sql::Error &error) { showWriteError(error); });
    m_view = new GridEditorModel(*m_model, m_prompter, this);
    m_view->setRules(m_rules);
    setModel(m_view);
    delete oldView;
    delete old;
}

bool GridEditor::load(const QString &statement, const QString &table, const QVariantList &values)
{
    m_statement = statement;
    m_table = table;
    m_values = values;
    if (!m_store.sharedConnection) {
        m_prompter.error(core::standardTitle(),
            core::text(core::TextKey::EditorLoadFailed) + u"\n\n"_s + noConnectionText());
        return false;
    }
    setModelFor(*m_store.sharedConnection);
    applySettings();
    const sql::Status loaded = m_model->load(statement, table, values);
    if (!loaded) {
        // The grid stays empty rather than showing rows of another query.
        m_model->clear();
        m_prompter.error(core::standardTitle(),
            core::text(core::TextKey::EditorLoadFailed) + u"\n\n"_s + loaded.error().message);
        return false;
    }
    applySettings();
    if (m_fitColumns) {
        // Headers and short values in full; long texts (code, statements) cut.
        horizontalHeader()->setMaximumSectionSize(fontMetrics().averageCharWidth() * 40);
        resizeColumnsToContents();
    }
    return true;
}

bool GridEditor::reload()
{
    return load(m_statement, m_table, m_values);
}

void GridEditor::setEditSwitches(bool allowAdd, bool allowDelete, bool allowUpdate)
{
    m_allowAdd = allowAdd;
    m_allowDelete = allowDelete;
    m_allowUpdate = allowUpdate;
    applySettings();
}

void GridEditor::setLockedColumns(const QStringList &names)
{
    m_lockedColumns = names;
    applySettings();
}

void GridEditor::setRules(core::GridRules *rules)
{
    m_rules = rules;
    if (m_view)
        m_view->setRules(rules);
}

void GridEditor::setFitColumnsToContents(bool fit)
{
    m_fitColumns = fit;
}

void GridEditor::applySettings()
{
    m_addAction->setVisible(m_allowAdd);
    m_deleteAction->setVisible(m_allowDelete);
    setContextMenuPolicy(
        m_allowAdd || m_allowDelete ? Qt::ActionsContextMenu : Qt::DefaultContextMenu);
    if (!m_model)
        return;
    m_model->setEditSwitches(m_allowAdd, m_allowDelete, m_allowUpdate);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const QString name = m_model->columnNames().value(column);
        bool locked = false;
        for (const QString &lockedName : std::as_const(m_lockedColumns))
            locked = locked || lockedName.compare(name, Qt::CaseInsensitive) == 0;
        m_model->setColumnLocked(column, locked);
    }
}

void GridEditor::showWriteError(const sql::Error &error)
{
    const QString rulesText = m_rules ? m_rules->writeFailedText() : QString();
    if (!rulesText.isEmpty()) {
        m_prompter.error(core::standardTitle(), rulesText + u"\n"_s + error.message);
        return;
    }
    if (error.statement.isEmpty()) {
        m_prompter.information(core::standardTitle(), error.message);
        return;
    }
    m_prompter.error(
        core::standardTitle(), core::text(core::TextKey::GeneralError) + u"\n\n"_s + error.message);
}

int GridEditor::deleteSelectedRows()
{
    if (!m_model || !m_allowDelete || !selectionModel())
        return 0;
    QSet<int> unique;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        unique.insert(index.row());
    if (unique.isEmpty() && currentIndex().isValid())
        unique.insert(currentIndex().row());
    if (unique.isEmpty())
        return 0;
    QList<int> rows(unique.begin(), unique.end());
    if (m_rules)
        return deleteRowsByRules(rows);
    if (!m_prompter.askYesNo(core::standardTitle(), deleteRowsQuestion(int(rows.size())),
            core::Prompter::Icon::Question))
        return 0;
    // From the bottom up, so the indexes of the rows still to go stay valid.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    int deleted = 0;
    for (int row : std::as_const(rows)) {
        const sql::Status done = m_model->deleteRow(row);
        if (!done) {
            showWriteError(done.error());
            break;
        }
        ++deleted;
    }
    return deleted;
}

int GridEditor::deleteRowsByRules(QList<int> rows)
{
    // One row at a time, each refused or asked about by the rules; from the
    // bottom up, so the rows above keep their positions.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    int deleted = 0;
    for (int row : std::as_const(rows)) {
        if (!m_view->removeRows(row, 1))
            break;
        ++deleted;
    }
    return deleted;
}

bool GridEditor::addRow()
{
    if (!m_view || !m_allowAdd || !m_view->insertRows(m_view->rowCount(), 1))
        return false;
    const int row = m_view->rowCount() - 1;
    for (int column = 0; column < m_view->columnCount(); ++column) {
        const QModelIndex cell = m_view->index(row, column);
        if (cell.flags() & Qt::ItemIsEditable) {
            setCurrentIndex(cell);
            edit(cell);
            return true;
        }
    }
    setCurrentIndex(m_view->index(row, 0));
    return true;
}

bool GridEditor::reconnectIfNeeded()
{
    if (!core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter)) {
        m_skipNextActivation = true;
        return false;
    }
    if (m_model && m_store.sharedConnection && m_connection != m_store.sharedConnection.get()
        && !m_statement.isEmpty())
        return reload();
    return true;
}

void GridEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
        event->accept();
        if (m_allowDelete)
            deleteSelectedRows();
        return;
    }
    if (event->key() == Qt::Key_Insert && state() != QAbstractItemView::EditingState) {
        event->accept();
        addRow();
        return;
    }
    QTableView::keyPressEvent(event);
}

void GridEditor::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    QWidget *top = window();
    if (top && top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        top->installEventFilter(this);
        m_watchedWindow = top;
    }
}

bool GridEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowActivate) {
        if (m_skipNextActivation)
            m_skipNextActivation = false;
        else
            reconnectIfNeeded();
    }
    return QTableView::eventFilter(watched, event);
}

} // namespace ui
