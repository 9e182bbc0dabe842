#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace data {

// The logic of the cleanup-code editor ("整理数据代码编辑窗口"): the data
// tables it offers, the two scripts of one table, the counter text and the
// save. Tables are read and written by their 序号, so two rows of the same
// directory name keep their own scripts. Messages go to the prompter with
// the standard title.
class CleanupCodeEditing
{
public:
    // One entry of Combo1.
    struct Choice
    {
        qint64 number = 0; // 序号
        QString name; // 数据表在目录中名称
        QString tableFileName; // 数据表文件名
    };

    // The two scripts as the editor shows them ("'" rather than "///").
    struct Code
    {
        QString upload; // 上传时整理数据代码
        QString manual; // 日常手工整理数据代码
    };

    CleanupCodeEditing(core::Store &store, core::Prompter &prompter);

    // The shown data tables, by 序号. nullopt after showing the general
    // error text.
    std::optional<QList<Choice>> tables();
    // The scripts of data table `number`; nullopt after showing why.
    std::optional<Code> load(qint64 number);

    // tableFileName + "上传时整理数据代码字符数：" (or "日常手工整理数据代码字符数：")
    // + length + "/最大字符数4000".
    static QString counterText(const QString &tableFileName, bool upload, const QString &text);

    enum class SaveOutcome { Saved, TooLong, NotFound, Failed };
    // Writes both scripts of data table `number` and shows the outcome.
    SaveOutcome save(qint64 number, const Code &code);

private:
    core::Store &m_store;
    core::Prompter &m_prompter;
};

} // namespace data
