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
inline QString templateNameInvalidText()
{
    return QStringLiteral("报表模板名称不正确，请重新设置！");
}
// The refusal of report statement N (1 to 4) whose target is not three numbers.
inline QString targetInvalidText(int n)
{
    return QStringLiteral("第%1个sql语句的表数行数列数设置不正确！").arg(n);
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
