#pragma once

#include <QString>

namespace reports {

// Texts the report builders show as they stand.
inline QString settingsErrorText()
{
    return QStringLiteral("excel报表设置出错，请检查修改！");
}
inline QString statementErrorText()
{
    return QStringLiteral("生成报表的sql语句错误，请在报表目录设置中修改！");
}
inline QString openingStatusText()
{
    return QStringLiteral("正在打开excel,请不要关闭或点击 …");
}
// A build the user (or a time limit) cancelled: nothing was written.
inline QString reportCancelledText()
{
    return QStringLiteral("报表已取消，没有生成结果文件。");
}
// The progress window of a build that runs long, its cancel button, and
// its text once cancel was pressed.
inline QString reportWorkingText()
{
    return QStringLiteral("正在生成报表，请稍等 …");
}
inline QString cancelButtonText()
{
    return QStringLiteral("取消");
}
inline QString reportCancellingText()
{
    return QStringLiteral("正在取消 …");
}
inline QString templateNameInvalidText()
{
    return QStringLiteral("报表模板名称不正确，请重新设置！");
}
// The refusal of report statement N (1 to 4) whose target is not three numbers.
inline QString targetInvalidText(int n)
{
    return QStringLiteral("第%1个sql语句的表数行数列数设置不正确！").arg(n);
}

// Word reports.
inline QString wordBuildingText()
{
    return QStringLiteral("正在生成word报表,请稍等 …");
}
// Label4 while document `k` of `total` is written.
inline QString wordProgressText(int total, int k)
{
    return QStringLiteral("共%1份报表，正在生成第%2份word报表,请稍等 …").arg(total).arg(k);
}
// The end of a run: where the documents are, how many were written, and
// when the data held more rows than one run writes, that the cap was reached.
inline QString wordDoneText(const QString &folder, int written, int rows, int cap)
{
    QString text = QStringLiteral("word报表已生成,请打开以下文件夹查看：") + folder
        + QStringLiteral("（本次生成%1份").arg(written);
    if (rows > written)
        text += QStringLiteral("；数据共%1行，一次最多生成%2份").arg(rows).arg(cap);
    return text + QStringLiteral("）");
}
// A report whose template file is not there.
inline QString templateMissingText(const QString &path)
{
    return QStringLiteral("找不到报表模板文件：%1\n请检查报表目录中的报表模板名称。").arg(path);
}
inline QString wordNoDataText()
{
    return QStringLiteral("还没有数据，没有生成word报表！");
}
inline QString wordConfirmText()
{
    return QStringLiteral("请点确定开始生成word报表！");
}
inline QString wordNoCodeOrStatementText()
{
    return QStringLiteral("请设置代码内容或sql语句！");
}
inline QString wordSeveralSourcesText()
{
    return QStringLiteral("Word报表只能由一个数据表生成，这张报表的数据源有多个表，"
                          "请在报表目录设置中修改！");
}
// A 数据源 that is no table of the database.
inline QString wordSourceUnknownText(const QString &name)
{
    return QStringLiteral("Word报表的数据源“%1”不是数据库中的表，请在报表目录设置中修改！")
        .arg(name);
}
// A 生成word保存路径 written for Windows (a drive letter or a network share).
inline QString wordWindowsFolderText(const QString &folder)
{
    return QStringLiteral("生成word保存路径“%1”是Windows的盘符或网络路径，本机不能使用，"
                          "请在报表目录设置中改为本机的文件夹！")
        .arg(folder);
}
// A folder the user named (生成word保存路径 or --out) that does not exist:
// nothing is created there on a guess.
inline QString wordFolderMissingText(const QString &folder)
{
    return QStringLiteral("生成word保存路径“%1”不存在，请先建立这个文件夹，"
                          "或在报表目录设置中改为已有的文件夹！")
        .arg(folder);
}
// A run that ended early: why (naming the file or folder) and how many
// documents were written before.
inline QString wordFailedText(const QString &reason, int written, const QString &folder)
{
    QString text = QStringLiteral("生成word报表出错：") + reason
        + QStringLiteral("\n已生成%1份word报表").arg(written);
    if (written > 0)
        text += QStringLiteral("，在文件夹：") + folder;
    return text + QStringLiteral("。");
}

// A grid or editor without a database connection.
inline QString noConnectionText()
{
    return QStringLiteral("没有打开的数据库连接。");
}
// The report chosen in the code editor is no longer in the directory.
inline QString reportGoneText()
{
    return QStringLiteral("报表目录中已找不到这张报表，可能已被删除。请关闭本窗口后重新打开。");
}
inline QString reportCodeNotSavedText()
{
    return QStringLiteral(
        "报表目录中已找不到这张报表，可能已被删除，代码没有保存。请关闭本窗口后重新打开。");
}
// A page whose apostrophes, stored as three characters each, make it longer
// than the column holds.
inline QString storedPageTooLongText(int page)
{
    return QStringLiteral(
        "代码第%"
        "1页中的每个单引号要按三个字符保存，保存后会超过4000个字符，未保存。请精简这一页后再保存。")
        .arg(page);
}
// Under the code editor when the five pages compile.
inline QString compileCleanText()
{
    return QStringLiteral("代码检查：没有发现语法错误。");
}

} // namespace reports
