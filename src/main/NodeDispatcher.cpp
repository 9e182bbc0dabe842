#include "main/NodeDispatcher.h"

#include "core/Flags.h"
#include "reports/ReportOpening.h"

#include "core/Prompter.h"
#include "core/SharedConnection.h"
#include "core/Store.h"
#include "core/SystemText.h"

namespace mainwindow {

using namespace Qt::StringLiterals;

namespace {

// Ends a click silently (a failed query, a missing column).
struct SilentEnd
{
};

// Swallows the messages of steps whose failure the click does not show.
class SilentPrompter : public core::Prompter
{
public:
    void information(const QString &, const QString &) override {}
    void error(const QString &, const QString &) override {}
    void plain(const QString &) override {}
    bool askYesNo(const QString &, const QString &, Icon) override { return false; }
};

const QString kAuditColumns = u",上传人,审核状态,审核人,审核时间"_s;

sql::RowSet read(core::Store &store, const QString &statement, const QVariantList &values = {})
{
    if (!store.sharedConnection)
        throw SilentEnd{};
    sql::Result<sql::RowSet> rows = store.sharedConnection->query(statement, values);
    if (!rows)
        throw SilentEnd{};
    return std::move(rows).value();
}

// The text of a column, `fallback` when NULL.
QString textOf(const sql::RowSet &rows, const QString &column, const QString &fallback = {},
               int row = 0)
{
    const QVariant value = rows.value(row, column);
    return value.isNull() ? fallback : value.toString();
}

bool isNullOrEmpty(const sql::RowSet &rows, const QString &column)
{
    const QVariant value = rows.value(0, column);
    return value.isNull() || value.toString().isEmpty();
}

int rowLimitOf(const sql::RowSet &rows, const QString &column, int row = 0)
{
    const QVariant value = rows.value(row, column);
    bool ok = false;
    const int limit = value.toString().trimmed().toInt(&ok);
    return value.isNull() || !ok ? 100 : limit;
}

const QStringList kQueryBar{u"Combo1"_s, u"Combo2"_s, u"Combo3"_s, u"Text1"_s, u"Text2"_s,
                            u"Text3"_s,  u"Label1"_s, u"Label2"_s, u"Command1"_s};

} // namespace

QStringList panelControlNames()
{
    return {u"Combo3"_s,  u"Combo1"_s,  u"Combo2"_s,   u"Text1"_s,    u"Label1"_s,  u"Text3"_s,
            u"Label2"_s,  u"Text2"_s,   u"Command1"_s, u"Command4"_s, u"Command2"_s, u"Combo4"_s,
            u"上传"_s,    u"结账"_s,    u"反结账"_s,   u"Combo5"_s,   u"Command3"_s, u"审核"_s,
            u"取消审核"_s, u"DataGrid1"_s, u"Label4"_s};
}

NodeDispatcher::NodeDispatcher(core::Store &store, core::Prompter &prompter, QString programFolder)
    : m_store(store), m_prompter(prompter), m_programFolder(std::move(programFolder))
{
}

PanelPlan NodeDispatcher::click(const QString &tag, const QString &caption)
{
    PanelPlan plan;
    const QString trimmed = tag.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'a')) {
        plan.untouched = true;
        return plan;
    }
    try {
        SilentPrompter silent;
        if (!core::SharedConnection::ReconnectIfNeeded(m_store, silent))
            throw SilentEnd{};
        m_store.report.reportCode.clear();
        // The row number: the characters after the kind letter (at most ten).
        const QString number = trimmed.mid(1, 10);
        bool numeric = false;
        number.toLongLong(&numeric);
        if (!numeric)
            throw SilentEnd{};
        if (m_store.viewMode == core::viewmode::lookData)
            dataView(plan, number);
        else if (m_store.viewMode == core::viewmode::manageData)
            manageMode(plan, number, caption);
        else
            reportMode(plan, number, caption);
    } catch (const SilentEnd &) {
        plan.hide({u"Label4"_s});
        plan.next = PanelPlan::Next::None;
    }
    return plan;
}

void NodeDispatcher::refuseUnlistedSource(const QString &name)
{
    m_prompter.information(core::standardTitle(),
                           core::text(core::TextKey::ReportSourceNotInDirectory).arg(name));
}

void NodeDispatcher::reportMode(PanelPlan &plan, const QString &number, const QString &caption)
{
    // The report row, the rights and the source tables are read the way every
    // report is opened (also by tianbiao-cli report); the panel shows the
    // status label while it is busy.
    reports::ReportOpening opening(
        m_store, m_prompter,
        [&plan](const QString &text) {
            if (text.isEmpty())
                plan.hide({u"Label4"_s});
            else
                plan.show({u"Label4"_s});
        },
        m_programFolder);
    switch (opening.open(number, caption).kind) {
    case reports::ReportOpening::Kind::QueryPanel:
        plan.next = PanelPlan::Next::ScriptPanel;
        break;
    case reports::ReportOpening::Kind::Workbook:
    case reports::ReportOpening::Kind::Word:
        // R9: the report builders take over.
        plan.next = PanelPlan::Next::BuildReport;
        break;
    case reports::ReportOpening::Kind::Ended:
        break;
    }
}

void NodeDispatcher::dataView(PanelPlan &plan, const QString &number)
{
    // V1
    const sql::RowSet row = read(
        m_store,
        u"SELECT 序号,接收数据最大行数,报表模板名称,数据源,多表数据源相同的字段,是否显示excel打开过程,"
        "接收数据工作表序号,打开工作表序号,启用代码生成报表界面,代码生成报表查询字段,"
        "代码生成打开工作表序号 FROM twomenu where 序号=?"_s,
        {number.toLongLong()});
    if (row.isEmpty())
        return;
    // V2
    if (!m_store.user.viewReportDataRange.covers(number)) {
        m_prompter.information(core::standardTitle(), m_store.settings.noPermissionText);
        return;
    }
    // V3
    plan.show(kQueryBar);
    plan.layout = PanelPlan::Layout::DataView;
    // V4
    if (row.value(0, u"报表模板名称"_s).isNull()) {
        m_prompter.information(core::standardTitle(),
                               core::text(core::TextKey::ReportTemplateNameMissing));
        return;
    }
    if (row.value(0, u"数据源"_s).isNull()) {
        m_prompter.information(core::standardTitle(),
                               core::text(core::TextKey::ReportDataSourceMissing));
        return;
    }
    const QString dataSource = textOf(row, u"数据源"_s);
    m_store.current.commonFields = textOf(row, u"多表数据源相同的字段"_s);
    plan.clearTexts = true;
    plan.combos[u"Combo3"_s] = {};

    core::CurrentTableContext &current = m_store.current;
    auto takeTable = [&current](const sql::RowSet &rows) {
        const QVariant fields = rows.value(0, u"查询字段"_s);
        current.currentFieldList = fields.isNull() ? u"*"_s : fields.toString();
        current.currentRowLimit = rowLimitOf(rows, u"默认打开行数"_s);
        current.currentAuditRequired = textOf(rows, u"报表数据是否要审核"_s, u"不要"_s);
    };
    auto itemOf = [](const sql::RowSet &rows) {
        QString item = textOf(rows, u"数据表在目录中名称"_s);
        item += u'/';
        item += textOf(rows, u"数据表文件名"_s);
        return item;
    };
    ComboContent tables;
    if (!dataSource.contains(u',')) {
        // V5
        const sql::RowSet source = read(
            m_store,
            u"Select datatable.数据表在目录中名称,datatable.数据表文件名,默认打开行数,报表数据是否要审核,"
            "设置日期格式的列,查询字段 From datatable,twomenu where "
            "datatable.数据表文件名=twomenu.数据源 and twomenu.数据源=?"_s,
            {dataSource});
        if (source.isEmpty()) {
            refuseUnlistedSource(dataSource);
            return;
        }
        takeTable(source);
        tables = {{itemOf(source)}, 0};
        current.currentTable = dataSource;
    } else {
        // V6
        tables.items << u"所有表"_s;
        QString firstTable;
        for (const QString &name : dataSource.split(u',')) {
            const sql::RowSet source = read(
                m_store,
                u"Select 数据表在目录中名称,数据表文件名,默认打开行数,报表数据是否要审核,"
                "设置日期格式的列,查询字段 From datatable where 数据表文件名=?"_s,
                {name});
            if (source.isEmpty())
                continue;
            if (firstTable.isEmpty()) {
                firstTable = textOf(source, u"数据表文件名"_s);
                takeTable(source);
            }
            tables.items << itemOf(source);
        }
        if (firstTable.isEmpty()) {
            refuseUnlistedSource(dataSource);
            return;
        }
        tables.current = 1;
        current.currentTable = firstTable;
    }
    plan.combos[u"Combo3"_s] = tables;

    // V7: read-only rows, audited only when the table needs audit.
    const QString where = current.currentAuditRequired == u"是" ? u"审核状态='已审核'"_s : QString();
    auto grid = std::make_unique<sql::RecordsetModel>(*m_store.sharedConnection);
    const QString statement = m_store.sharedConnection->dialect().selectNewest(
        current.currentFieldList, current.currentTable, current.currentRowLimit, where);
    if (!grid->load(statement))
        throw SilentEnd{};
    grid->setEditSwitches(false, false, false);
    plan.grid = std::move(grid);
    plan.show({u"DataGrid1"_s});

    // V8
    plan.combos[u"Combo2"_s] = {{u"包含"_s, u"等于"_s}, 0};
    const sql::RowSet fields = read(m_store, u"Select 查询字段 From datatable where 数据表文件名=?"_s,
                                    {current.currentTable});
    if (fields.isEmpty() || fields.value(0, u"查询字段"_s).isNull())
        throw SilentEnd{};
    plan.combos[u"Combo1"_s] = {textOf(fields, u"查询字段"_s).split(u','), 0};
}

void NodeDispatcher::manageMode(PanelPlan &plan, const QString &number, const QString &caption)
{
    core::CurrentTableContext &current = m_store.current;
    const core::SignedInUser &user = m_store.user;
    // M1
    plan.layout = PanelPlan::Layout::Manage;
    plan.clearTexts = true;
    current.currentAuditRequired.clear();
    // M2
    const sql::RowSet row = read(
        m_store,
        u"SELECT 序号,数据表文件名,上传excel名,查看部分字段,上传工作表序号,上传方式,报表数据是否要审核,"
        "默认打开行数,查询字段,结账状态 FROM datatable Where 序号 = ?"_s,
        {number.toLongLong()});
    if (row.isEmpty()) {
        m_prompter.error(core::standardTitle(), core::text(core::TextKey::DataTableNotFound));
        return;
    }
    current.currentTableNumber = QString::number(row.value(0, u"序号"_s).toLongLong());
    const QString &table = current.currentTableNumber;
    // M3
    if (!user.modifyDataRange.covers(table) && !user.auditRange.covers(table)
        && !user.closingRange.covers(table)) {
        m_prompter.information(core::standardTitle(), m_store.settings.noPermissionText);
        return;
    }
    // M4
    current.currentFieldList = isNullOrEmpty(row, u"查询字段"_s)
                                   ? u"*"_s
                                   : textOf(row, u"查询字段"_s) + kAuditColumns;
    current.currentShownFieldList = isNullOrEmpty(row, u"查看部分字段"_s)
                                        ? QString()
                                        : textOf(row, u"查看部分字段"_s) + kAuditColumns;
    current.currentClosingStatus = textOf(row, u"结账状态"_s).trimmed();
    const bool closed = current.currentClosingStatus == u"已结账";
    plan.show({closed ? u"反结账"_s : u"结账"_s});
    // M5
    const QString uploadMode = textOf(row, u"上传方式"_s).trimmed();
    if (row.value(0, u"数据表文件名"_s).isNull()) {
        m_prompter.information(core::standardTitle(),
                               core::text(core::TextKey::DataTableFileNameMissing));
        return;
    }
    if (row.value(0, u"上传excel名"_s).isNull()) {
        m_prompter.information(core::standardTitle(),
                               core::text(core::TextKey::UploadWorkbookNameMissing));
        return;
    }
    if (uploadMode != u"替换" && uploadMode != u"增加") {
        m_prompter.information(core::standardTitle(), core::text(core::TextKey::UploadModeInvalid));
        return;
    }
    current.currentTable = textOf(row, u"数据表文件名"_s);
    current.currentAuditRequired = textOf(row, u"报表数据是否要审核"_s, u"不要"_s).trimmed();
    current.currentRowLimit = rowLimitOf(row, u"默认打开行数"_s);
    if (!user.modifyDataRange.covers(table) && !user.auditRange.covers(table)) {
        m_prompter.information(core::standardTitle(), m_store.settings.noPermissionText);
        return;
    }
    // M6
    plan.show(kQueryBar);
    plan.show({u"Command2"_s, u"Command4"_s, u"Command3"_s, u"Combo4"_s, u"上传"_s});
    // M7
    plan.show({u"Combo5"_s});
    if (user.auditRange.covers(table) && current.currentAuditRequired == u"是")
        plan.show({u"审核"_s, u"取消审核"_s});
    // M8
    plan.combos[u"Combo3"_s] = {{caption + u'/' + current.currentTable}, 0};
    plan.combos[u"Combo1"_s] = {current.currentFieldList.split(u','), 0};
    plan.combos[u"Combo2"_s] = {{u"包含"_s, u"等于"_s}, 0};
    plan.combos[u"Combo4"_s] = {{u"替换"_s, u"增加"_s}, uploadMode == u"替换" ? 0 : 1};
    plan.combos[u"Combo5"_s] = {{u"当前查询"_s, u"全部"_s}, 0};
    // M9
    auto grid = std::make_unique<sql::RecordsetModel>(*m_store.sharedConnection);
    const bool editable = !closed && user.modifyDataRange.covers(table);
    grid->setEditSwitches(false, editable, editable);
    // M10
    const QString columns = current.currentShownFieldList.isEmpty() ? current.currentFieldList
                                                                     : current.currentShownFieldList;
    const QString statement = m_store.sharedConnection->dialect().selectNewest(
        columns, current.currentTable, current.currentRowLimit);
    if (!grid->load(statement, current.currentTable))
        throw SilentEnd{};
    // M11
    if (!user.uploadRange.covers(table))
        plan.disabled.insert(u"上传"_s);
    if (grid->rowCount() == 0) {
        plan.hide({u"Combo5"_s, u"Command3"_s, u"审核"_s, u"取消审核"_s});
        m_prompter.information(core::standardTitle(),
                               core::text(core::TextKey::ManageNoRowsLead) + caption
                                   + core::text(core::TextKey::ManageNoRowsAfterCaption)
                                   + core::text(core::TextKey::ManageNoRowsSentence));
        return;
    }
    if (current.currentFieldList.size() > 16) {
        for (int column = grid->columnCount() - 3; column < grid->columnCount(); ++column)
            grid->setColumnLocked(column, true);
    }
    plan.grid = std::move(grid);
    plan.show({u"DataGrid1"_s});
}

} // namespace mainwindow
