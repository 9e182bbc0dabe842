#pragma once

#include <QString>

#include <cstdint>

// Texts of the data-table functions that are shown as they stand (the stored
// ones live in core/texts.tsv).
namespace data::messages {

using namespace Qt::StringLiterals;

// --- upload -----------------------------------------------------------------

inline QString uploadClosed()
{
    return u"已结账，不能上传！"_s;
}
// The title of the rename-lock and no-data boxes.
inline QString uploadTitle()
{
    return u"上传提示"_s;
}
inline QString specialCharacter(QChar character)
{
    return u"数据输入表的第一行不能使用特殊字符"_s + character + u"，请修改后再上传！"_s;
}
inline QString renameLocked()
{
    return u"你修改了上传excel表的字段名，请联系管理员修改！"_s;
}
inline QString notADate(int row, int column, const QString &trimmedCell)
{
    return u"第%1行第%2列数据(%3),和此列设置的日期格式不一致，请检查后再上传！"_s.arg(row)
        .arg(column)
        .arg(trimmedCell);
}
inline QString notANumber(int row, int column, const QString &trimmedCell)
{
    return u"第%1行第%2列数据(%3),和此列设置的数值格式不一致，请检查后再上传！"_s.arg(row)
        .arg(column)
        .arg(trimmedCell);
}
inline QString tooLong(int row, int column, const QString &trimmedCell, int length)
{
    return u"第%1行第%2列数据(%3)超过了此列能保存的%4个字符，请检查后再上传！"_s.arg(row)
        .arg(column)
        .arg(trimmedCell)
        .arg(length);
}
inline QString errorValue(int row, int column, const QString &code)
{
    return u"第%1行第%2列数据(%3)是公式的错误值，请检查后再上传！"_s.arg(row).arg(column).arg(code);
}
inline QString uploadFailed()
{
    return u"excel报表设置出错，请检查修改！"_s;
}
inline QString shownFieldsChanged()
{
    return u"上传时已修改了字段，请在该数据表重新设置查看部分字段后再刷新数据！"_s;
}

// Captions that cannot become column names.
inline QString noCaptions()
{
    return u"上传表第一行没有列标题，请在A列起填写列标题后再上传！"_s;
}
inline QString captionGap(int column)
{
    return u"上传表第一行第%1列的列标题是空的，列标题须从A列起连续填写，请修改后再上传！"_s.arg(
        column);
}
inline QString captionBlank(const QString &caption)
{
    return u"上传表第一行的列标题“%1”中有空格，请修改后再上传！"_s.arg(caption);
}
inline QString captionAuditColumn(const QString &caption)
{
    return u"上传表第一行的列标题“%1”是系统保留的字段名，请修改后再上传！"_s.arg(caption);
}
inline QString captionTooLong(const QString &caption)
{
    return u"上传表第一行的列标题“%1”太长，不能作为数据库的字段名，请修改后再上传！"_s.arg(caption);
}
inline QString captionDefaultName(const QString &caption, int column)
{
    return u"上传表第一行第%1列的列标题“%2”以“字段”开头，只能用本列的默认名“字段%1”，请修改后再上传！"_s
        .arg(column)
        .arg(caption);
}
inline QString captionAfterDefaultName(const QString &caption, int column)
{
    return u"上传表第一行第%1列的列标题“%2”排在默认名“字段…”的列之后，不能作为字段名，请修改后再上传！"_s
        .arg(column)
        .arg(caption);
}
inline QString fieldListTooLong()
{
    return u"上传表第一行的列标题合计太长，数据表目录的查询字段保存不下，请缩短列标题后再上传！"_s;
}
inline QString personNameTooLong(int limit)
{
    return u"您的姓名超过了上传人字段能保存的%1个字符，不能上传。请联系管理员修改用户设置。"_s.arg(
        limit);
}
inline QString workbookUnreadable(const QString &file, const QString &reason)
{
    return u"上传表“%1”无法读取：%2"_s.arg(file, reason);
}
inline QString databaseRefused(const QString &message)
{
    return u"数据库拒绝了上传，数据表没有任何改动：%1"_s.arg(message);
}
inline QString scriptFailed(const QString &detail)
{
    return u"上传时整理数据代码出错，数据表没有任何改动：%1"_s.arg(detail);
}
inline QString cancelled()
{
    return u"已取消上传，数据表没有任何改动。"_s;
}
inline QString tableNotInDirectory(const QString &table)
{
    return u"数据表目录中找不到数据表“%1”。"_s.arg(table);
}
// The success text's addition when rows lay beyond 一次上传最大行数.
inline QString rowsBeyondCap(int uploaded, int firstSkipped, int cap)
{
    return u"\n本次上传了%1行数据；一次上传最大行数为%3，第%2行起的数据没有上传。"_s.arg(uploaded)
        .arg(firstSkipped)
        .arg(cap);
}
inline QString uploadedRows(int uploaded)
{
    return u"\n本次上传了%1行数据。"_s.arg(uploaded);
}
// The offer after the first bad cell (or the refused caption) was shown.
inline QString offerMarkedCopy(int badCells)
{
    return u"上传表中共有%1处数据与设置不一致，本次没有上传任何数据。\n"
           u"是否在“报表输出”文件夹中保存一份上传表的副本，把全部有误的单元格标成红色，"
           u"并在批注中写明原因？"_s.arg(badCells);
}
// The marks of the copy: red fill, the comment's author.
inline constexpr uint32_t kMarkColor = 0xFF0000;
inline QString markAuthor()
{
    return u"填表"_s;
}
inline QString markedCopyFolder(const QString &folder)
{
    return u"无法创建文件夹：%1"_s.arg(folder);
}
inline QString markedCopySaved(const QString &path)
{
    return u"已保存：%1"_s.arg(path);
}
inline QString markedCopyFailed(const QString &reason)
{
    return u"副本未能保存：%1"_s.arg(reason);
}
inline QString uploadProgress()
{
    return u"正在上传数据…"_s;
}

// --- cleanup scripts --------------------------------------------------------

inline QString cleanupClosed()
{
    return u"已结账，不能进行数据整理！"_s;
}
inline QString noManualScript()
{
    return u"该数据表未设置日常手工整理数据！"_s;
}

} // namespace data::messages

// --- backup -----------------------------------------------------------------

namespace data {

inline QString backupQuestion()
{
    return QStringLiteral("确定开始备份吗？");
}
inline QString backupDoneText()
{
    return QStringLiteral("数据已下载到excel表，请保存！");
}
// The failing step of a backup, under the stored failure text.
inline QString backupTableFailedText(
    const QString &caption, const QString &table, const QString &reason)
{
    return QStringLiteral("数据表“%1”（%2）：%3").arg(caption, table, reason);
}
inline QString backupTemplateFailedText(const QString &path, const QString &reason)
{
    return QStringLiteral("备份模板“%1”：%2").arg(path, reason);
}

} // namespace data

// --- directory editors ------------------------------------------------------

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
