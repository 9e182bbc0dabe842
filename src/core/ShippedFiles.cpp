#include "core/ShippedFiles.h"

#include "core/ProgramVersion.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace core {

using namespace Qt::StringLiterals;

namespace {

constexpr QFileDevice::Permissions kFilePermissions
    = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

QByteArray fileChecksum(const QString &path, bool *ok)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    *ok = hash.addData(&file);
    return hash.result().toHex();
}

// Writes `from`'s content to `to` through a temporary file, so a failed copy
// never leaves half a file behind.
QString copyFile(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return u"无法读取程序自带的文件：%1"_s.arg(from);
    const QByteArray content = source.readAll();
    if (!QDir().mkpath(QFileInfo(to).absolutePath()))
        return u"无法创建文件夹：%1"_s.arg(QFileInfo(to).absolutePath());
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly) || target.write(content) != content.size()
        || !target.commit())
        return u"无法写入文件：%1"_s.arg(to);
    QFile(to).setPermissions(kFilePermissions);
    return {};
}

// "报表模板/a.xlt" → "报表模板/a.新版1.0.55.xlt"; a further number when that
// name holds something else.
QString besideName(const QString &relative, int attempt)
{
    const QFileInfo info(relative);
    QString stem = info.completeBaseName() + u".新版"_s + ProgramVersion::number();
    if (attempt > 1)
        stem += u"-"_s + QString::number(attempt);
    const QString name = info.suffix().isEmpty() ? stem : stem + u'.' + info.suffix();
    const QString folder = info.path();
    return folder == u"." ? name : folder + u'/' + name;
}

// Puts the new version of `relative` beside the user's file. Returns the
// relative path used, or an empty string with `error` set.
QString putBeside(const QString &dist, const QString &home, const QString &relative,
    const QByteArray &shippedSum, QString *error)
{
    const QDir homeDir(home);
    for (int attempt = 1; attempt < 100; ++attempt) {
        const QString candidate = besideName(relative, attempt);
        const QString path = homeDir.filePath(candidate);
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink()) {
            bool ok = true;
            if (info.isFile() && !info.isSymLink() && fileChecksum(path, &ok) == shippedSum && ok)
                return candidate; // already there from an earlier start
            continue;
        }
        *error = copyFile(QDir(dist).filePath(relative), path);
        return error->isEmpty() ? candidate : QString();
    }
    *error = u"无法为新版本找到文件名：%1"_s.arg(relative);
    return {};
}

QString writeManifest(const QString &home, const QMap<QString, QByteArray> &entries)
{
    const QString path = QDir(home).filePath(ShippedFiles::manifestFileName());
    QByteArray content = "# tianbiao " + ProgramVersion::number().toUtf8() + '\n';
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        content += it.value() + '\t' + it.key().toUtf8() + '\n';
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return u"无法写入文件：%1"_s.arg(path);
    return {};
}

} // namespace

bool ShippedFiles::Report::isEmpty() const
{
    return added.isEmpty() && updated.isEmpty() && keptBeside.isEmpty() && failures.isEmpty();
}

QStringList ShippedFiles::Report::notes() const
{
    QStringList lines;
    for (const QString &path : added)
        lines << u"新增文件：%1"_s.arg(path);
    for (const QString &path : updated)
        lines << u"已更新为新版本：%1"_s.arg(path);
    for (const auto &[kept, beside] : keptBeside)
        lines << u"%1 已被修改过，保留原样；新版本另存为 %2"_s.arg(kept, beside);
    for (const QString &failure : failures)
        lines << u"更新失败：%1"_s.arg(failure);
    return lines;
}

QString ShippedFiles::manifestFileName()
{
    return u".tianbiao-shipped"_s;
}

QMap<QString, QByteArray> ShippedFiles::checksums(const QString &folder, QString *error)
{
    const QDir root(folder);
    if (!root.exists()) {
        *error = u"找不到程序自带的文件夹：%1"_s.arg(folder);
        return {};
    }
    QMap<QString, QByteArray> sums;
    QDirIterator it(
        folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        bool ok = true;
        const QByteArray sum = fileChecksum(path, &ok);
        if (!ok) {
            *error = u"无法读取程序自带的文件：%1"_s.arg(path);
            return {};
        }
        sums.insert(root.relativeFilePath(path), sum);
    }
    return sums;
}

QMap<QString, QByteArray> ShippedFiles::readManifest(const QString &home)
{
    QFile file(QDir(home).filePath(manifestFileName()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QMap<QString, QByteArray> entries;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype tab = line.indexOf('\t');
        if (tab <= 0)
            continue;
        entries.insert(QString::fromUtf8(line.mid(tab + 1)), line.left(tab));
    }
    return entries;
}

ShippedFiles::Report ShippedFiles::update(const QString &dist, const QString &home)
{
    Report report;
    QString error;
    const QMap<QString, QByteArray> shipped = checksums(dist, &error);
    if (!error.isEmpty()) {
        report.failures << error;
        return report;
    }
    const bool hadManifest = QFileInfo::exists(QDir(home).filePath(manifestFileName()));
    const QMap<QString, QByteArray> recorded = readManifest(home);
    QMap<QString, QByteArray> record;
    const QDir homeDir(home);

    for (auto it = shipped.cbegin(); it != shipped.cend(); ++it) {
        const QString &relative = it.key();
        const QByteArray &shippedSum = it.value();
        const QString target = homeDir.filePath(relative);
        const QFileInfo info(target);

        if (!info.exists() && !info.isSymLink()) {
            if (recorded.contains(relative)) {
                record.insert(relative, recorded.value(relative)); // removed by the user
                continue;
            }
            error = copyFile(QDir(dist).filePath(relative), target);
            if (error.isEmpty()) {
                report.added << relative;
                record.insert(relative, shippedSum);
            } else {
                report.failures << error;
            }
            continue;
        }

        bool readable = info.isFile() && !info.isSymLink();
        const QByteArray currentSum = readable ? fileChecksum(target, &readable) : QByteArray();
        if (readable && currentSum == shippedSum) {
            record.insert(relative, shippedSum);
            continue;
        }
        if (recorded.value(relative) == shippedSum) {
            // This version was dealt with at an earlier start; the file is the user's.
            record.insert(relative, shippedSum);
            continue;
        }
        if (readable && recorded.value(relative) == currentSum) {
            error = copyFile(QDir(dist).filePath(relative), target);
            if (error.isEmpty()) {
                report.updated << relative;
                record.insert(relative, shippedSum);
            } else {
                report.failures << error;
                record.insert(relative, currentSum);
            }
            continue;
        }
        const QString beside = putBeside(dist, home, relative, shippedSum, &error);
        if (beside.isEmpty()) {
            report.failures << error;
            if (recorded.contains(relative))
                record.insert(relative, recorded.value(relative));
            continue;
        }
        report.keptBeside.append({ relative, beside });
        record.insert(relative, shippedSum);
    }

    if (!hadManifest || record != recorded) {
        error = writeManifest(home, record);
        if (!error.isEmpty())
            report.failures << error;
    }
    return report;
}

} // namespace core
