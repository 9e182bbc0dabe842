#pragma once

#include <QString>

// Fixed texts of the data-table functions that are shown as they stand.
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
