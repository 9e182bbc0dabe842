#pragma once

#include "data/QueryBar.h"
#include "platform/sql/Result.h"

#include <QString>
#include <QStringList>

namespace core {
class Store;
}

namespace sql {
class RecordsetModel;
}

namespace data {

// The grid statements of the query bar over the store's current-table
// context and shared connection (connected by the caller).
class DataBrowser
{
public:
    // "所有表", the first Combo3 item of a report with several sources.
    static QString allTables();

    // The grid's switches for the current table: only manage mode edits, and
    // only a table that is not closed and lies in the user's modify range
    // (rows are never added in the grid). Every grid takes them from here,
    // never from the grid it replaces.
    struct GridSwitches
    {
        bool add = false;
        bool remove = false;
        bool update = false;
    };
    static GridSwitches gridSwitches(const core::Store &store);

    // Locks the audit columns (上传人, 审核状态, 审核人, 审核时间) of `model`
    // by name, whatever the field list: nobody types an audit state.
    static void lockAuditColumns(sql::RecordsetModel &model);

    // The newest `limit` rows of `table` with `columns`, narrowed by `where`.
    static QString gridStatement(const core::Store &store, const QString &where = {});

    struct TableChoice
    {
        QStringList fieldItems; // Combo1's items, the first selected
        QString statement; // the grid's new statement; empty: keep the grid
    };

    // Table choice (Combo3): takes the table after the "/", reads its
    // 查询字段 into currentFieldList and gives Combo1's items. "所有表" keeps
    // the table and lists commonFields (or the no-common-fields item alone,
    // without reloading). A NULL 查询字段 or a failed read is an Error.
    static sql::Result<TableChoice> chooseTable(core::Store &store, const QString &item);

    // The query button's statement (audit piece when the table needs audit).
    static sql::Result<QString> queryStatement(core::Store &store, const QueryBarInput &input);

    // The columns "下载excel" writes: the shown list when the administrator
    // narrowed it (查看部分字段), else the current field list.
    static QString downloadColumns(const core::Store &store);

    // Every row the query bar selects (no row limit, no audit piece), newest
    // first, with downloadColumns(): what "下载excel" writes. Empty when the
    // query bar builds none.
    static sql::Result<QString> downloadStatement(core::Store &store, const QueryBarInput &input);

    // The statement that reloads the grid after an audit, un-audit or
    // deletion (no audit piece). Empty when the query bar builds none.
    static sql::Result<QString> refreshStatement(core::Store &store, const QueryBarInput &input);
};

} // namespace data
