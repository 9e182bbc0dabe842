#include "main/TreeBuilder.h"

#include "core/Flags.h"
#include "platform/sql/Connection.h"

#include <QSet>

namespace mainwindow {

using namespace Qt::StringLiterals;

namespace {

QString itemQuery(TreeKind kind)
{
    switch (kind) {
    case TreeKind::Reports:
        return u"SELECT  "
               u"twomenu.序号,twomenu.隶属一级菜单序号,twomenu.报表名称,twomenu.显示,twomenu.排序 "
               "FROM twomenu,onemenu  where twomenu.隶属一级菜单序号=onemenu.序号 and "
               "onemenu.显示='显示' and twomenu.显示='显示' order by twomenu.隶属一级菜单序号,"
               "twomenu.排序 asc"_s;
    case TreeKind::Data:
        return u"SELECT "
               u"twomenu.序号,twomenu.隶属一级菜单序号,twomenu.报表名称,twomenu.显示,twomenu.排序 "
               "FROM twomenu,onemenu  where twomenu.隶属一级菜单序号=onemenu.序号 and "
               "onemenu.显示='显示' and twomenu.显示='显示' order by onemenu.排序,twomenu.排序 asc"_s;
    case TreeKind::Manage:
        return u"SELECT datatable.序号,datatable.隶属一级菜单序号,datatable.数据表在目录中名称,"
               "datatable.显示,datatable.排序 FROM datatable,onemenu  where "
               "datatable.隶属一级菜单序号=onemenu.序号 and  datatable.显示='显示' and "
               "onemenu.显示='显示'  order by onemenu.排序, datatable.排序 asc"_s;
    }
    return {};
}

QString number(const QVariant &value)
{
    return QString::number(value.toLongLong());
}

} // namespace

QString TreeBuilder::rootKey()
{
    return u"genjiedian"_s;
}

QString TreeBuilder::rootCaption(TreeKind kind)
{
    return kind == TreeKind::Reports ? u"查看报表目录"_s : u"查看数据目录"_s;
}

TreeKind TreeBuilder::kindOf(const QString &viewMode)
{
    if (viewMode == core::viewmode::lookData)
        return TreeKind::Data;
    if (viewMode == core::viewmode::manageData)
        return TreeKind::Manage;
    return TreeKind::Reports;
}

sql::Status TreeBuilder::build(
    sql::Connection &connection, const QString &systemName, TreeKind kind, const AddNode &add)
{
    QSet<QString> keys { rootKey() };
    bool stopped = !add({ rootKey(), {}, {}, rootCaption(kind), TreeNode::RootImage, true });

    auto addChecked = [&](const TreeNode &node) -> sql::Status {
        if (stopped)
            return sql::Error {};
        if (!keys.contains(node.parentKey))
            return sql::Error { u"上级节点 %1 不在目录树中"_s.arg(node.parentKey), {} };
        if (keys.contains(node.key))
            return sql::Error { u"目录树中已有节点 %1"_s.arg(node.key), {} };
        keys.insert(node.key);
        if (!add(node)) {
            stopped = true;
            return sql::Error {};
        }
        return {};
    };

    sql::Result<sql::RowSet> categories = connection.query(
        u"SELECT 序号,所属系统,分类名称,上级分类序号,显示,排序,是否展开菜单 FROM onemenu where  "
        "(所属系统 is null or 所属系统='' or 所属系统=?) and 显示='显示' order by 排序 asc"_s,
        { systemName });
    if (stopped)
        return {};
    if (!categories)
        return categories.error();
    if (categories->isEmpty())
        return {};
    for (int row = 0; row < categories->rows.size(); ++row) {
        const QString key = u"a"_s + number(categories->value(row, u"序号"_s));
        const qint64 parent = categories->value(row, u"上级分类序号"_s).toLongLong();
        TreeNode node { key, key, parent == 0 ? rootKey() : u"a"_s + QString::number(parent),
            categories->value(row, u"分类名称"_s).toString(), TreeNode::CategoryImage,
            categories->value(row, u"是否展开菜单"_s).toString().trimmed() == u"是" };
        sql::Status added = addChecked(node);
        if (!added)
            return stopped ? sql::Status() : added;
    }

    sql::Result<sql::RowSet> items = connection.query(itemQuery(kind));
    if (!items)
        return items.error();
    const QString captionColumn
        = kind == TreeKind::Manage ? u"数据表在目录中名称"_s : u"报表名称"_s;
    for (int row = 0; row < items->rows.size(); ++row) {
        const QString key = u"b"_s + number(items->value(row, u"序号"_s));
        TreeNode node { key, key, u"a"_s + number(items->value(row, u"隶属一级菜单序号"_s)),
            items->value(row, captionColumn).toString(), TreeNode::ItemImage, false };
        sql::Status added = addChecked(node);
        if (!added)
            return stopped ? sql::Status() : added;
    }
    return {};
}

} // namespace mainwindow
