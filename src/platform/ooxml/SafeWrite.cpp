#include "ooxml/SafeWrite.h"

#include "ooxml/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ooxml {

using namespace Qt::StringLiterals;

namespace {

FileError writeFailed(const QString &path, const QString &why)
{
    return FileError(u"无法写入文件：%1\n%2"_s.arg(QDir::toNativeSeparators(path), why), why);
}

// Refuses a folder that is missing or not a folder; the folder is never made.
void checkFolder(const QString &path, const QByteArray &folder)
{
    struct stat folderInfo
    { };
    if (::stat(folder.constData(), &folderInfo) != 0) {
        const int code = errno;
        throw writeFailed(path,
            code == ENOENT ? u"文件夹不存在：%1"_s.arg(
                QDir::toNativeSeparators(QString::fromLocal8Bit(folder)))
                           : systemErrorText(code));
    }
    if (!S_ISDIR(folderInfo.st_mode))
        throw writeFailed(path,
            u"“%1”不是文件夹"_s.arg(QDir::toNativeSeparators(QString::fromLocal8Bit(folder))));
}

} // namespace

QString systemErrorText(int code)
{
    switch (code) {
    case ENOSPC:
        return u"磁盘空间不足"_s;
#ifdef EDQUOT
    case EDQUOT:
        return u"超出了磁盘配额"_s;
#endif
    case EACCES:
    case EPERM:
        return u"没有权限"_s;
    case EROFS:
        return u"磁盘是只读的"_s;
    case EFBIG:
        return u"文件超过了允许的大小"_s;
    case EIO:
        return u"读写磁盘时出错"_s;
    case ENOENT:
        return u"文件或文件夹不存在"_s;
    case ENOTDIR:
        return u"路径中有一部分不是文件夹"_s;
    case EISDIR:
        return u"该名称是一个文件夹"_s;
    case ELOOP:
        return u"该名称是一个链接，不写入"_s;
    case ENAMETOOLONG:
        return u"文件名太长"_s;
    case EMFILE:
    case ENFILE:
        return u"打开的文件太多"_s;
    case ETXTBSY:
    case EBUSY:
        return u"文件正被使用"_s;
    default:
        return u"系统错误 %1：%2"_s.arg(code).arg(QString::fromLocal8Bit(std::strerror(code)));
    }
}

namespace {

// An error of the producer that is no FileError of ours: carried through the clean-up.
struct SystemError
{
    int code;
};

// The common part of both writeFileSafely forms: `fill` writes the content to the open
// temporary file and returns its size, or throws SystemError (or anything else, which is passed
// on once the temporary file is gone).
void writeThroughTemporary(const QString &path, const std::function<qint64(int fd)> &fill)
{
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const auto failed = [&](const QString &why) { return writeFailed(path, why); };

    struct stat existing
    { };
    if (::lstat(target.constData(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            throw failed(S_ISLNK(existing.st_mode) ? u"该名称是一个链接，不写入"_s
                    : S_ISDIR(existing.st_mode)    ? u"该名称是一个文件夹"_s
                                                : u"该名称不是普通文件（设备或管道），不写入"_s);
    } else if (errno != ENOENT) {
        throw failed(systemErrorText(errno));
    }
    checkFolder(path, folder);

    // A new name of our own in the same folder: created, never opened through a link.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + "/." + QFile::encodeName(info.fileName()) + '.'
            + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        fd = ::open(
            temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            throw failed(systemErrorText(errno));
    }
    if (fd < 0)
        throw failed(u"无法创建临时文件"_s);

    const auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(temporary.constData());
        return failed(systemErrorText(code));
    };
    // A file replacing an existing one keeps that file's permissions.
    if (S_ISREG(existing.st_mode) && ::fchmod(fd, existing.st_mode & 07777) != 0)
        throw abandon(errno);
    qint64 size = 0;
    try {
        size = fill(fd);
    } catch (const SystemError &error) {
        throw abandon(error.code);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.constData());
        throw;
    }
    if (::fsync(fd) != 0)
        throw abandon(errno);
    struct stat done
    { };
    if (::fstat(fd, &done) != 0)
        throw abandon(errno);
    if (done.st_size != size)
        throw abandon(EIO);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        throw failed(systemErrorText(code));
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        throw failed(systemErrorText(code));
    }
    // The new name itself reaches the disk with the folder.
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

} // namespace

void writeFileSafely(const QString &path, const QByteArray &data)
{
    writeThroughTemporary(path, [&](int fd) {
        qsizetype written = 0;
        while (written < data.size()) {
            const ssize_t n
                = ::write(fd, data.constData() + written, size_t(data.size() - written));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw SystemError { errno };
            }
            written += n;
        }
        return qint64(data.size());
    });
}

void writeFileSafely(const QString &path, const std::function<void(QIODevice &)> &produce)
{
    writeThroughTemporary(path, [&](int fd) {
        QFile file;
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            throw SystemError { EIO };
        produce(file);
        if (!file.flush())
            throw SystemError { errno != 0 ? errno : EIO };
        return file.size();
    });
}

QString createNumberedFile(const QString &folder, const QString &stem, const QString &suffix)
{
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    const QString first = QDir(absolute).filePath(stem + suffix);
    checkFolder(first, QFile::encodeName(absolute));
    for (int n = 1; n < 100000; ++n) {
        const QString path
            = n == 1 ? first : QDir(absolute).filePath(stem + u'-' + QString::number(n) + suffix);
        const int fd = ::open(QFile::encodeName(path).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST)
            throw writeFailed(path, systemErrorText(errno));
    }
    throw writeFailed(first, u"同名的文件太多"_s);
}

} // namespace ooxml
