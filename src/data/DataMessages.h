#pragma once

#include <QString>

namespace data {

// Texts of the data-table windows shown as they stand.

// Title of the two questions before the field-type change.
inline QString fieldTypeQuestionTitle()
{
    return QStringLiteral("信息提示");
}
inline QString fieldTypeFirstQuestion()
{
    return QStringLiteral("修改字段数据类型会删除数据表中的全部记录，是否开始修改？");
}
inline QString fieldTypeSecondQuestion()
{
    return QStringLiteral("此操作会删除数据表中的全部记录，是否已做好备份并确定开始修改？");
}
inline QString fieldTypesDoneText()
{
    return QStringLiteral("字段类型修改完成！");
}
// A directory row whose 数据表文件名 names no existing user table.
inline QString notAUserTableText(const QString &table)
{
    return QStringLiteral(
        "数据表文件名“%"
        "1”不是已有的数据表（应为table加数字），字段类型修改到此停止，这个表没有改动。")
        .arg(table);
}
// A table whose change failed; `column` is empty when the failure was not
// at a column.
inline QString fieldTypeFailedText(const QString &table, const QString &column)
{
    if (column.isEmpty())
        return QStringLiteral(
            "数据表“%1”的字段类型未能修改，这个表的记录和字段都没有改动，修改到此停止。")
            .arg(table);
    return QStringLiteral(
        "数据表“%1”的列“%2”未能改为数值类型，这个表的记录和字段都没有改动，修改到此停止。")
        .arg(table, column);
}
// The cleanup-code editor: the table chosen is no longer in the directory.
inline QString cleanupCodeNotSavedText()
{
    return QStringLiteral(
        "数据表目录中已找不到这个数据表，可能已被删除，代码没有保存。请关闭本窗口后重新打开。");
}
// A script whose apostrophes, stored as three characters each, make it
// longer than the column holds.
inline QString storedCodeTooLongText()
{
    return QStringLiteral(
        "代码中的每个单引号要按三个字符保存，保存后会超过4000个字符，未保存。请精简后再保存。");
}

} // namespace data
