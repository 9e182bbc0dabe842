#pragma once

#include <optional>

#include <QtGlobal>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace reports {

// The add commands of the category and report directory windows
// ("增加分类", "增加报表"). Each writes its default row through
// core::Directory and says so; a failed add shows the general error text with
// the backend's message (error icon) and no "added" box.
class DirectoryAdding
{
public:
    DirectoryAdding(core::Store &store, core::Prompter &prompter);

    // A top-level category "一级菜单" (排序 100, shown, expanded). Returns
    // whether it was added.
    bool addCategory();
    // The report "新报表" + N, N being the highest 序号 plus 1 (1 when there
    // is no report). Returns N, or nullopt when nothing was added.
    std::optional<qint64> addReport();

private:
    core::Store &m_store;
    core::Prompter &m_prompter;
};

} // namespace reports
