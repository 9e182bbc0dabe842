#include "core/DemoRows.h"

#include "platform/sql/Connection.h"

#include <QDate>
#include <QStringList>

namespace core {

using namespace Qt::StringLiterals;

namespace {

using Rows = QList<QStringList>;

Rows employees()
{
    const QStringList surnames { u"王"_s, u"李"_s, u"张"_s, u"刘"_s, u"陈"_s, u"杨"_s, u"赵"_s,
        u"黄"_s, u"周"_s, u"吴"_s };
    const QStringList givenNames { u"伟"_s, u"芳"_s, u"娜"_s, u"敏"_s, u"静"_s, u"强"_s, u"磊"_s,
        u"洋"_s, u"艳"_s, u"军"_s, u"杰"_s, u"丽"_s };
    const QStringList departments { u"行政部"_s, u"财务部"_s, u"销售部"_s, u"生产部"_s,
        u"技术部"_s };
    const QStringList educations { u"高中"_s, u"大专"_s, u"本科"_s, u"硕士"_s };
    Rows rows;
    for (int i = 0; i < 30; ++i) {
        const QDate hired = QDate(2012, 3, 1).addDays(i * 137);
        const QString name
            = surnames.at(i % surnames.size()) + givenNames.at((i * 7) % givenNames.size());
        const QString gender = (i % 3 == 1) ? u"女"_s : u"男"_s;
        const int age = 23 + (i * 11) % 32;
        const QString education = educations.at((i * 5 + 2) % educations.size());
        const int salary
            = 4200 + ((i * 733) % 9000) / 100 * 100 + (education == u"硕士" ? 3000 : 0);
        rows << QStringList { hired.toString(u"yyyy-MM-dd"_s), name,
            departments.at(i % departments.size()), gender, QString::number(age), education,
            QString::number(salary) };
    }
    return rows;
}

Rows costVolumeProfit()
{
    Rows rows;
    for (int month = 1; month <= 12; ++month) {
        const int volume = 8000 + month * 350 + (month % 4) * 600;
        const double price = 45.0 + (month % 3) * 0.5;
        const int fixedCost = 120000 + (month > 6 ? 8000 : 0);
        const double variableCost = 27.5 + (month % 5) * 0.3;
        rows << QStringList { u"2025-%1"_s.arg(month, 2, 10, QChar(u'0')), QString::number(volume),
            QString::number(price, 'f', 2), QString::number(fixedCost),
            QString::number(variableCost, 'f', 2) };
    }
    return rows;
}

Rows financialStatements()
{
    Rows rows;
    for (int i = 0; i < 24; ++i) {
        const QDate month(2024 + i / 12, i % 12 + 1, 1);
        const double revenue = 1200000.0 + i * 25000.0 + (i % 3) * 40000.0;
        const double cost = revenue * (0.62 - (i % 4) * 0.01);
        const double expenses = 180000.0 + (i % 6) * 5000.0;
        const double netProfit = (revenue - cost - expenses) * 0.75;
        const double equity = 6000000.0 + i * 60000.0;
        const double liabilities = 3500000.0 + (i % 5) * 90000.0;
        const auto money = [](double value) { return QString::number(value, 'f', 2); };
        rows << QStringList { month.addMonths(1).addDays(-1).toString(u"yyyy-MM-dd"_s),
            money(revenue), money(cost), money(expenses), money(netProfit),
            money(equity + liabilities), money(liabilities), money(equity) };
    }
    return rows;
}

sql::Status fill(sql::Connection &connection, int table, const Rows &rows)
{
    const QString name = u"table"_s + QString::number(table);
    const QStringList captions = DemoRows::captions(table);
    const sql::Dialect &dialect = connection.dialect();
    for (int k = 0; k < captions.size(); ++k) {
        sql::Result<qint64> renamed = connection.execute(
            dialect.renameColumn(name, u"字段"_s + QString::number(k + 1), captions.at(k)));
        if (!renamed)
            return renamed.error();
    }
    sql::Result<qint64> listed
        = connection.execute(u"UPDATE datatable SET 查询字段 = ? WHERE 数据表文件名 = ?"_s,
            { QString(u"序号,"_s + captions.join(u',')), name });
    if (!listed)
        return listed.error();

    QStringList marks;
    for (qsizetype i = 0; i <= captions.size(); ++i)
        marks << u"?"_s;
    const QString statement = u"insert into "_s + name + u" ("_s + captions.join(u',')
        + u",上传人) values ("_s + marks.join(u',') + u')';
    for (const QStringList &row : rows) {
        QVariantList values;
        for (const QString &value : row)
            values << value;
        values << u"演示员"_s;
        sql::Result<qint64> inserted = connection.execute(statement, values);
        if (!inserted)
            return inserted.error();
    }
    return {};
}

// The demo script report's code as an administrator types it; stored with
// every apostrophe as "///", as the report code editor stores it.
const char16_t *const kScriptReportCode
    = uR"vbs(' 部门人数统计：按查询界面选定的部门（下拉框A）和年份（下拉框B），
' 统计截至该年年底入职的员工人数，结果写入 reportcode，由程序填入报表模板。
Set conn = CreateObject("ADODB.Connection")
conn.Open ""
dept = Trim(Combo1.Text)
yr = Trim(Combo2.Text)
If Not IsNumeric(yr) Then yr = Year(Date)
yr = CLng(yr)
cond = "入职日期 <= '" & yr & "-12-31'"
If dept = "" Then
    deptName = "全部部门"
Else
    deptName = dept
    cond = cond & " and 部门 = '" & Replace(dept, "'", "''") & "'"
End If
ins = "insert into reportcode (表数, 行数, 列数, 数据) values (1, "
conn.Execute ins & "3, 2, '" & Replace(deptName, "'", "''") & "')"
conn.Execute ins & "4, 2, '" & yr & "')"
Set rs = conn.Execute("select count(*), avg(cast(工资 as float)), avg(cast(年龄 as float)) from table1 where " & cond)
total = CLng(rs(0))
conn.Execute ins & "5, 2, '" & total & "')"
If total > 0 Then
    conn.Execute ins & "6, 2, '" & Round(rs(1), 0) & "')"
    conn.Execute ins & "7, 2, '" & Round(rs(2), 1) & "')"
End If
rs.Close
' 按学历和性别的人数
groups = Array("学历", "学历", "学历", "学历", "性别", "性别")
values = Array("高中", "大专", "本科", "硕士", "男", "女")
For i = 0 To 5
    Set rs = conn.Execute("select count(*) from table1 where " & cond & " and " & groups(i) & " = '" & values(i) & "'")
    conn.Execute ins & (10 + i) & ", 2, '" & rs(0) & "')"
    rs.Close
Next
' 各部门截至该年年底的人数，供对照
Set rs = conn.Execute("select 部门, count(*) from table1 where 入职日期 <= '" & yr & "-12-31' group by 部门 order by 部门")
r = 19
Do While Not rs.EOF
    conn.Execute ins & r & ", 1, '" & Replace(rs(0), "'", "''") & "')"
    conn.Execute ins & r & ", 2, '" & rs(1) & "')"
    r = r + 1
    rs.MoveNext
Loop
rs.Close
conn.Close)vbs";

} // namespace

QString DemoRows::scriptReportName()
{
    return u"部门人数查询统计"_s;
}

sql::Status DemoRows::insertScriptReport(sql::Connection &connection)
{
    QString code = QString::fromUtf16(kScriptReportCode);
    code.replace(u"'"_s, u"///"_s);
    const QList<std::pair<QString, QVariant>> values {
        { u"隶属一级菜单序号"_s, 1 },
        { u"报表名称"_s, scriptReportName() },
        { u"排序"_s, 2 },
        { u"显示"_s, u"显示"_s },
        { u"报表模板名称"_s, u"报表模板/部门人数查询统计.xltx"_s },
        { u"打开excel密码"_s, QVariant() },
        { u"生成word保存路径"_s, QVariant() },
        { u"数据源"_s, u"table1"_s },
        { u"多表数据源相同的字段"_s, u""_s },
        { u"接收数据工作表序号"_s, u"3"_s },
        { u"接收数据最大行数"_s, 100 },
        { u"打开工作表序号"_s, 1 },
        { u"是否显示excel打开过程"_s, u"不是"_s },
        { u"启用代码生成报表界面"_s, u"是"_s },
        { u"代码生成报表查询字段"_s, u"部门,入职日期"_s },
        { u"代码生成报表查询字段显示名称"_s, u"部门,年 份"_s },
        { u"代码内容1"_s, code },
        { u"代码生成打开工作表序号"_s, 1 },
    };
    QStringList columns;
    QStringList marks;
    QVariantList bound;
    for (const auto &[column, value] : values) {
        columns << column;
        marks << u"?"_s;
        bound << value;
    }
    const sql::Result<qint64> inserted = connection.execute(
        u"insert into twomenu ("_s + columns.join(u',') + u") values ("_s + marks.join(u',') + u')',
        bound);
    if (!inserted)
        return inserted.error();
    return {};
}

QStringList DemoRows::captions(int table)
{
    switch (table) {
    case 1:
        return { u"入职日期"_s, u"姓名"_s, u"部门"_s, u"性别"_s, u"年龄"_s, u"学历"_s, u"工资"_s };
    case 2:
        return { u"月份"_s, u"销量"_s, u"单价"_s, u"固定成本"_s, u"单位变动成本"_s };
    case 3:
        return { u"日期"_s, u"营业收入"_s, u"营业成本"_s, u"期间费用"_s, u"净利润"_s, u"资产总额"_s,
            u"负债总额"_s, u"所有者权益"_s };
    default:
        return {};
    }
}

sql::Status DemoRows::insert(sql::Connection &connection)
{
    for (const auto &[table, rows] : { std::pair { 1, employees() },
             std::pair { 2, costVolumeProfit() }, std::pair { 3, financialStatements() } }) {
        sql::Status done = fill(connection, table, rows);
        if (!done)
            return done;
    }
    return {};
}

} // namespace core
