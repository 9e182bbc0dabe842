#include "core/ShippedFiles.h"
#include "core/ProgramFolder.h"
#include "core/ProgramVersion.h"
#include "core/StartupLog.h"
#include "testsupport/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

using Files = std::map<QString, QByteArray>; // relative path → content; empty content: absent

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

void writeTree(const QString &root, const Files &files)
{
    for (const auto &[relative, content] : files)
        writeFile(QDir(root).filePath(relative), content);
}

QString beside(const QString &relative)
{
    const QFileInfo info(relative);
    return info.path() + u'/' + info.completeBaseName() + u".新版"_s
        + core::ProgramVersion::number() + u'.' + info.suffix();
}

// A program folder seeded from an older shipped folder, then changed by the
// user, then started with a newer shipped folder.
struct UpdateCase
{
    const char *name;
    Files older; // shipped before
    Files newer; // shipped now
    Files userWrites; // what the user changed or made after the first start
    QStringList userDeletes;
    bool dropManifest; // a folder from before manifests were kept
    Files expected; // content in the folder afterwards ("<absent>": not there)
    QStringList updated;
    QStringList added;
    QStringList keptBeside;
};

void PrintTo(const UpdateCase &c, std::ostream *os)
{
    *os << c.name;
}

class ShippedFilesUpdate : public testing::TestWithParam<UpdateCase>
{ };

TEST_P(ShippedFilesUpdate, KeepsUserFilesAndUpdatesTheRest)
{
    const UpdateCase &c = GetParam();
    QTemporaryDir dir;
    const QString older = dir.filePath(u"older"_s), newer = dir.filePath(u"newer"_s),
                  home = dir.filePath(u"home"_s);
    writeTree(older, c.older);
    writeTree(newer, c.newer);

    const core::ShippedFiles::Report first = core::ShippedFiles::update(older, home);
    ASSERT_TRUE(first.failures.isEmpty()) << first.failures.join(u'\n').toStdString();
    writeTree(home, c.userWrites);
    for (const QString &relative : c.userDeletes)
        ASSERT_TRUE(QFile::remove(QDir(home).filePath(relative)));
    if (c.dropManifest) {
        ASSERT_TRUE(QFile::remove(QDir(home).filePath(core::ShippedFiles::manifestFileName())));
    }

    const core::ShippedFiles::Report report = core::ShippedFiles::update(newer, home);
    EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join(u'\n').toStdString();
    for (const auto &[relative, content] : c.expected)
        EXPECT_EQ(readFile(QDir(home).filePath(relative)), content) << relative.toStdString();
    EXPECT_EQ(report.updated, c.updated);
    EXPECT_EQ(report.added, c.added);
    QStringList kept;
    for (const auto &[user, newVersion] : report.keptBeside) {
        kept << user;
        EXPECT_EQ(newVersion, beside(user));
        EXPECT_EQ(readFile(QDir(home).filePath(newVersion)), readFile(QDir(newer).filePath(user)));
    }
    EXPECT_EQ(kept, c.keptBeside);

    // The next start with the same shipped files has nothing to do and
    // changes nothing.
    const core::ShippedFiles::Report again = core::ShippedFiles::update(newer, home);
    EXPECT_TRUE(again.isEmpty()) << again.notes().join(u'\n').toStdString();
    for (const auto &[relative, content] : c.expected)
        EXPECT_EQ(readFile(QDir(home).filePath(relative)), content) << relative.toStdString();
}

const QString kTemplate = u"报表模板/大屏.xlt"_s;
const QString kHelp = u"报表模板/使用帮助.txt"_s;
const QString kInput = u"报表模板/数据录入.xls"_s;
const QString kOwn = u"报表模板/我的报表.xlsx"_s;

INSTANTIATE_TEST_SUITE_P(Cases, ShippedFilesUpdate,
    testing::Values(
        UpdateCase { "UnchangedFilesGetTheNewVersion", { { kTemplate, "t1" }, { kHelp, "h1" } },
            { { kTemplate, "t2" }, { kHelp, "h2" } }, {}, {}, false,
            { { kTemplate, "t2" }, { kHelp, "h2" } }, { kHelp, kTemplate }, {}, {} },
        UpdateCase { "ChangedTemplateIsKeptAndTheNewVersionPutBeside",
            { { kTemplate, "t1" }, { kHelp, "h1" } }, { { kTemplate, "t2" }, { kHelp, "h2" } },
            { { kTemplate, "mine" } }, {}, false,
            { { kTemplate, "mine" }, { kHelp, "h2" }, { beside(kTemplate), "t2" } }, { kHelp }, {},
            { kTemplate } },
        UpdateCase { "NewlyShippedFileIsAddedAndOwnFilesStay", { { kTemplate, "t1" } },
            { { kTemplate, "t1" }, { kInput, "i1" } }, { { kOwn, "own" } }, {}, false,
            { { kTemplate, "t1" }, { kInput, "i1" }, { kOwn, "own" } }, {}, { kInput }, {} },
        UpdateCase { "RemovedFileStaysRemoved", { { kTemplate, "t1" }, { kHelp, "h1" } },
            { { kTemplate, "t2" }, { kHelp, "h2" } }, {}, { kHelp }, false,
            { { kTemplate, "t2" }, { kHelp, "<absent>" } }, { kTemplate }, {}, {} },
        UpdateCase { "FolderWithoutManifestKeepsEveryDifferingFile",
            { { kTemplate, "t1" }, { kHelp, "h1" } },
            { { kTemplate, "t2" }, { kHelp, "h1" }, { kInput, "i1" } }, {}, {}, true,
            { { kTemplate, "t1" }, { kHelp, "h1" }, { kInput, "i1" }, { beside(kTemplate), "t2" } },
            {}, { kInput }, { kTemplate } }),
    [](const testing::TestParamInfo<UpdateCase> &testInfo) {
        return std::string(testInfo.param.name);
    });

TEST(ShippedFilesUpdate, BesideNameTakenByOtherContentGetsANumber)
{
    QTemporaryDir dir;
    const QString older = dir.filePath(u"older"_s), newer = dir.filePath(u"newer"_s),
                  home = dir.filePath(u"home"_s);
    writeTree(older, { { kTemplate, "t1" } });
    writeTree(newer, { { kTemplate, "t2" } });
    core::ShippedFiles::update(older, home);
    writeTree(home, { { kTemplate, "mine" }, { beside(kTemplate), "also mine" } });

    const core::ShippedFiles::Report report = core::ShippedFiles::update(newer, home);
    ASSERT_EQ(report.keptBeside.size(), 1);
    EXPECT_EQ(readFile(QDir(home).filePath(beside(kTemplate))), "also mine");
    EXPECT_EQ(readFile(QDir(home).filePath(report.keptBeside.first().second)), "t2");
    EXPECT_TRUE(report.keptBeside.first().second.contains(u"-2."_s));
}

// The real shipped folder: an older program folder made from an older
// version of it, with one changed template, started by the current program.
TEST(ProgramFolderPrepare, OlderFolderGetsUpdatesAndKeepsTheChangedTemplate)
{
    const QString shipped = core::ProgramFolder::distFolder();
    const QString changedTemplate = u"报表模板/人力资源统计分析可视化大屏.xlt"_s;
    const QString updatedTemplate = u"报表模板/杜邦财务分析大屏电子看板.xlt"_s;
    ASSERT_TRUE(QFileInfo::exists(QDir(shipped).filePath(changedTemplate)));
    ASSERT_TRUE(QFileInfo::exists(QDir(shipped).filePath(updatedTemplate)));

    QTemporaryDir dir;
    const QString older = dir.filePath(u"older"_s), home = dir.filePath(u"home"_s);
    ASSERT_TRUE(core::ProgramFolder::copyTree(shipped, older, nullptr));
    writeFile(QDir(older).filePath(changedTemplate), "older template");
    writeFile(QDir(older).filePath(updatedTemplate), "older template");
    ASSERT_TRUE(QFile::remove(QDir(older).filePath(u"报表模板/使用帮助.txt"_s)));

    const QString previous = QDir::currentPath();
    qputenv("TIANBIAO_DIST", older.toUtf8());
    EXPECT_EQ(core::ProgramFolder::prepare(home), QString());
    EXPECT_TRUE(QFileInfo::exists(QDir(home).filePath(u"报表模板/sys2.xlsx"_s)));
    writeFile(QDir(home).filePath(changedTemplate), "the user's template");
    writeFile(QDir(home).filePath(u"报表模板/我的报表.xlsx"_s), "own");

    qputenv("TIANBIAO_DIST", shipped.toUtf8());
    EXPECT_EQ(core::ProgramFolder::prepare(home), QString());
    qunsetenv("TIANBIAO_DIST");
    QDir::setCurrent(previous);

    EXPECT_EQ(readFile(QDir(home).filePath(changedTemplate)), "the user's template");
    EXPECT_EQ(readFile(QDir(home).filePath(beside(changedTemplate))),
        readFile(QDir(shipped).filePath(changedTemplate)));
    EXPECT_EQ(readFile(QDir(home).filePath(updatedTemplate)),
        readFile(QDir(shipped).filePath(updatedTemplate)));
    EXPECT_EQ(readFile(QDir(home).filePath(u"报表模板/使用帮助.txt"_s)),
        readFile(QDir(shipped).filePath(u"报表模板/使用帮助.txt"_s)));
    EXPECT_EQ(readFile(QDir(home).filePath(u"报表模板/我的报表.xlsx"_s)), "own");

    const QString log
        = QString::fromUtf8(readFile(QDir(home).filePath(core::StartupLog::fileName())));
    EXPECT_TRUE(log.contains(u"已更新为新版本：%1"_s.arg(updatedTemplate))) << log.toStdString();
    EXPECT_TRUE(log.contains(u"%1 已被修改过，保留原样；新版本另存为 %2"_s.arg(
        changedTemplate, beside(changedTemplate))))
        << log.toStdString();
    EXPECT_TRUE(log.contains(u"新增文件：报表模板/使用帮助.txt"_s)) << log.toStdString();
}

} // namespace
