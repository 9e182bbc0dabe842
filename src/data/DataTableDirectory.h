#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace data {

// The logic of the data-table directory window ("数据表目录设置"): adding
// a data table, the tables of Combo1, and the change of number columns to a
// floating-point type. Messages go to the prompter (standard title unless
// stated).
class DataTableDirectory
{
public:
    DataTableDirectory(core::Store &store, core::Prompter &prompter);

    // "所有表", the first entry of Combo1.
    static QString allTables();

    // "增加数据表": the directory row 新数据表n pointing at table n and, when
    // the database has no table of that name, the table itself in the user
    // layout; both in one transaction. n is the highest 序号 plus 1 (0 for an
    // empty directory), moved on past any n whose table another row already
    // names. Refreshes store.tableList and shows the added text. Returns n,
    // or nullopt after showing why nothing was added.
    std::optional<qint64> addDataTable();

    // "所有表" and every 数据表在目录中名称 (shown and hidden, by 序号).
    // nullopt after showing the failure.
    std::optional<QStringList> comboEntries();

    // "修改字段数据类型" for the rows Combo1 names ("所有表": every row).
    // After the two questions, each listed table whose date or number list
    // is not empty is emptied and its number columns become floating-point,
    // the table's steps in one transaction. The table must be a user table
    // ("table" + digits) that exists. The first table that fails stops the
    // run with a message naming it (and the column); that table keeps its
    // rows and types, tables before it stay changed. Returns whether the run
    // went to its end (then "字段类型修改完成！" was shown).
    bool changeFieldTypes(const QString &comboText);

    // "A" for 1, "Z" for 26, "AA" for 27: the letter of a grid column.
    static QString columnLetter(int number);

private:
    core::Store &m_store;
    core::Prompter &m_prompter;
};

} // namespace data
