#include "core/StartupLog.h"

#include "core/ProgramVersion.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace core {

using namespace Qt::StringLiterals;

QString StartupLog::fileName()
{
    return u"启动日志.txt"_s;
}

bool StartupLog::append(const QString &home, const QStringList &lines)
{
    if (lines.isEmpty())
        return true;
    QFile file(QDir(home).filePath(fileName()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    QString text = u"[%1] 填表 %2\n"_s.arg(
        QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s), ProgramVersion::display());
    for (const QString &line : lines)
        text += u"  "_s + line + u'\n';
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size();
}

} // namespace core
