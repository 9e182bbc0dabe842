#include "main/TreeBuilder.h"
#include "testsupport/DemoStore.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using mainwindow::TreeBuilder;
using mainwindow::TreeKind;
using mainwindow::TreeNode;

namespace {

class Trees : public ::testing::TestWithParam<sql::Backend>
{
protected:
    // "parent>key caption" per node, with "+" for expanded nodes.
    static QStringList build(
        testsupport::DemoStore &demo, TreeKind kind, sql::Status *status = nullptr)
    {
        QStringList nodes;
        const sql::Status done = TreeBuilder::build(*demo.store.sharedConnection,
            demo.store.settings.systemName, kind, [&nodes](const TreeNode &node) {
                EXPECT_EQ(node.tag, node.parentKey.isEmpty() ? QString() : node.key);
                nodes << node.parentKey + u'>' + node.key + u' ' + node.caption
                        + (node.expanded ? u"+"_s : QString());
                return true;
            });
        if (status)
            *status = done;
        return nodes;
    }
};

TEST_P(Trees, DemoDirectoryInEachMode)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    const QStringList categories { u">genjiedian 查看报表目录+"_s, u"genjiedian>a1 人事报表示例+"_s,
        u"genjiedian>a2 财务报表示例+"_s };
    const QStringList items { u"a1>b1 人力资源统计分析可视化大屏"_s,
        u"a2>b2 量本利分析可视化看板"_s, u"a2>b3 杜邦财务分析大屏电子看板"_s };
    EXPECT_EQ(build(*demo, TreeKind::Reports), categories + items);
    QStringList data = categories + items;
    data[0] = u">genjiedian 查看数据目录+"_s;
    EXPECT_EQ(build(*demo, TreeKind::Data), data);
    EXPECT_EQ(build(*demo, TreeKind::Manage), data); // the demo tables carry the reports' names

    // Ordering: the report tree by category number, the others by the
    // categories' 排序; the items' own 排序 within a category.
    demo->exec(u"update onemenu set 排序=5 where 序号=1"_s);
    demo->exec(u"update twomenu set 排序=9 where 序号=2"_s);
    demo->exec(u"update datatable set 数据表在目录中名称='员工表' where 序号=1"_s);
    EXPECT_EQ(build(*demo, TreeKind::Reports).mid(3),
        (QStringList { u"a1>b1 人力资源统计分析可视化大屏"_s, u"a2>b3 杜邦财务分析大屏电子看板"_s,
            u"a2>b2 量本利分析可视化看板"_s }));
    const QStringList manage = build(*demo, TreeKind::Manage);
    EXPECT_EQ(manage.at(1), u"genjiedian>a2 财务报表示例+"_s);
    EXPECT_EQ(manage.mid(3),
        (QStringList { u"a2>b2 量本利分析可视化看板"_s, u"a2>b3 杜邦财务分析大屏电子看板"_s,
            u"a1>b1 员工表"_s }));
}

TEST_P(Trees, FiltersExpansionAndSilentStop)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    // Expansion: " 是 " expands; 否, NULL and empty do not.
    demo->exec(u"update onemenu set 是否展开菜单=' 是 ' where 序号=1"_s);
    demo->exec(u"update onemenu set 是否展开菜单=NULL where 序号=2"_s);
    // A hidden report and a hidden data table get no node.
    demo->exec(u"update twomenu set 显示='不显示' where 序号=3"_s);
    demo->exec(u"update datatable set 显示='隐藏' where 序号=2"_s);
    // A sub-category after its parent; one of another system.
    demo->exec(
        u"insert into onemenu (所属系统,分类名称,上级分类序号,排序,显示,是否展开菜单) "
        "values ('',  '月报', 2, 3, '显示', '否'), ('其他系统', '外部', 0, 4, '显示', '是')"_s);
    EXPECT_EQ(build(*demo, TreeKind::Reports),
        (QStringList { u">genjiedian 查看报表目录+"_s, u"genjiedian>a1 人事报表示例+"_s,
            u"genjiedian>a2 财务报表示例"_s, u"a2>a3 月报"_s, u"a1>b1 人力资源统计分析可视化大屏"_s,
            u"a2>b2 量本利分析可视化看板"_s }));
    EXPECT_EQ(build(*demo, TreeKind::Manage).mid(4),
        (QStringList {
            u"a1>b1 人力资源统计分析可视化大屏"_s, u"a2>b3 杜邦财务分析大屏电子看板"_s }));

    // The building stops silently at the first item under a category of
    // another system, keeping the nodes before it.
    demo->exec(u"update twomenu set 隶属一级菜单序号=4 where 序号=2"_s);
    sql::Status status;
    const QStringList stopped = build(*demo, TreeKind::Reports, &status);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(stopped.last(), u"a1>b1 人力资源统计分析可视化大屏"_s);
    EXPECT_EQ(stopped.size(), 5);

    // No category for this system: the root alone.
    demo->exec(u"update onemenu set 所属系统='其他系统'"_s);
    EXPECT_EQ(build(*demo, TreeKind::Data), QStringList { u">genjiedian 查看数据目录+"_s });
}

INSTANTIATE_TEST_SUITE_P(Backends, Trees,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

} // namespace
