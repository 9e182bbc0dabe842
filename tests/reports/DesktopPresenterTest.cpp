#include "reports/DesktopPresenter.h"
#include "workbook/Workbook.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using reports::DesktopPresenter;

namespace {

// Sets an environment variable for the lifetime of the object.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(DesktopPresenter, NamesOfFilesAndViewers)
{
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(reports::outputFileName(u"人力/资源:月报"_s, time),
        u"人力_资源_月报-20260304-050607.xlsx"_s);
    EXPECT_EQ(reports::outputFileName(u" "_s, time), u"报表-20260304-050607.xlsx"_s);
    EXPECT_EQ(reports::outputFileName(u"..报表"_s, time), u"报表..报表-20260304-050607.xlsx"_s);

    const std::pair<const char16_t *, const char16_t *> viewers[] = {
        { u"wps-office-et.desktop", u"WPS 表格" },
        { u"/usr/bin/et", u"WPS 表格" },
        { u"libreoffice-calc.desktop", u"LibreOffice Calc" },
        { u"/usr/bin/soffice", u"LibreOffice Calc" },
        { u"", u"默认表格程序" },
    };
    for (const auto &[id, name] : viewers)
        EXPECT_EQ(
            DesktopPresenter::viewerNameFor(QString::fromUtf16(id)), QString::fromUtf16(name));
}

TEST(DesktopPresenter, SavesNewFilesAndOpensThemWithTheViewerCommand)
{
    QTemporaryDir home;
    ScopedEnvironment viewer("TIANBIAO_VIEWER", "/usr/bin/touch %f.seen");
    {
        QSettings ini(QDir(home.path()).filePath(u"tianbiao.ini"_s), QSettings::IniFormat);
        ini.setValue(u"settings/viewerName"_s, u"WPS 表格"_s);
    }
    DesktopPresenter presenter({ home.path(), {}, true });
    EXPECT_TRUE(reports::isWpsViewer(presenter));

    const QString templatePath = QDir(home.path()).filePath(u"模板.xltx"_s);
    workbook::Workbook::create().save(templatePath);
    const QByteArray templateBytes = [&] {
        QFile file(templatePath);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();

    QStringList paths;
    for (int i = 0; i < 2; ++i) {
        workbook::Workbook book = workbook::Workbook::open(templatePath);
        book.sheet(1).setCell(1, 1, workbook::CellValue::number(i));
        const reports::Presentation shown = presenter.present(book, u"月报"_s);
        ASSERT_TRUE(shown.ok) << shown.message.toStdString();
        EXPECT_TRUE(shown.opened);
        EXPECT_EQ(
            QFileInfo(shown.filePath).absolutePath(), QDir(home.path()).filePath(u"报表输出"_s));
        EXPECT_TRUE(QFileInfo(shown.filePath).fileName().startsWith(u"月报-"_s));
        paths << shown.filePath;
    }
    EXPECT_NE(paths.at(0), paths.at(1)) << "two builds within a second keep both files";
    EXPECT_FALSE(workbook::Workbook::open(paths.at(1)).isTemplate());
    EXPECT_EQ(
        workbook::Workbook::open(paths.at(1)).sheet(1).cell(1, 1), workbook::CellValue::number(1));
    QFile again(templatePath);
    again.open(QIODevice::ReadOnly);
    EXPECT_EQ(again.readAll(), templateBytes) << "the template is never written";

    // The viewer runs detached; wait for it to have seen both files.
    QElapsedTimer waited;
    waited.start();
    while ((!QFile::exists(paths.at(0) + u".seen"_s) || !QFile::exists(paths.at(1) + u".seen"_s))
        && waited.elapsed() < 20000)
        QThread::msleep(50);
    EXPECT_TRUE(QFile::exists(paths.at(0) + u".seen"_s));
    EXPECT_TRUE(QFile::exists(paths.at(1) + u".seen"_s));
}

TEST(DesktopPresenter, FixedOutputFileAndUnwritableFolder)
{
    QTemporaryDir home;
    const QString out = QDir(home.path()).filePath(u"定时/结果.xlsx"_s);
    DesktopPresenter fixed({ home.path(), out, false });
    workbook::Workbook book = workbook::Workbook::create();
    const reports::Presentation shown = fixed.present(book, u"月报"_s);
    ASSERT_TRUE(shown.ok) << shown.message.toStdString();
    EXPECT_FALSE(shown.opened);
    EXPECT_EQ(shown.filePath, out);
    EXPECT_TRUE(QFile::exists(out));

    // A file where the output folder should be.
    QFile blocker(QDir(home.path()).filePath(u"报表输出"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DesktopPresenter blocked({ home.path(), {}, false });
    const reports::Presentation failed = blocked.present(book, u"月报"_s);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.message.isEmpty());
}

// A symbolic link planted under the name a workbook is about to get is
// never written through: in 报表输出/ the workbook takes the next free name,
// a file named by the caller replaces the link itself.
TEST(DesktopPresenter, NeverWritesThroughASymbolicLink)
{
    QTemporaryDir home;
    const QString victim = QDir(home.path()).filePath(u"victim.txt"_s);
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    const QDir output(QDir(home.path()).filePath(u"报表输出"_s));
    ASSERT_TRUE(QDir().mkpath(output.path()));
    const QDateTime now = QDateTime::currentDateTime();
    QStringList planted;
    for (int second = 0; second < 5; ++second) {
        const QString name = reports::outputFileName(u"月报"_s, now.addSecs(second));
        planted << output.filePath(name);
        ASSERT_TRUE(QFile::link(victim, planted.last()));
        // A dangling link, too.
        ASSERT_TRUE(QFile::link(
            output.filePath(u"nowhere"_s), output.filePath(name.chopped(5) + u"-2.xlsx"_s)));
    }
    workbook::Workbook book = workbook::Workbook::create();
    book.sheet(1).setCell(1, 1, workbook::CellValue::text(u"数据"_s));
    DesktopPresenter presenter({ home.path(), {}, false });
    const reports::Presentation shown = presenter.present(book, u"月报"_s);
    ASSERT_TRUE(shown.ok) << shown.message.toStdString();
    EXPECT_FALSE(planted.contains(shown.filePath));
    EXPECT_TRUE(shown.filePath.endsWith(u"-3.xlsx"_s)) << shown.filePath.toStdString();
    EXPECT_FALSE(QFileInfo(shown.filePath).isSymLink());
    EXPECT_EQ(workbook::Workbook::open(shown.filePath).sheet(1).cell(1, 1),
        workbook::CellValue::text(u"数据"_s));

    const QString named = QDir(home.path()).filePath(u"结果.xlsx"_s);
    ASSERT_TRUE(QFile::link(victim, named));
    DesktopPresenter fixed({ home.path(), named, false });
    ASSERT_TRUE(fixed.present(book, u"月报"_s).ok);
    EXPECT_FALSE(QFileInfo(named).isSymLink());
    EXPECT_EQ(
        workbook::Workbook::open(named).sheet(1).cell(1, 1), workbook::CellValue::text(u"数据"_s));

    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));
    // No temporary file is left behind.
    EXPECT_TRUE(output.entryList({ u".tianbiao-*"_s }, QDir::Hidden | QDir::Files).isEmpty());
}

} // namespace
