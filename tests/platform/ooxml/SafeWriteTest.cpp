#include "ooxml/SafeWrite.h"
#include "ooxml/Error.h"
#include "workbook/Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <future>
#include <iostream>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The two ways the program writes a file a user names.
struct Writer
{
    const char *name;
    std::function<void(const QString &path)> write;
};

const Writer kWriters[] = {
    { "writeFileSafely", [](const QString &path) { ooxml::writeFileSafely(path, "new"); } },
    { "WorkbookSave",
        [](const QString &path) {
            workbook::Workbook book = workbook::Workbook::create();
            book.sheet(1).setCell(1, 1, workbook::CellValue::text(u"新"_s));
            book.save(path);
        } },
};

class OutputPath : public testing::TestWithParam<Writer>
{
protected:
    QTemporaryDir m_dir;
};

TEST_P(OutputPath, WritesNewAndRegularFilesKeepingTheirPermissions)
{
    const QString target = m_dir.filePath(u"报表.xlsx"_s);
    GetParam().write(target);
    ASSERT_TRUE(QFileInfo(target).isFile());
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    GetParam().write(target);
    struct stat info
    { };
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(m_dir.path()), QStringList { u"报表.xlsx"_s }) << "no temporary file left";
}

// Each case puts something that is not a regular file at the name; the write
// is refused with a reason and leaves the thing (and whatever it points to) as
// it was.
TEST_P(OutputPath, RefusesLinksFoldersDevicesPipesAndMissingFolders)
{
    struct Case
    {
        const char *name;
        std::function<bool(const QString &path)> make; // false: cannot here, skipped
        std::function<bool(const QString &path)> unchanged;
        QString reason;
    };
    const QString victim = m_dir.filePath(u"victim.txt"_s);
    ASSERT_TRUE(writeAll(victim, "keep"));
    const Case cases[] = {
        { "link to a file", [&](const QString &p) { return QFile::link(victim, p); },
            [&](const QString &p) { return QFileInfo(p).isSymLink() && readAll(victim) == "keep"; },
            u"链接"_s },
        { "dangling link",
            [&](const QString &p) { return QFile::link(m_dir.filePath(u"nowhere"_s), p); },
            [&](const QString &p) {
                return QFileInfo(p).isSymLink() && !QFileInfo::exists(m_dir.filePath(u"nowhere"_s));
            },
            u"链接"_s },
        { "folder", [&](const QString &p) { return QDir().mkdir(p); },
            [](const QString &p) { return QFileInfo(p).isDir(); }, u"文件夹"_s },
        { "pipe",
            [](const QString &p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
            [](const QString &p) {
                struct stat info
                { };
                return ::lstat(QFile::encodeName(p).constData(), &info) == 0
                    && S_ISFIFO(info.st_mode);
            },
            u"不是普通文件"_s },
        // A device node standing in for /dev/null (needs root to make one).
        { "device",
            [](const QString &p) {
                return ::mknod(QFile::encodeName(p).constData(), S_IFCHR | 0666, makedev(1, 3))
                    == 0;
            },
            [](const QString &p) {
                struct stat info
                { };
                return ::lstat(QFile::encodeName(p).constData(), &info) == 0
                    && S_ISCHR(info.st_mode);
            },
            u"不是普通文件"_s },
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(u"out%1.xlsx"_s.arg(++index));
        if (!c.make(path)) {
            std::cout << "skipped (cannot make one here): " << c.name << '\n';
            continue;
        }
        try {
            GetParam().write(path);
            ADD_FAILURE() << "written";
        } catch (const ooxml::FileError &e) {
            EXPECT_TRUE(e.message().contains(QFileInfo(path).fileName())) << e.what();
            EXPECT_TRUE(e.message().contains(c.reason)) << e.what();
        }
        EXPECT_TRUE(c.unchanged(path));
    }

    const QString inMissing = m_dir.filePath(u"无此文件夹/报表.xlsx"_s);
    try {
        GetParam().write(inMissing);
        ADD_FAILURE() << "written";
    } catch (const ooxml::FileError &e) {
        EXPECT_TRUE(e.message().contains(u"文件夹不存在"_s)) << e.what();
    }
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(u"无此文件夹"_s))) << "no folder is made";
    for (const QString &name : entries(m_dir.path()))
        EXPECT_FALSE(name.endsWith(u".tmp"_s)) << qPrintable(name);
}

INSTANTIATE_TEST_SUITE_P(Writers, OutputPath, testing::ValuesIn(kWriters),
    [](const testing::TestParamInfo<Writer> &testInfo) {
        return std::string(testInfo.param.name);
    });

// A write that fails part way (a full disk, a file size limit) keeps the old
// file and names the system's reason.
TEST(SafeWriteFailure, KeepsTheOldFileAndNamesTheReason)
{
    struct Case
    {
        const char *name;
        QString reason;
    };
    for (const Case &c : { Case { "full disk (tmpfs)", u"磁盘空间不足"_s },
             Case { "file size limit", u"文件超过了允许的大小"_s } }) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QString folder = dir.path();
        const bool tmpfs = c.reason == u"磁盘空间不足"_s;
        if (tmpfs) {
            folder = dir.filePath(u"small"_s);
            ASSERT_TRUE(QDir().mkdir(folder));
            if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=256k")
                != 0) {
                std::cout << "skipped: cannot mount a tmpfs here\n";
                continue;
            }
        }
        const QString target = QDir(folder).filePath(u"报表.xlsx"_s);
        ASSERT_TRUE(writeAll(target, "old"));

        const QByteArray big(1024 * 1024, 'x');
        rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        if (!tmpfs) {
            rlimit small = saved;
            small.rlim_cur = 64 * 1024;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        QString message;
        try {
            ooxml::writeFileSafely(target, big);
        } catch (const ooxml::FileError &e) {
            message = e.message();
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedSignal);

        EXPECT_EQ(message.section(u'\n', 0, 0), u"无法写入文件：%1"_s.arg(target));
        EXPECT_EQ(message.section(u'\n', 1), c.reason);
        EXPECT_EQ(readAll(target), "old");
        EXPECT_EQ(entries(folder), QStringList { u"报表.xlsx"_s }) << "no temporary file left";
        if (tmpfs)
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
}

// Numbered names are taken by creating the file: callers running at once each
// get a file of their own, and a link at a name is passed over, not followed.
TEST(NumberedFile, ParallelCallersGetDistinctFilesAndLinksAreNotFollowed)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(u"victim.txt"_s);
    ASSERT_TRUE(writeAll(victim, "keep"));
    ASSERT_TRUE(QFile::link(victim, dir.filePath(u"月报-2.xlsx"_s)));

    std::vector<std::future<QString>> runs;
    for (int i = 0; i < 8; ++i)
        runs.push_back(std::async(std::launch::async,
            [&] { return ooxml::createNumberedFile(dir.path(), u"月报"_s, u".xlsx"_s); }));
    std::set<QString> names;
    for (auto &run : runs)
        names.insert(QFileInfo(run.get()).fileName());
    const std::set<QString> expected { u"月报.xlsx"_s, u"月报-3.xlsx"_s, u"月报-4.xlsx"_s,
        u"月报-5.xlsx"_s, u"月报-6.xlsx"_s, u"月报-7.xlsx"_s, u"月报-8.xlsx"_s, u"月报-9.xlsx"_s };
    EXPECT_EQ(names, expected);
    EXPECT_EQ(readAll(victim), "keep");

    EXPECT_THROW(
        ooxml::createNumberedFile(dir.filePath(u"无"_s), u"月报"_s, u".xlsx"_s), ooxml::FileError);
}

} // namespace
