#include "core/Directory.h"

#include "core/SchemaTables.h"
#include "platform/sql/Connection.h"
#include "platform/sql/Dialect.h"

namespace core {

using namespace Qt::StringLiterals;

namespace {

// The columns of a directory table in schema order, quoted for the backend.
QString columnList(const sql::Connection &connection, const QString &table)
{
    QStringList names;
    for (const sql::ColumnDefinition &column : SchemaTables::table(table).columns)
        names << connection.dialect().identifier(column.name);
    return names.join(u',');
}

// One row of a RowSet read by column name.
class RowReader
{
public:
    RowReader(const sql::RowSet &rows, int row)
        : m_rows(rows)
        , m_row(row)
    { }

    NullableText text(const QString &column) const
    {
        const QVariant value = m_rows.value(m_row, column);
        if (value.isNull())
            return std::nullopt;
        return value.toString();
    }

    // A number column; a blank or a text that is no number (SQLite keeps
    // what was written) reads as NULL, so the caller's default applies.
    NullableNumber number(const QString &column) const
    {
        const QVariant value = m_rows.value(m_row, column);
        if (value.isNull())
            return std::nullopt;
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return std::nullopt;
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return n;
        const double d = text.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return static_cast<qint64>(d);
    }

private:
    const sql::RowSet &m_rows;
    int m_row;
};

ReportRow reportRow(const RowReader &r)
{
    ReportRow row;
    row.number = r.number(u"序号"_s).value_or(0);
    row.category = r.number(u"隶属一级菜单序号"_s);
    row.name = r.text(u"报表名称"_s).value_or(QString());
    row.order = r.number(u"排序"_s);
    row.shown = r.text(u"显示"_s);
    row.templateName = r.text(u"报表模板名称"_s);
    row.openPassword = r.text(u"打开excel密码"_s);
    row.wordFolder = r.text(u"生成word保存路径"_s);
    row.dataSource = r.text(u"数据源"_s);
    row.commonFields = r.text(u"多表数据源相同的字段"_s);
    row.receivingSheets = r.text(u"接收数据工作表序号"_s);
    row.rowLimit = r.number(u"接收数据最大行数"_s);
    row.openSheet = r.number(u"打开工作表序号"_s);
    row.showOpening = r.text(u"是否显示excel打开过程"_s);
    row.scriptPanel = r.text(u"启用代码生成报表界面"_s);
    row.queryPanelFields = r.text(u"代码生成报表查询字段"_s);
    row.queryPanelCaptions = r.text(u"代码生成报表查询字段显示名称"_s);
    for (int page = 0; page < 5; ++page)
        row.codePages[page] = r.text(u"代码内容%1"_s.arg(page + 1));
    row.scriptOpenSheet = r.number(u"代码生成打开工作表序号"_s);
    for (int n = 0; n < 4; ++n) {
        row.statements[n] = r.text(u"sql%1"_s.arg(n + 1));
        row.targets[n] = r.text(u"sql%1表号行号列号"_s.arg(n + 1));
        row.statementDateColumns[n] = r.text(u"sql%1设置日期格式的列"_s.arg(n + 1));
    }
    return row;
}

DataTableRow dataTableRow(const RowReader &r)
{
    DataTableRow row;
    row.number = r.number(u"序号"_s).value_or(0);
    row.category = r.number(u"隶属一级菜单序号"_s);
    row.directoryName = r.text(u"数据表在目录中名称"_s);
    row.tableFileName = r.text(u"数据表文件名"_s);
    row.shownFields = r.text(u"查看部分字段"_s);
    row.order = r.number(u"排序"_s);
    row.shown = r.text(u"显示"_s);
    row.defaultRows = r.number(u"默认打开行数"_s);
    row.uploadWorkbook = r.text(u"上传excel名"_s);
    row.uploadSheet = r.number(u"上传工作表序号"_s);
    row.uploadMode = r.text(u"上传方式"_s);
    row.uploadMaxRows = r.number(u"一次上传最大行数"_s);
    row.auditRequired = r.text(u"报表数据是否要审核"_s);
    row.dateColumns = r.text(u"设置日期格式的列"_s);
    row.numberColumns = r.text(u"设置数值格式的列"_s);
    row.renameLock = r.text(u"禁止上传时修改字段名"_s);
    row.queryFields = r.text(u"查询字段"_s);
    row.uploadCode = r.text(u"上传时整理数据代码"_s);
    row.cleanupCode = r.text(u"日常手工整理数据代码"_s);
    row.closingStatus = r.text(u"结账状态"_s);
    return row;
}

CategoryRow categoryRow(const RowReader &r)
{
    CategoryRow row;
    row.number = r.number(u"序号"_s).value_or(0);
    row.system = r.text(u"所属系统"_s);
    row.name = r.text(u"分类名称"_s);
    row.parent = r.number(u"上级分类序号"_s);
    row.order = r.number(u"排序"_s);
    row.shown = r.text(u"显示"_s);
    row.expanded = r.text(u"是否展开菜单"_s);
    return row;
}

template <typename Row, typename Make>
sql::Result<QList<Row>> readRows(sql::Connection &connection, const QString &table,
    const QString &where, const QVariantList &values, Make make)
{
    QString statement = u"SELECT "_s + columnList(connection, table) + u" FROM "_s + table;
    if (!where.isEmpty())
        statement += u" WHERE "_s + where;
    statement += u" ORDER BY "_s + connection.dialect().identifier(u"序号"_s);
    sql::Result<sql::RowSet> rows = connection.query(statement, values);
    if (!rows)
        return rows.error();
    QList<Row> result;
    result.reserve(rows->rows.size());
    for (int i = 0; i < rows->rows.size(); ++i)
        result << make(RowReader(*rows, i));
    return result;
}

template <typename Row> sql::Result<std::optional<Row>> firstOf(sql::Result<QList<Row>> rows)
{
    if (!rows)
        return rows.error();
    if (rows->isEmpty())
        return std::optional<Row>();
    return std::optional<Row>(rows->first());
}

} // namespace

sql::Result<std::optional<ReportRow>> Directory::report(qint64 number) const
{
    return firstOf(
        readRows<ReportRow>(m_connection, u"twomenu"_s, u"序号=?"_s, { number }, reportRow));
}

sql::Result<std::optional<qint64>> Directory::reportNumber(const QString &name) const
{
    sql::Result<sql::RowSet> rows = m_connection.query(
        u"select 序号 from twomenu where 报表名称=? order by 序号"_s, { name });
    if (!rows)
        return rows.error();
    if (rows->isEmpty())
        return std::optional<qint64>();
    return std::optional<qint64>(rows->rows.first().first().toLongLong());
}

sql::Result<QList<ReportRow>> Directory::reports() const
{
    return readRows<ReportRow>(m_connection, u"twomenu"_s, {}, {}, reportRow);
}

sql::Result<std::optional<DataTableRow>> Directory::dataTable(const QString &tableFileName) const
{
    return firstOf(readRows<DataTableRow>(
        m_connection, u"datatable"_s, u"数据表文件名=?"_s, { tableFileName }, dataTableRow));
}

sql::Result<std::optional<DataTableRow>> Directory::dataTable(qint64 number) const
{
    return firstOf(readRows<DataTableRow>(
        m_connection, u"datatable"_s, u"序号=?"_s, { number }, dataTableRow));
}

sql::Result<QList<DataTableRow>> Directory::dataTables() const
{
    return readRows<DataTableRow>(m_connection, u"datatable"_s, {}, {}, dataTableRow);
}

sql::Result<QList<CategoryRow>> Directory::categories() const
{
    return readRows<CategoryRow>(m_connection, u"onemenu"_s, {}, {}, categoryRow);
}

sql::Result<QList<ReportRow>> Directory::shownReports() const
{
    QStringList columns;
    for (const sql::ColumnDefinition &column : SchemaTables::table(u"twomenu"_s).columns)
        columns << u"twomenu."_s + m_connection.dialect().identifier(column.name);
    sql::Result<sql::RowSet> rows = m_connection.query(u"SELECT "_s + columns.join(u',')
            + u" FROM twomenu, onemenu WHERE twomenu.隶属一级菜单序号 = onemenu.序号 AND "
              u"twomenu.显示 = ? ORDER BY onemenu.排序, twomenu.排序, twomenu.序号"_s,
        { u"显示"_s });
    if (!rows)
        return rows.error();
    QList<ReportRow> result;
    for (int i = 0; i < rows->rows.size(); ++i)
        result << reportRow(RowReader(*rows, i));
    return result;
}

sql::Result<QList<DataTableRow>> Directory::shownDataTables() const
{
    return readRows<DataTableRow>(
        m_connection, u"datatable"_s, u"显示=?"_s, { u"显示"_s }, dataTableRow);
}

sql::Result<QList<DataTableRow>> Directory::dataTablesNamed(const QString &directoryName) const
{
    return readRows<DataTableRow>(
        m_connection, u"datatable"_s, u"数据表在目录中名称=?"_s, { directoryName }, dataTableRow);
}

sql::Status Directory::addCategory()
{
    const sql::Result<qint64> done = m_connection.execute(
        u"insert into onemenu (所属系统,分类名称,上级分类序号,排序,显示,是否展开菜单) "
        u"values(?,?,?,?,?,?)"_s,
        { u""_s, u"一级菜单"_s, QVariant(0), QVariant(100), u"显示"_s, u"是"_s });
    if (!done)
        return done.error();
    return {};
}

sql::Result<qint64> Directory::addReport()
{
    const sql::Result<QVariant> highest = m_connection.scalar(u"select max(序号) from twomenu"_s);
    if (!highest)
        return highest.error();
    const qint64 n = highest->isNull() ? 1 : highest->toLongLong() + 1;
    const sql::Result<qint64> done = m_connection.execute(
        u"insert into twomenu (隶属一级菜单序号,报表名称,排序,显示,报表模板名称,打开excel密码,"
        u"生成word保存路径,数据源,多表数据源相同的字段,接收数据工作表序号,接收数据最大行数,"
        u"打开工作表序号,是否显示excel打开过程,启用代码生成报表界面,代码生成报表查询字段,"
        u"代码生成报表查询字段显示名称,代码内容1,代码内容2,代码内容3,代码内容4,代码内容5,"
        u"代码生成打开工作表序号) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s,
        { QVariant(1), QString(u"新报表"_s + QString::number(n)), QVariant(1), u"显示"_s,
            u"报表模板/新报表模板.xltx"_s, u""_s, u""_s, u"数据表名"_s, u"月份"_s, u"3"_s,
            QVariant(100), QVariant(1), u"是"_s, u""_s, u""_s, u""_s, u""_s, u""_s, u""_s, u""_s,
            u""_s, QVariant(2) });
    if (!done)
        return done.error();
    return n;
}

sql::Result<qint64> Directory::addDataTable()
{
    const sql::Result<QVariant> highest = m_connection.scalar(u"select max(序号) from datatable"_s);
    if (!highest)
        return highest.error();
    qint64 n = highest->isNull() ? 0 : highest->toLongLong() + 1;
    for (;;) {
        const sql::Result<QVariant> named
            = m_connection.scalar(u"select count(*) from datatable where 数据表文件名=?"_s,
                { SchemaTables::userTableName(int(n)) });
        if (!named)
            return named.error();
        if (named->toLongLong() == 0)
            break;
        ++n;
    }
    const sql::Result<qint64> done = m_connection.execute(
        u"insert into datatable "
        u"(隶属一级菜单序号,数据表在目录中名称,数据表文件名,查看部分字段,排序,"
        u"显示,默认打开行数,上传excel名,上传工作表序号,上传方式,一次上传最大行数,"
        u"报表数据是否要审核,"
        u"设置日期格式的列,设置数值格式的列,禁止上传时修改字段名,查询字段,上传时整理数据代码,"
        u"日常手工整理数据代码,结账状态) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s,
        { QVariant(1), QString(u"新数据表"_s + QString::number(n)),
            SchemaTables::userTableName(int(n)), u""_s, QVariant(1), u"显示"_s, QVariant(100),
            u"数据录入.xls"_s, QVariant(1), u"替换"_s, QVariant(100), u""_s, u""_s, u""_s, u""_s,
            u"序号"_s, u""_s, u""_s, u""_s });
    if (!done)
        return done.error();
    return n;
}

sql::Result<qint64> Directory::saveReportCode(
    qint64 number, bool scriptPanel, const QStringList &storedPages)
{
    QVariantList values { scriptPanel ? u"是"_s : u"否"_s };
    for (int page = 0; page < 5; ++page)
        values << storedPages.value(page);
    values << number;
    return m_connection.execute(
        u"update twomenu set 启用代码生成报表界面=?,代码内容1=?,代码内容2=?,"
        u"代码内容3=?,代码内容4=?,代码内容5=? where 序号=?"_s,
        values);
}

sql::Result<qint64> Directory::saveCleanupCode(
    qint64 number, const QString &uploadCode, const QString &cleanupCode)
{
    return m_connection.execute(
        u"update datatable set 上传时整理数据代码=?,日常手工整理数据代码=? where 序号=?"_s,
        { uploadCode, cleanupCode, number });
}

} // namespace core
