#include "core/SchemaTables.h"

namespace core {

using namespace Qt::StringLiterals;
using sql::ColumnDefinition;

namespace {

ColumnDefinition text(const QString &name, int length, bool notNull = false)
{
    return ColumnDefinition::text(name, length, notNull);
}

ColumnDefinition integer(const QString &name, bool notNull = false)
{
    return ColumnDefinition::integer(name, notNull);
}

QList<ColumnDefinition> logininfo()
{
    return { ColumnDefinition::identityKey(), text(u"软件名称"_s, 50), text(u"登录页标题"_s, 200),
        text(u"无权限提示"_s, 200), text(u"备注"_s, 200), text(u"版本"_s, 200) };
}

QList<ColumnDefinition> loginlist()
{
    return { ColumnDefinition::identityKey(), text(u"部门"_s, 50), text(u"姓名"_s, 50),
        text(u"用户名"_s, 50), text(u"机器码"_s, 100), text(u"登录时间"_s, 50),
        text(u"备注"_s, 200) };
}

QList<ColumnDefinition> jiqima()
{
    return { ColumnDefinition::identityKey(), text(u"电脑名称"_s, 50), text(u"机器码"_s, 200),
        text(u"备注"_s, 200) };
}

QList<ColumnDefinition> mm()
{
    ColumnDefinition userName = text(u"用户名"_s, 50, true);
    userName.unique = true;
    ColumnDefinition zoom = integer(u"excel显示比例"_s, true);
    zoom.type = sql::ColumnType::Integer;
    return { ColumnDefinition::identityKey(), text(u"部门"_s, 50), text(u"姓名"_s, 50), userName,
        text(u"密码"_s, 20, true), zoom, text(u"修改密码"_s, 50), text(u"用户管理"_s, 50),
        text(u"数据库设置"_s, 50), text(u"目录设置"_s, 50), text(u"查看报表范围"_s, 500),
        text(u"查看报表数据范围"_s, 500), text(u"上传数据范围"_s, 500),
        text(u"修改数据范围"_s, 500), text(u"审核数据范围"_s, 500), text(u"结账数据范围"_s, 500),
        text(u"备份数据范围"_s, 500), text(u"机器码管理"_s, 50), text(u"软件信息设置"_s, 50),
        text(u"允许登录机器码"_s, 500), integer(u"wps下载数据最大行数"_s), text(u"备注"_s, 100) };
}

QList<ColumnDefinition> onemenu()
{
    return { ColumnDefinition::identityKey(), text(u"所属系统"_s, 100), text(u"分类名称"_s, 100),
        integer(u"上级分类序号"_s, true), integer(u"排序"_s), text(u"显示"_s, 50),
        text(u"是否展开菜单"_s, 50) };
}

QList<ColumnDefinition> reportcode()
{
    return { ColumnDefinition::identityKey(), integer(u"表数"_s), integer(u"行数"_s),
        integer(u"列数"_s), text(u"数据"_s, 500) };
}

QList<ColumnDefinition> twomenu()
{
    QList<ColumnDefinition> columns { ColumnDefinition::identityKey(),
        integer(u"隶属一级菜单序号"_s, true), text(u"报表名称"_s, 100, true), integer(u"排序"_s),
        text(u"显示"_s, 50, true), text(u"报表模板名称"_s, 100), text(u"打开excel密码"_s, 300),
        text(u"生成word保存路径"_s, 300), text(u"数据源"_s, 500, true),
        text(u"多表数据源相同的字段"_s, 100, true), text(u"接收数据工作表序号"_s, 100, true),
        integer(u"接收数据最大行数"_s, true), integer(u"打开工作表序号"_s, true),
        text(u"是否显示excel打开过程"_s, 50), text(u"启用代码生成报表界面"_s, 10),
        text(u"代码生成报表查询字段"_s, 500), text(u"代码生成报表查询字段显示名称"_s, 500) };
    for (int page = 1; page <= 5; ++page)
        columns << text(u"代码内容%1"_s.arg(page), 4000);
    columns << integer(u"代码生成打开工作表序号"_s);
    for (int n = 1; n <= 4; ++n) {
        columns << text(u"sql%1"_s.arg(n), 500) << text(u"sql%1表号行号列号"_s.arg(n), 50)
                << text(u"sql%1设置日期格式的列"_s.arg(n), 100);
    }
    return columns;
}

QList<ColumnDefinition> datatable()
{
    return { ColumnDefinition::identityKey(), integer(u"隶属一级菜单序号"_s, true),
        text(u"数据表在目录中名称"_s, 100, true), text(u"数据表文件名"_s, 100, true),
        text(u"查看部分字段"_s, 1000), integer(u"排序"_s), text(u"显示"_s, 50, true),
        integer(u"默认打开行数"_s), text(u"上传excel名"_s, 100, true),
        integer(u"上传工作表序号"_s, true), text(u"上传方式"_s, 50, true),
        integer(u"一次上传最大行数"_s), text(u"报表数据是否要审核"_s, 10),
        text(u"设置日期格式的列"_s, 200), text(u"设置数值格式的列"_s, 200),
        text(u"禁止上传时修改字段名"_s, 50), text(u"查询字段"_s, 1000),
        text(u"上传时整理数据代码"_s, 4000), text(u"日常手工整理数据代码"_s, 4000),
        text(u"结账状态"_s, 50) };
}

QList<ColumnDefinition> userTableColumns()
{
    QList<ColumnDefinition> columns { ColumnDefinition::identityKey() };
    for (int k = 1; k <= 50; ++k)
        columns << text(u"字段%1"_s.arg(k), 50);
    columns << text(u"上传人"_s, 20) << text(u"审核状态"_s, 20) << text(u"审核人"_s, 50)
            << text(u"审核时间"_s, 50);
    return columns;
}

} // namespace

QStringList SchemaTables::reservedNames()
{
    QStringList names { u"loginlist"_s, u"logininfo"_s, u"jiqima"_s, u"mm"_s, u"onemenu"_s,
        u"twomenu"_s, u"datatable"_s, u"reportcode"_s };
    for (int n = 1; n <= kUserTableCount; ++n)
        names << userTableName(n);
    return names;
}

QString SchemaTables::userTableName(int n)
{
    return u"table"_s + QString::number(n);
}

QStringList SchemaTables::auditColumns()
{
    return { u"上传人"_s, u"审核状态"_s, u"审核人"_s, u"审核时间"_s };
}

sql::TableDefinition SchemaTables::userTable(const QString &name)
{
    return { name, userTableColumns() };
}

bool SchemaTables::isUserTableName(const QString &name)
{
    if (!name.startsWith(u"table") || name.size() <= 5)
        return false;
    for (qsizetype i = 5; i < name.size(); ++i) {
        if (name.at(i) < u'0' || name.at(i) > u'9')
            return false;
    }
    return true;
}

sql::TableDefinition SchemaTables::table(const QString &name)
{
    sql::TableDefinition definition { name, {} };
    if (name == u"logininfo")
        definition.columns = logininfo();
    else if (name == u"loginlist")
        definition.columns = loginlist();
    else if (name == u"jiqima")
        definition.columns = jiqima();
    else if (name == u"mm")
        definition.columns = mm();
    else if (name == u"onemenu")
        definition.columns = onemenu();
    else if (name == u"reportcode")
        definition.columns = reportcode();
    else if (name == u"twomenu")
        definition.columns = twomenu();
    else if (name == u"datatable")
        definition.columns = datatable();
    else if (name.startsWith(u"table")) {
        bool ok = false;
        const int n = name.mid(5).toInt(&ok);
        if (ok && n >= 1 && userTableName(n) == name)
            definition.columns = userTableColumns();
    }
    return definition;
}

} // namespace core
