#include "document/SafeWrite.h"

#include "document/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace document {

using namespace Qt::StringLiterals;

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

void writeFileSafely(const QString &path, const QByteArray &data)
{
    const QString shown = QDir::toNativeSeparators(path);
    const auto failed
        = [&](const QString &why) { return FileError(u"无法写入文件：%1"_s.arg(shown), why); };
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());

    struct stat existing
    { };
    if (::lstat(target.constData(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            throw failed(S_ISLNK(existing.st_mode) ? u"该名称是一个链接，不写入"_s
                                                   : u"该名称不是普通文件"_s);
    } else if (errno != ENOENT) {
        throw failed(systemError(errno));
    }
    struct stat folderInfo
    { };
    if (::stat(folder.constData(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))
        throw failed(u"文件夹不存在"_s);

    // A new name of our own in the same folder: created, never opened through a link.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + "/." + QFile::encodeName(info.fileName()) + '.'
            + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        fd = ::open(
            temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            throw failed(systemError(errno));
    }
    if (fd < 0)
        throw failed(u"无法创建临时文件"_s);

    const auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(temporary.constData());
        return failed(systemError(code));
    };
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw abandon(errno);
        }
        written += n;
    }
    if (::fsync(fd) != 0)
        throw abandon(errno);
    struct stat done
    { };
    if (::fstat(fd, &done) != 0)
        throw abandon(errno);
    if (done.st_size != data.size())
        throw abandon(EIO);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        throw failed(systemError(code));
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        throw failed(systemError(code));
    }
}

} // namespace document
