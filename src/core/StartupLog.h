#pragma once

#include <QString>
#include <QStringList>

namespace core {

// The start-up log of a program folder, `<program folder>/启动日志.txt`: what
// the program did to the folder when it started (files updated, new
// versions put beside changed files, failures). Lines are appended with the
// time and the program version.
class StartupLog
{
public:
    static QString fileName();

    // Appends `lines` under one time stamp; nothing when `lines` is empty.
    // Returns false when the log cannot be written.
    static bool append(const QString &home, const QStringList &lines);
};

} // namespace core
