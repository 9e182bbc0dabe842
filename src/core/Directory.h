#pragma once

#include "platform/sql/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sql {
class Connection;
}

namespace core {

// A column that may hold NULL.
using NullableText = std::optional<QString>;
using NullableNumber = std::optional<qint64>;

// A row of onemenu: a category of the navigation tree.
struct CategoryRow
{
    qint64 number = 0; // 序号
    NullableText system; // 所属系统
    NullableText name; // 分类名称
    NullableNumber parent; // 上级分类序号
    NullableNumber order; // 排序
    NullableText shown; // 显示
    NullableText expanded; // 是否展开菜单
};

// A row of twomenu: a report.
struct ReportRow
{
    qint64 number = 0; // 序号
    NullableNumber category; // 隶属一级菜单序号
    QString name; // 报表名称
    NullableNumber order; // 排序
    NullableText shown; // 显示
    NullableText templateName; // 报表模板名称
    NullableText openPassword; // 打开excel密码
    NullableText wordFolder; // 生成word保存路径
    NullableText dataSource; // 数据源
    NullableText commonFields; // 多表数据源相同的字段
    NullableText receivingSheets; // 接收数据工作表序号
    NullableNumber rowLimit; // 接收数据最大行数
    NullableNumber openSheet; // 打开工作表序号
    NullableText showOpening; // 是否显示excel打开过程
    NullableText scriptPanel; // 启用代码生成报表界面
    NullableText queryPanelFields; // 代码生成报表查询字段
    NullableText queryPanelCaptions; // 代码生成报表查询字段显示名称
    NullableText codePages[5]; // 代码内容1 … 代码内容5, stored form ("'" as "///")
    NullableNumber scriptOpenSheet; // 代码生成打开工作表序号
    NullableText statements[4]; // sql1 … sql4
    NullableText targets[4]; // sqlN表号行号列号
    NullableText statementDateColumns[4]; // sqlN设置日期格式的列
};

// A row of datatable: a data table of the directory.
struct DataTableRow
{
    qint64 number = 0; // 序号
    NullableNumber category; // 隶属一级菜单序号
    NullableText directoryName; // 数据表在目录中名称
    NullableText tableFileName; // 数据表文件名
    NullableText shownFields; // 查看部分字段
    NullableNumber order; // 排序
    NullableText shown; // 显示
    NullableNumber defaultRows; // 默认打开行数
    NullableText uploadWorkbook; // 上传excel名
    NullableNumber uploadSheet; // 上传工作表序号
    NullableText uploadMode; // 上传方式
    NullableNumber uploadMaxRows; // 一次上传最大行数
    NullableText auditRequired; // 报表数据是否要审核
    NullableText dateColumns; // 设置日期格式的列
    NullableText numberColumns; // 设置数值格式的列
    NullableText renameLock; // 禁止上传时修改字段名
    NullableText queryFields; // 查询字段
    NullableText uploadCode; // 上传时整理数据代码, stored form
    NullableText cleanupCode; // 日常手工整理数据代码, stored form
    NullableText closingStatus; // 结账状态
};

// Reads and writes the directory tables (onemenu, twomenu, datatable) as
// typed rows, so that no window or report writes their statements itself.
// Values are always bound. Every call returns the backend's error when the
// statement fails; a row that does not exist is an empty optional.
class Directory
{
public:
    explicit Directory(sql::Connection &connection)
        : m_connection(connection)
    { }

    // The report with 序号 `number`.
    sql::Result<std::optional<ReportRow>> report(qint64 number) const;
    // The lowest 序号 of a report named `name`.
    sql::Result<std::optional<qint64>> reportNumber(const QString &name) const;
    // Every report, by 序号.
    sql::Result<QList<ReportRow>> reports() const;

    // The data table whose 数据表文件名 is `tableFileName` (the first by 序号).
    sql::Result<std::optional<DataTableRow>> dataTable(const QString &tableFileName) const;
    // The data table with 序号 `number`.
    sql::Result<std::optional<DataTableRow>> dataTable(qint64 number) const;
    // Every data table, by 序号.
    sql::Result<QList<DataTableRow>> dataTables() const;

    // Every category, by 序号.
    sql::Result<QList<CategoryRow>> categories() const;

    // The reports the report code editor offers: shown (显示 "显示") and in
    // an existing category, by the category's 排序, then the report's.
    sql::Result<QList<ReportRow>> shownReports() const;
    // The data tables shown in the tree (显示 "显示"), by 序号.
    sql::Result<QList<DataTableRow>> shownDataTables() const;
    // The data tables whose 数据表在目录中名称 is exactly `directoryName`,
    // by 序号.
    sql::Result<QList<DataTableRow>> dataTablesNamed(const QString &directoryName) const;

    // "增加分类": a top-level category 一级菜单 (排序 100, shown, expanded).
    sql::Status addCategory();
    // "增加报表": N is the highest 序号 plus 1, 1 when there is no report;
    // adds the report 新报表N with the default settings. Returns N.
    sql::Result<qint64> addReport();
    // "增加数据表" (the directory row only): n is the highest 序号 plus 1, 0
    // for an empty directory, moved on while another row already names the
    // table "table" + n; adds 新数据表n pointing at table n. Returns n.
    sql::Result<qint64> addDataTable();

    // The query-panel switch ("是"/"否") and the five code pages (stored
    // form) of the report with 序号 `number`. Returns the rows updated (0
    // when there is no such report).
    sql::Result<qint64> saveReportCode(
        qint64 number, bool scriptPanel, const QStringList &storedPages);
    // Both cleanup scripts (stored form) of the data table with 序号
    // `number`. Returns the rows updated.
    sql::Result<qint64> saveCleanupCode(
        qint64 number, const QString &uploadCode, const QString &cleanupCode);

private:
    sql::Connection &m_connection;
};

} // namespace core
