#include "data/DataBrowser.h"

#include "core/Directory.h"
#include "core/Flags.h"
#include "core/SchemaTables.h"
#include "core/Store.h"
#include "platform/sql/RecordsetModel.h"

namespace data {

using namespace Qt::StringLiterals;

namespace {

sql::Connection *connectionOf(core::Store &store, sql::Error *error)
{
    if (!store.sharedConnection || !store.sharedConnection->isOpen()) {
        error->message = u"数据库未连接。"_s;
        return nullptr;
    }
    return store.sharedConnection.get();
}

sql::Result<QString> statementFor(
    core::Store &store, const QueryBarInput &input, SelectionKind kind)
{
    sql::Error error;
    sql::Connection *connection = connectionOf(store, &error);
    if (!connection)
        return error;
    const SelectionResult built = QueryBar::build(
        *connection, store.current.currentTable, input, kind, store.current.currentAuditRequired);
    switch (built.state) {
    case SelectionResult::State::Failed:
        return built.error;
    case SelectionResult::State::NoStatement:
        return QString();
    case SelectionResult::State::Built:
        break;
    }
    return DataBrowser::gridStatement(store, built.selection.where());
}

} // namespace

QString DataBrowser::allTables()
{
    return u"所有表"_s;
}

QString DataBrowser::gridStatement(const core::Store &store, const QString &where)
{
    const sql::Dialect &dialect = store.sharedConnection
        ? store.sharedConnection->dialect()
        : sql::Dialect::forBackend(sql::Backend::Sqlite);
    return dialect.selectNewest(store.current.currentFieldList, store.current.currentTable,
        store.current.currentRowLimit, where);
}

DataBrowser::GridSwitches DataBrowser::gridSwitches(const core::Store &store)
{
    GridSwitches switches;
    if (store.viewMode != core::viewmode::manageData)
        return switches;
    const core::CurrentTableContext &current = store.current;
    const bool editable = current.currentClosingStatus != u"已结账"
        && store.user.modifyDataRange.covers(current.currentTableNumber);
    switches.remove = editable;
    switches.update = editable;
    return switches;
}

void DataBrowser::lockAuditColumns(sql::RecordsetModel &model)
{
    for (const QString &name : core::SchemaTables::auditColumns()) {
        const int column = model.columnIndex(name);
        if (column >= 0)
            model.setColumnLocked(column, true);
    }
}

sql::Result<DataBrowser::TableChoice> DataBrowser::chooseTable(
    core::Store &store, const QString &item)
{
    sql::Error error;
    sql::Connection *connection = connectionOf(store, &error);
    if (!connection)
        return error;
    if (item.contains(u'/'))
        store.current.currentTable = item.section(u'/', 1, 1);

    const sql::Result<std::optional<core::DataTableRow>> row
        = core::Directory(*connection).dataTable(store.current.currentTable);
    if (!row)
        return row.error();
    if (row.value()) {
        const core::NullableText &fields = row.value()->queryFields;
        if (!fields)
            return sql::Error { u"数据表 %1 没有设置查询字段。"_s.arg(store.current.currentTable),
                {} };
        store.current.currentFieldList = *fields;
    }

    TableChoice choice;
    if (item == allTables()) {
        if (store.current.commonFields.isEmpty()) {
            choice.fieldItems = { QueryBar::noCommonFields() };
            return choice;
        }
        choice.fieldItems = store.current.commonFields.split(u',');
    } else {
        choice.fieldItems = store.current.currentFieldList.split(u',');
    }
    choice.statement = gridStatement(store);
    return choice;
}

sql::Result<QString> DataBrowser::queryStatement(core::Store &store, const QueryBarInput &input)
{
    return statementFor(store, input, SelectionKind::Query);
}

QString DataBrowser::downloadColumns(const core::Store &store)
{
    const core::CurrentTableContext &current = store.current;
    return current.currentShownFieldList.isEmpty() ? current.currentFieldList
                                                   : current.currentShownFieldList;
}

sql::Result<QString> DataBrowser::downloadStatement(core::Store &store, const QueryBarInput &input)
{
    sql::Error error;
    sql::Connection *connection = connectionOf(store, &error);
    if (!connection)
        return error;
    const SelectionResult built
        = QueryBar::build(*connection, store.current.currentTable, input, SelectionKind::Change);
    switch (built.state) {
    case SelectionResult::State::Failed:
        return built.error;
    case SelectionResult::State::NoStatement:
        return QString();
    case SelectionResult::State::Built:
        break;
    }
    QString statement = u"select  "_s + downloadColumns(store) + u" from "_s
        + connection->dialect().identifier(store.current.currentTable);
    if (!built.selection.isEmpty())
        statement += u" where "_s + built.selection.where();
    statement += u" order by 序号 desc"_s;
    return statement;
}

sql::Result<QString> DataBrowser::refreshStatement(core::Store &store, const QueryBarInput &input)
{
    return statementFor(store, input, SelectionKind::Change);
}

} // namespace data
