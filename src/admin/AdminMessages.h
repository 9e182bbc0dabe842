#pragma once

#include <QString>

// Fixed texts of the administration windows that are shown as they stand.
namespace admin {

// The note of the password window.
inline QString passwordRuleNote()
{
    return QStringLiteral("（密码要求6-16位，包含大小写字母和数字！）");
}

// The four notes below the user grid.
inline QString userNote1()
{
    return QStringLiteral(
        "      （1）正式使用时请删除体验账号test。用户名和密码须为6-16位，密码须同时包含大写字母、"
        "小写字母和数字，不能含标点符号；密码列只显示“******”，在单元格中输入新密码即可修改。"
        "修改密码、用户管理、数据库设置、目录设置、机器码管理、软件信息设置各列填写“是”为有此权限，"
        "填写其它内容或空为无此权限。");
}
inline QString userNote2()
{
    return QStringLiteral(
        "      "
        "（2）查看报表的范围、查看报表数据的范围填写规则：填写“全部”是对全部报表有相应的操作权限，"
        "空为无权限，部分权限填写报表目录的序号，格式如：1/2/3,用斜杠分隔。");
}
inline QString userNote3()
{
    return QStringLiteral(
        "      "
        "（3）上传数据的范围、修改数据的范围、审核数据的范围、结账数据的范围、备份数据的范围填写规"
        "则："
        "填写“全部”是对全部数据表有相应的操作权限，空为无权限，部分权限填写数据表表目录的序号，"
        "格式如：1/2/3,用斜杠分隔。");
}
inline QString userNote4()
{
    return QStringLiteral("      （4）★目录设置涉及数据库的连接参数和数据库操作代码，为防止泄密，"
                          "请将其权限仅赋予最亮权限的系统管理员。");
}

// What the user grid shows instead of a password.
inline QString passwordMask()
{
    return QStringLiteral("******");
}

inline QString userNameRefusedText()
{
    return QStringLiteral("用户名须为6-16位字符（体验账号test除外），不能含标点符号，未保存。");
}
inline QString userPasswordRefusedText()
{
    return QStringLiteral(
        "密码须为6-16位，同时包含大写字母、小写字母和数字，不能含标点符号或汉字，未保存。");
}
inline QString userNameCaseTwinText(const QString &typed, const QString &existing)
{
    return QStringLiteral("已有用户“%1”。登录时用户名不区分大小写，“%2”与它只差大小写，"
                          "两者无法区分，未保存。")
        .arg(existing, typed);
}
inline QString userDeleteOwnRowText()
{
    return QStringLiteral("不能删除当前登录的用户自己。");
}
inline QString userLastManagerText()
{
    return QStringLiteral(
        "这是唯一有“用户管理”权限的用户，不能删除它或取消它的这项权限，否则再也无法管理用户。");
}
inline QString userDeleteQuestion(const QString &userName)
{
    return QStringLiteral("确定删除用户“%1”吗？删除后不能恢复。").arg(userName);
}
inline QString userSaveFailedText()
{
    return QStringLiteral("修改未能保存，数据库的说明如下：");
}

// The note of the computer list.
inline QString computerNote()
{
    return QStringLiteral(
        "说明：1、列表“机器码”字段有一行是“全部”，则所有电脑都能凭有效的用户名和密码登录，"
        "否则登录时会检查登录电脑的机器码是否在列表中，如果不在列表中则不能登录，"
        "以防止非授权的电脑上登录本软件。");
}
// The caption in front of this computer's machine code.
inline QString thisMachineCodeCaption()
{
    return QStringLiteral("本机机器码：");
}
inline QString computerLockOutText()
{
    return QStringLiteral(
        "修改后列表中既没有“全部”也没有本机的机器码，所有电脑（包括本机）都将无法登录，未保存。");
}
inline QString computerDeleteQuestion(const QString &caption)
{
    return QStringLiteral("确定删除登录电脑“%1”吗？").arg(caption);
}

// A settings save that the settings workbook refused; `reason` says why.
inline QString settingsNotSaved(const QString &reason)
{
    return QStringLiteral("设置没有保存：%1").arg(reason);
}

} // namespace admin
