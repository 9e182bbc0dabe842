#pragma once

#include <QString>

// Fixed texts of start-up, sign-in and the back office that are shown as they
// stand.
namespace app {

// A settings save that the settings workbook or the switch sheet refused;
// `reason` says why in the system's words.
inline QString settingsNotSaved(const QString &reason)
{
    return QStringLiteral("设置没有保存：%1").arg(reason);
}

} // namespace app
