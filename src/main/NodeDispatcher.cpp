#include "main/NodeDispatcher.h"

#include "core/Flags.h"
#include "reports/ReportOpening.h"

#include "core/Directory.h"
#include "core/Prompter.h"
#include "core/SharedConnection.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "data/DataBrowser.h"

namespace mainwindow {

using namespace Qt::StringLiterals;

namespace {

// Ends a click silently (a failed query, a missing column).
struct SilentEnd
{ };

// Swallows the messages of steps whose failure the click does not show.
class SilentPrompter : public core::Prompter
{
public:
    void information(const QString &, const QString &) override { }
    void error(const QString &, const QString &) override { }
    void plain(const QString &) override { }
    bool askYesNo(const QString &, const QString &, Icon) override { return false; }
};

const QString kAuditColumns = u",上传人,审核状态,审核人,审核时间"_s;

// A directory read; a failed one ends the click silently.
template <typename T> T read(sql::Result<T> result)
{
    if (!result)
        throw SilentEnd {};
    return std::move(result).value();
}

core::Directory directoryOf(core::Store &store)
{
    if (!store.sharedConnection)
        throw SilentEnd {};
    return core::Directory(*store.sharedConnection);
}

// The text of a column, `fallback` when NULL.
QString textOf(const core::NullableText &value, const QString &fallback = {})
{
    return value.value_or(fallback);
}

bool isNullOrEmpty(const core::NullableText &value)
{
    return !value || value->isEmpty();
}

int rowLimitOf(const core::NullableNumber &value)
{
    return static_cast<int>(value.value_or(100));
}

const QStringList kQueryBar { u"Combo1"_s, u"Combo2"_s, u"Combo3"_s, u"Text1"_s, u"Text2"_s,
    u"Text3"_s, u"Label1"_s, u"Label2"_s, u"Command1"_s };

} // namespace

QStringList panelControlNames()
{
    return { u"Combo3"_s, u"Combo1"_s, u"Combo2"_s, u"Text1"_s, u"Label1"_s, u"Text3"_s,
        u"Label2"_s, u"Text2"_s, u"Command1"_s, u"Command4"_s, u"Command2"_s, u"Combo4"_s,
        u"上传"_s, u"结账"_s, u"反结账"_s, u"Combo5"_s, u"Command3"_s, u"审核"_s, u"取消审核"_s,
        u"DataGrid1"_s, u"Label4"_s };
}

NodeDispatcher::NodeDispatcher(core::Store &store, core::Prompter &prompter, QString programFolder)
    : m_store(store)
    , m_prompter(prompter)
    , m_programFolder(std::move(programFolder))
{ }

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
            throw SilentEnd {};
        m_store.report.reportCode.clear();
        // The row number: the characters after the kind letter (at most ten).
        const QString number = trimmed.mid(1, 10);
        bool numeric = false;
        number.toLongLong(&numeric);
        if (!numeric)
            throw SilentEnd {};
        if (m_store.viewMode == core::viewmode::lookData)
            dataView(plan, number);
        else if (m_store.viewMode == core::viewmode::manageData)
            manageMode(plan, number, caption);
        else
            reportMode(plan, number, caption);
    } catch (const SilentEnd &) {
        plan.hide({ u"Label4"_s });
        plan.next = PanelPlan::Next::None;
    }
    return plan;
}

void NodeDispatcher::refuseUnlistedSource(const QString &name)
{
    m_prompter.information(
        core::standardTitle(), core::text(core::TextKey::ReportSourceNotInDirectory).arg(name));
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
                plan.hide({ u"Label4"_s });
            else
                plan.show({ u"Label4"_s });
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
    const core::Directory directory = directoryOf(m_store);
    const std::optional<core::ReportRow> row = read(directory.report(number.toLongLong()));
    if (!row)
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
    if (!row->templateName) {
        m_prompter.information(
            core::standardTitle(), core::text(core::TextKey::ReportTemplateNameMissing));
        return;
    }
    if (!row->dataSource) {
        m_prompter.information(
            core::standardTitle(), core::text(core::TextKey::ReportDataSourceMissing));
        return;
    }
    const QString dataSource = textOf(row->dataSource);
    m_store.current.commonFields = textOf(row->commonFields);
    plan.clearTexts = true;
    plan.combos[u"Combo3"_s] = {};

    core::CurrentTableContext &current = m_store.current;
    auto takeTable = [&current](const core::DataTableRow &table) {
        current.currentFieldList = textOf(table.queryFields, u"*"_s);
        current.currentRowLimit = rowLimitOf(table.defaultRows);
        current.currentAuditRequired = textOf(table.auditRequired, u"不要"_s);
    };
    auto itemOf = [](const core::DataTableRow &table) -> QString {
        return textOf(table.directoryName) + u'/' + textOf(table.tableFileName);
    };
    ComboContent tables;
    if (!dataSource.contains(u',')) {
        // V5
        const std::optional<core::DataTableRow> source = read(directory.dataTable(dataSource));
        if (!source) {
            refuseUnlistedSource(dataSource);
            return;
        }
        takeTable(*source);
        tables = { { itemOf(*source) }, 0 };
        current.currentTable = dataSource;
    } else {
        // V6
        tables.items << u"所有表"_s;
        QString firstTable;
        for (const QString &name : dataSource.split(u',')) {
            const std::optional<core::DataTableRow> source
                = read(directory.dataTable(name.trimmed()));
            if (!source)
                continue;
            if (firstTable.isEmpty()) {
                firstTable = textOf(source->tableFileName);
                takeTable(*source);
            }
            tables.items << itemOf(*source);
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
    const QString where
        = current.currentAuditRequired == u"是" ? u"审核状态='已审核'"_s : QString();
    auto grid = std::make_unique<sql::RecordsetModel>(*m_store.sharedConnection);
    const QString statement = m_store.sharedConnection->dialect().selectNewest(
        current.currentFieldList, current.currentTable, current.currentRowLimit, where);
    if (!grid->load(statement))
        throw SilentEnd {};
    grid->setEditSwitches(false, false, false);
    plan.grid = std::move(grid);
    plan.show({ u"DataGrid1"_s });

    // V8
    plan.combos[u"Combo2"_s] = { { u"包含"_s, u"等于"_s }, 0 };
    const std::optional<core::DataTableRow> fields
        = read(directory.dataTable(current.currentTable));
    if (!fields || !fields->queryFields)
        throw SilentEnd {};
    plan.combos[u"Combo1"_s] = { fields->queryFields->split(u','), 0 };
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
    const std::optional<core::DataTableRow> row
        = read(directoryOf(m_store).dataTable(number.toLongLong()));
    if (!row) {
        m_prompter.error(core::standardTitle(), core::text(core::TextKey::DataTableNotFound));
        return;
    }
    current.currentTableNumber = QString::number(row->number);
    const QString &table = current.currentTableNumber;
    // M3
    if (!user.modifyDataRange.covers(table) && !user.auditRange.covers(table)
        && !user.closingRange.covers(table)) {
        m_prompter.information(core::standardTitle(), m_store.settings.noPermissionText);
        return;
    }
    // M4
    current.currentFieldList
        = isNullOrEmpty(row->queryFields) ? u"*"_s : *row->queryFields + kAuditColumns;
    current.currentShownFieldList
        = isNullOrEmpty(row->shownFields) ? QString() : *row->shownFields + kAuditColumns;
    current.currentClosingStatus = textOf(row->closingStatus).trimmed();
    const bool closed = current.currentClosingStatus == u"已结账";
    plan.show({ closed ? u"反结账"_s : u"结账"_s });
    // M5
    const QString uploadMode = textOf(row->uploadMode).trimmed();
    if (!row->tableFileName) {
        m_prompter.information(
            core::standardTitle(), core::text(core::TextKey::DataTableFileNameMissing));
        return;
    }
    if (!row->uploadWorkbook) {
        m_prompter.information(
            core::standardTitle(), core::text(core::TextKey::UploadWorkbookNameMissing));
        return;
    }
    if (uploadMode != u"替换" && uploadMode != u"增加") {
        m_prompter.information(core::standardTitle(), core::text(core::TextKey::UploadModeInvalid));
        return;
    }
    current.currentTable = *row->tableFileName;
    current.currentAuditRequired = textOf(row->auditRequired, u"不要"_s).trimmed();
    current.currentRowLimit = rowLimitOf(row->defaultRows);
    if (!user.modifyDataRange.covers(table) && !user.auditRange.covers(table)) {
        m_prompter.information(core::standardTitle(), m_store.settings.noPermissionText);
        return;
    }
    // M6
    plan.show(kQueryBar);
    plan.show({ u"Command2"_s, u"Command4"_s, u"Command3"_s, u"Combo4"_s, u"上传"_s });
    // M7
    plan.show({ u"Combo5"_s });
    if (user.auditRange.covers(table) && current.currentAuditRequired == u"是")
        plan.show({ u"审核"_s, u"取消审核"_s });
    // M8
    plan.combos[u"Combo3"_s] = { { caption + u'/' + current.currentTable }, 0 };
    plan.combos[u"Combo1"_s] = { current.currentFieldList.split(u','), 0 };
    plan.combos[u"Combo2"_s] = { { u"包含"_s, u"等于"_s }, 0 };
    plan.combos[u"Combo4"_s] = { { u"替换"_s, u"增加"_s }, uploadMode == u"替换" ? 0 : 1 };
    plan.combos[u"Combo5"_s] = { { u"当前查询"_s, u"全部"_s }, 0 };
    // M9
    auto grid = std::make_unique<sql::RecordsetModel>(*m_store.sharedConnection);
    const data::DataBrowser::GridSwitches switches = data::DataBrowser::gridSwitches(m_store);
    grid->setEditSwitches(switches.add, switches.remove, switches.update);
    // M10
    const QString columns = current.currentShownFieldList.isEmpty() ? current.currentFieldList
                                                                    : current.currentShownFieldList;
    const QString statement = m_store.sharedConnection->dialect().selectNewest(
        columns, current.currentTable, current.currentRowLimit);
    if (!grid->load(statement, current.currentTable))
        throw SilentEnd {};
    // M11
    if (!user.uploadRange.covers(table))
        plan.disabled.insert(u"上传"_s);
    data::DataBrowser::lockAuditColumns(*grid);
    // The grid is replaced also when the table is empty: the previous
    // table's rows and switches must not stay behind.
    plan.grid = std::move(grid);
    if (plan.grid->rowCount() == 0) {
        plan.hide({ u"Combo5"_s, u"Command3"_s, u"审核"_s, u"取消审核"_s, u"DataGrid1"_s });
        m_prompter.information(core::standardTitle(),
            core::text(core::TextKey::ManageNoRowsLead) + caption
                + core::text(core::TextKey::ManageNoRowsAfterCaption)
                + core::text(core::TextKey::ManageNoRowsSentence));
        return;
    }
    plan.show({ u"DataGrid1"_s });
}

} // namespace mainwindow
