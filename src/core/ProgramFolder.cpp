#include "core/ProgramFolder.h"

#include "core/SettingsWorkbooks.h"
#include "core/ShippedFiles.h"
#include "core/StartupLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace core {

using namespace Qt::StringLiterals;

QString ProgramFolder::choose(const QStringList &arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == u"--home" && i + 1 < arguments.size())
            return QDir(arguments.at(i + 1)).absolutePath();
        if (arg.startsWith(u"--home="))
            return QDir(arg.mid(7)).absolutePath();
    }
    const QString fromEnv = qEnvironmentVariable("TIANBIAO_HOME");
    if (!fromEnv.isEmpty())
        return QDir(fromEnv).absolutePath();
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty())
        data = QDir::homePath() + u"/.local/share"_s;
    return QDir(data).absoluteFilePath(u"tianbiao"_s);
}

QString ProgramFolder::distFolder()
{
    const QString fromEnv = qEnvironmentVariable("TIANBIAO_DIST");
    if (!fromEnv.isEmpty())
        return fromEnv;
    // Installed, the shipped folder sits beside bin/ under share/tianbiao/;
    // run from the build folder, it is the source tree's dist/.
    if (QCoreApplication::instance()) {
        const QString programDir = QDir(QCoreApplication::applicationDirPath()).canonicalPath();
        const QString installed
            = QDir::cleanPath(QDir(programDir).filePath(QStringLiteral(TIANBIAO_INSTALLED_DIST)));
        if (QFileInfo(installed).isDir())
            return installed;
        const QString buildDir = QDir(QStringLiteral(TIANBIAO_BUILD_DIR)).canonicalPath();
        const bool inBuild = !buildDir.isEmpty()
            && (programDir == buildDir || programDir.startsWith(buildDir + u'/'));
        if (!inBuild)
            return installed; // missing: the error names where it belongs
    }
    return QStringLiteral(TIANBIAO_DIST_DIR);
}

bool ProgramFolder::copyTree(const QString &from, const QString &to, QString *error)
{
    const QDir source(from);
    if (!source.exists()) {
        if (error)
            *error = u"找不到程序自带的文件夹：%1"_s.arg(from);
        return false;
    }
    if (!QDir().mkpath(to)) {
        if (error)
            *error = u"无法创建文件夹：%1"_s.arg(to);
        return false;
    }
    QDirIterator it(
        from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = source.relativeFilePath(file);
        const QString target = QDir(to).filePath(relative);
        if (QFileInfo::exists(target))
            continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(file, target)) {
            if (error)
                *error = u"无法复制文件：%1"_s.arg(target);
            return false;
        }
        QFile(target).setPermissions(
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return true;
}

QString ProgramFolder::prepare(const QString &home)
{
    // Processes starting at once on a new folder fill it one at a time; the
    // others wait for the lock and then find it filled (the lock is taken
    // every time: a folder being filled already has 报表模板).
    if (!QDir().mkpath(home))
        return u"无法创建文件夹：%1"_s.arg(home);
    {
        QLockFile lock(QDir(home).filePath(u".tianbiao-setup.lock"_s));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(120 * 1000))
            return u"程序文件夹正由另一个程序建立，请稍后再试：%1"_s.arg(home);
        const bool isNew = !QFileInfo::exists(QDir(home).filePath(u"报表模板"_s));
        const ShippedFiles::Report report = ShippedFiles::update(distFolder(), home);
        if (isNew) {
            if (!report.failures.isEmpty())
                return report.failures.first();
            // A new folder starts with the default settings workbooks.
            const Outcome written = writeDefaultSettingsWorkbooks(home);
            if (!written)
                return written.message;
        } else {
            // An update that failed leaves the folder usable as it was; the log says what.
            StartupLog::append(home, report.notes());
        }
    }
    if (!QDir::setCurrent(home))
        return u"无法进入程序文件夹：%1"_s.arg(home);
    return {};
}

} // namespace core
