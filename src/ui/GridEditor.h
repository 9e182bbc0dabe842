#pragma once

#include <QStringList>
#include <QTableView>
#include <QVariantList>

class QAction;

namespace core {
class GridRules;
class Prompter;
class Store;
} // namespace core

namespace sql {
class Connection;
class RecordsetModel;
struct Error;
} // namespace sql

namespace ui {

class GridEditorModel;

// The grid of an editor window (users, computers, the directories): a
// QTableView named "DataGrid1" over a sql::RecordsetModel of the store's
// shared connection.
//
//   auto *grid = new ui::GridEditor(store, prompter, this);
//   grid->setEditSwitches(false, true, true);   // add, delete, update
//   grid->setLockedColumns({u"数据表文件名"_s});
//   grid->load(u"select * from onemenu"_s, u"onemenu"_s);
//
// Cells are edited in place and written at once (typed by the column's
// declared type, see RecordsetModel). The Delete key and the context menu's
// "删除所选行" remove the selected rows after a yes/no question through the
// prompter, when deleting is on; when adding is on, the Insert key and
// "新增一行" append a new row, written when the grid leaves it. Each time
// the window becomes active the grid runs ReconnectIfNeeded and, when that
// opened a new connection, reads its rows again from it.
//
// A table with write rules of its own (users, computers) hands them over
// with setRules(): every typed value then goes through them before it is
// written (checked, trimmed, hashed, or refused with their text), cells show
// what they say (a mask instead of a password), and each row to delete is
// refused or asked about with their question (see GridEditorModel).
//
// Failures go to the prompter with the standard title: a load failure as the
// stored load-failure text plus the backend's message (error icon; the grid
// is then empty), a write the backend refused as the general error text plus
// its message (error icon), a refusal of the grid itself (a value that does
// not fit the column, a row changed elsewhere) as its message (information
// icon); with rules that name a write-failure text, every refused write as
// that text plus the backend's message (error icon). The switches, locks and
// rules hold across loads.
class GridEditor : public QTableView
{
    Q_OBJECT

public:
    GridEditor(core::Store &store, core::Prompter &prompter, QWidget *parent = nullptr);
    ~GridEditor() override;

    // Shows the rows of `statement`; edits go to `table`. False when the rows
    // could not be read (the message has been shown).
    bool load(const QString &statement, const QString &table, const QVariantList &values = {});
    // Reads the last loaded statement again.
    bool reload();

    void setEditSwitches(bool allowAdd, bool allowDelete, bool allowUpdate);
    // Columns (by name) that cannot be edited.
    void setLockedColumns(const QStringList &names);
    // Not owned; must outlive the grid or be reset to null first.
    void setRules(core::GridRules *rules);
    // On (the default): each load sizes the columns to their contents, long
    // texts cut. Off: the columns keep the header's default width.
    void setFitColumnsToContents(bool fit);

    // Deletes the selected rows after the question; returns how many went.
    int deleteSelectedRows();
    // Appends a new row and opens its first editable cell; false when adding
    // is off.
    bool addRow();
    // ReconnectIfNeeded, then reload from a connection it opened anew.
    // False when the database cannot be reached (the message has been shown).
    bool reconnectIfNeeded();

    // Null before the first load.
    sql::RecordsetModel *recordset() const { return m_model; }
    GridEditorModel *gridModel() const { return m_view; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showWriteError(const sql::Error &error);
    int deleteRowsByRules(QList<int> rows);
    void applySettings();
    void setModelFor(sql::Connection &connection);

    core::Store &m_store;
    core::Prompter &m_prompter;
    sql::RecordsetModel *m_model = nullptr;
    GridEditorModel *m_view = nullptr;
    core::GridRules *m_rules = nullptr;
    QAction *m_addAction = nullptr;
    QAction *m_deleteAction = nullptr;
    sql::Connection *m_connection = nullptr;
    QString m_statement;
    QString m_table;
    QVariantList m_values;
    QStringList m_lockedColumns;
    bool m_allowAdd = false;
    bool m_allowDelete = false;
    bool m_allowUpdate = false;
    bool m_fitColumns = true;
    QObject *m_watchedWindow = nullptr;
    // A failed reconnect shows a box; the window's activation after that box
    // closes must not ask again at once.
    bool m_skipNextActivation = false;
};

} // namespace ui
