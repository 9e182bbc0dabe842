#include "ReportFixture.h"

#include "document/Document.h"
#include "officecrypto/OfficeCrypto.h"
#include "reports/ReportMessages.h"
#include "reports/ReportOpening.h"
#include "reports/WordReport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;
using reports::WordReport;

namespace {

// Word reports on the demo database (SQLite): output folders, refusals and
// failures. A two-placeholder template made by python-docx; table1's two
// newest rows unless a case says otherwise.
class WordFolderTest : public reportstest::ReportFixture
{
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        QProcess process;
        process.start(u"/usr/bin/python3"_s,
            { QStringLiteral(REPORTS_TEST_DIR "/../platform/document/docx-tool.py"),
                u"make-template"_s, home->filePath(u"报表模板/信.docx"_s), u"--placeholders"_s,
                u"2"_s });
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            GTEST_SKIP() << "python-docx: " << process.readAllStandardError().toStdString();
    }

    // Opens a Word report (as a click does) with these twomenu values.
    void openReport(const QMap<QString, QVariant> &values)
    {
        QMap<QString, QVariant> row { { u"报表模板名称"_s, u"报表模板/信.docx"_s },
            { u"接收数据最大行数"_s, 2 } };
        row.insert(values);
        const QString number = addReport(u"信"_s, row);
        ASSERT_EQ(reports::ReportOpening(store, prompter, *presenter).open(number, u"信"_s).kind,
            reports::ReportOpening::Kind::Word);
    }

    WordReport::Result build(const QString &outputFolder = {})
    {
        WordReport report(store, prompter, *presenter);
        report.setProgramFolder(home->path());
        return report.buildFromTable(outputFolder);
    }
};

struct FolderCase
{
    const char *name;
    QVariant setting; // 生成word保存路径
    const char *existing; // folder made before the run, below the program folder
    const char *written; // folder written into, below the program folder; null: refused
};

// The program's own folder is made when missing (the demo program folder
// has one); a folder the user named must exist.
const FolderCase kFolders[] = {
    { "Empty", QVariant(), nullptr, "报表模板/word报表" },
    { "Blank", u"  "_s, nullptr, "报表模板/word报表" },
    { "RelativeWithBackslashes", u"输出\\第一批"_s, "输出/第一批", "输出/第一批" },
    { "RelativeWithTrailingSeparator", u"输出/第二批/"_s, "输出/第二批", "输出/第二批" },
    { "RelativeMissing", u"输出\\第三批"_s, "输出", nullptr },
    { "WindowsDrive", u"D:\\word报表"_s, nullptr, nullptr },
    { "WindowsDriveNoSeparator", u"D:报告"_s, nullptr, nullptr },
    { "WindowsShare", u"\\\\服务器\\共享"_s, nullptr, nullptr },
};

class WordFolders : public WordFolderTest, public ::testing::WithParamInterface<FolderCase>
{ };

TEST_P(WordFolders, ResolveAndCreateTheFolder)
{
    const FolderCase &c = GetParam();
    if (c.existing) {
        ASSERT_TRUE(QDir().mkpath(home->filePath(QString::fromUtf8(c.existing))));
    }
    openReport({ { u"生成word保存路径"_s, c.setting } });
    const WordReport::Result result = build();
    if (!c.written) {
        EXPECT_EQ(result.outcome, WordReport::Outcome::Refused);
        ASSERT_EQ(prompter.messages().size(), 1);
        EXPECT_EQ(prompter.last().kind, testsupport::RecordingPrompter::Kind::Information);
        const QString expected = c.existing
            ? reports::wordFolderMissingText(home->filePath(u"输出/第三批/"_s))
            : reports::wordWindowsFolderText(c.setting.toString());
        EXPECT_EQ(prompter.last().text, expected);
        EXPECT_EQ(presenter->statuses().last(), QString());
        EXPECT_FALSE(QDir(home->filePath(u"输出/第三批"_s)).exists());
        return;
    }
    ASSERT_EQ(result.outcome, WordReport::Outcome::Written) << result.detail.toStdString();
    const QString folder = home->filePath(QString::fromUtf8(c.written)) + u'/';
    EXPECT_EQ(result.folder, folder);
    EXPECT_TRUE(QFile::exists(folder + u"1.doc"_s));
    EXPECT_TRUE(QFile::exists(folder + u"2.doc"_s));
    EXPECT_TRUE(prompter.empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, WordFolders, ::testing::ValuesIn(kFolders),
    [](const ::testing::TestParamInfo<FolderCase> &testInfo) {
        return std::string(testInfo.param.name);
    });

TEST_F(WordFolderTest, AbsoluteFolderAndTheCommandLineOverride)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir().mkpath(elsewhere.filePath(u"绝对"_s)));
    ASSERT_TRUE(QDir().mkpath(elsewhere.filePath(u"命令行"_s)));
    openReport({ { u"生成word保存路径"_s, elsewhere.filePath(u"绝对"_s) } });
    EXPECT_EQ(build().folder, elsewhere.filePath(u"绝对/"_s));
    EXPECT_TRUE(QFile::exists(elsewhere.filePath(u"绝对/2.doc"_s)));
    EXPECT_EQ(build(elsewhere.filePath(u"命令行"_s)).written, 2);
    EXPECT_TRUE(QFile::exists(elsewhere.filePath(u"命令行/1.doc"_s)));
    // A missing --out folder is refused like a missing setting.
    prompter.clear();
    EXPECT_EQ(build(elsewhere.filePath(u"没有"_s)).outcome, WordReport::Outcome::Refused);
    EXPECT_EQ(prompter.last().text, reports::wordFolderMissingText(elsewhere.filePath(u"没有/"_s)));
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath(u"没有"_s)));
}

// The program's own folder, missing, is made private to the user.
TEST_F(WordFolderTest, OwnFolderIsCreatedPrivate)
{
    ASSERT_TRUE(QDir(home->filePath(u"报表模板/word报表"_s)).removeRecursively());
    openReport({});
    const WordReport::Result result = build();
    ASSERT_EQ(result.outcome, WordReport::Outcome::Written) << result.detail.toStdString();
    struct stat folder;
    ASSERT_EQ(
        ::stat(QFile::encodeName(home->filePath(u"报表模板/word报表"_s)).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST_F(WordFolderTest, OwnFolderThatCannotBeMadeIsNamed)
{
    // A file where the folder belongs.
    ASSERT_TRUE(QDir(home->filePath(u"报表模板/word报表"_s)).removeRecursively());
    QFile blocker(home->filePath(u"报表模板/word报表"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    openReport({});
    const WordReport::Result result = build();
    EXPECT_EQ(result.outcome, WordReport::Outcome::Failed);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, testsupport::RecordingPrompter::Kind::Error);
    EXPECT_TRUE(prompter.last().text.contains(u"报表模板/word报表"_s))
        << prompter.last().text.toStdString();
    EXPECT_TRUE(prompter.last().text.contains(u"已生成0份"_s));
    EXPECT_EQ(presenter->statuses().last(), QString());
}

TEST_F(WordFolderTest, MissingTemplateIsNamed)
{
    openReport({ { u"报表模板名称"_s, u"报表模板/缺失.docx"_s } });
    const WordReport::Result result = build();
    EXPECT_EQ(result.outcome, WordReport::Outcome::Failed);
    EXPECT_TRUE(prompter.last().text.contains(u"缺失.docx"_s))
        << prompter.last().text.toStdString();
    EXPECT_TRUE(prompter.last().text.contains(u"已生成0份"_s));
}

TEST_F(WordFolderTest, EncryptedTemplateOpensWithItsPasswordAndItsDocumentsKeepIt)
{
    QFile plain(home->filePath(u"报表模板/信.docx"_s));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    const QByteArray encrypted = officecrypto::encryptPackage(plain.readAll(), u"口令"_s);
    QFile locked(home->filePath(u"报表模板/密.docx"_s));
    ASSERT_TRUE(locked.open(QIODevice::WriteOnly));
    ASSERT_EQ(locked.write(encrypted), encrypted.size());
    locked.close();

    openReport({ { u"报表模板名称"_s, u"报表模板/密.docx"_s }, { u"打开excel密码"_s, u"口令"_s },
        { u"生成word保存路径"_s, u"密"_s } });
    ASSERT_TRUE(QDir().mkpath(home->filePath(u"密"_s)));
    const WordReport::Result result = build();
    ASSERT_EQ(result.outcome, WordReport::Outcome::Written) << result.detail.toStdString();
    QFile first(home->filePath(u"密/1.doc"_s));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray written = first.readAll();
    EXPECT_TRUE(officecrypto::isEncryptedPackage(written));
    EXPECT_FALSE(
        document::Document::fromData(written, u"口令"_s).text().contains(u"第1处待替换"_s));

    prompter.clear();
    store.report.openPassword = u"错"_s;
    EXPECT_EQ(build().outcome, WordReport::Outcome::Failed);
    EXPECT_TRUE(prompter.last().text.contains(u"密.docx"_s)) << prompter.last().text.toStdString();
}

TEST_F(WordFolderTest, SaveFailureSaysHowManyWereWritten)
{
    openReport({ { u"生成word保存路径"_s, u"半途"_s } });
    ASSERT_TRUE(QDir().mkpath(home->filePath(u"半途/2.doc"_s)));
    const WordReport::Result result = build();
    EXPECT_EQ(result.outcome, WordReport::Outcome::Failed);
    EXPECT_EQ(result.written, 1);
    EXPECT_TRUE(QFile::exists(home->filePath(u"半途/1.doc"_s)));
    EXPECT_TRUE(prompter.last().text.contains(u"2.doc"_s)) << prompter.last().text.toStdString();
    EXPECT_TRUE(prompter.last().text.contains(u"已生成1份"_s));
    EXPECT_FALSE(presenter->statuses().last().contains(u"已生成,"_s));
}

TEST_F(WordFolderTest, SeveralSourceTablesAreRefused)
{
    openReport({ { u"数据源"_s, u"table1,table2"_s }, { u"接收数据工作表序号"_s, u"3,4"_s } });
    const WordReport::Result result = build();
    EXPECT_EQ(result.outcome, WordReport::Outcome::Refused);
    EXPECT_EQ(prompter.last().text, reports::wordSeveralSourcesText());
    EXPECT_FALSE(QDir(home->filePath(u"报表模板/word报表"_s)).exists());
}

TEST_F(WordFolderTest, SourceIsCheckedAgainstTheDatabaseTables)
{
    openReport({});
    store.report.dataSource = u"table1 where 1=0; drop table mm"_s;
    const WordReport::Result result = build();
    EXPECT_EQ(result.outcome, WordReport::Outcome::Refused);
    EXPECT_EQ(prompter.last().text, reports::wordSourceUnknownText(store.report.dataSource));
    EXPECT_TRUE(db().scalar(u"select count(*) from mm"_s).ok());
}

TEST_F(WordFolderTest, AtMostOneThousandDocumentsAndTheFinalTextSaysSo)
{
    for (int i = 0; i < 6; ++i)
        exec(u"insert into table1 (姓名,部门) select 姓名,部门 from table1"_s);
    openReport({ { u"接收数据最大行数"_s, 5000 }, { u"生成word保存路径"_s, u"千份"_s } });
    ASSERT_TRUE(QDir().mkpath(home->filePath(u"千份"_s)));
    const WordReport::Result result = build();
    ASSERT_EQ(result.outcome, WordReport::Outcome::Written) << result.detail.toStdString();
    EXPECT_EQ(result.written, 1000);
    EXPECT_EQ(QDir(home->filePath(u"千份"_s)).entryList(QDir::Files).size(), 1000);
    EXPECT_TRUE(presenter->statuses().last().endsWith(
        u"（本次生成1000份；数据共1920行，一次最多生成1000份）"_s))
        << presenter->statuses().last().toStdString();
}

} // namespace
