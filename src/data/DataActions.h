#pragma once

#include "data/QueryBar.h"

#include <QString>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace data {

// How a data action ended.
enum class ActionOutcome {
    Done, // the statement ran (the window refreshes the grid where due)
    Refused, // missing right or closed table: a notice, nothing written
    Nothing, // the query bar described no statement: nothing written
    Failed, // a database error, shown with the error icon
};

// Audit, un-audit, closing, reopening and deletion of the table open in
// manage mode, over the store's current-table context and shared
// connection. Messages go to the Prompter with the standard title. Values
// (user name, time, query-bar value) never change a statement: they are bound
// or doubled, and a query-bar field must be a column of the table.
class DataActions
{
public:
    DataActions(core::Store &store, core::Prompter &prompter)
        : m_store(store)
        , m_prompter(prompter)
    { }

    // "当前查询" and "全部", the choices of Combo5.
    static QString currentQuery();
    static QString wholeTable();

    // The buttons "审核" and "取消审核"; `scope` is Combo5's text.
    ActionOutcome audit(const QueryBarInput &input, const QString &scope);
    ActionOutcome unaudit(const QueryBarInput &input, const QString &scope);

    // The buttons "结账" and "反结账". On Done currentClosingStatus is the
    // table's new state.
    ActionOutcome closeTable();
    ActionOutcome reopenTable();

    // The button "删除": deletes unaudited rows only.
    ActionOutcome deleteRows(const QueryBarInput &input, const QString &scope);

    // The local date and time as written into 审核时间.
    static QString timestamp();

private:
    ActionOutcome changeAudit(bool audited, const QueryBarInput &input, const QString &scope);
    ActionOutcome setClosing(bool closed);
    bool refuseWithout(bool granted);

    core::Store &m_store;
    core::Prompter &m_prompter;
};

} // namespace data
