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

} // namespace reports
