#pragma once

#include "platform/sql/Result.h"

#include <QString>

#include <functional>

namespace sql {
class Connection;
}

namespace mainwindow {

// The three trees of the navigation panel.
enum class TreeKind {
    Reports, // "查看报表": categories and reports, reports by category number
    Data, // "查看数据": categories and reports, by the categories' order
    Manage, // "管理数据": categories and data tables
};

// One node of the navigation tree, in the order it is added.
struct TreeNode
{
    enum Image { ItemImage = 1, CategoryImage = 2, RootImage = 3 };

    QString key; // "genjiedian", "a" + onemenu.序号 or "b" + 序号
    QString tag; // the key ("" for the root)
    QString parentKey; // "" for the root
    QString caption;
    int image = ItemImage;
    bool expanded = false;
};

// Reads the directory and hands the tree's nodes, root first, to `add` one by
// one (the window adds each and lets pending events run). A node whose parent
// was not added before, a repeated key or a failed query ends the building:
// the nodes added so far stay and the Error says what stopped it.
class TreeBuilder
{
public:
    static QString rootKey();
    static QString rootCaption(TreeKind kind);
    // The tree of a view mode ("" counts as "lookreport2").
    static TreeKind kindOf(const QString &viewMode);

    using AddNode = std::function<bool(const TreeNode &node)>;
    static sql::Status build(
        sql::Connection &connection, const QString &systemName, TreeKind kind, const AddNode &add);
};

} // namespace mainwindow
