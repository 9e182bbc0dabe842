#include "data/Backup.h"
#include "core/SystemText.h"
#include "data/DataMessages.h"
#include "testsupport/DemoStore.h"
#include "testsupport/RecordingPresenter.h"
#include "testsupport/RecordingPrompter.h"
#include "testsupport/TemporaryHome.h"
#include "workbook/Workbook.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using data::Backup;
using Kind = testsupport::RecordingPrompter::Kind;

namespace {

// The demo database (data tables 1 to 3 over table1 to table3) and a program
// folder with the shipped backup templates (ten worksheets Sheet1 … Sheet10).
class BackupTest : public ::testing::TestWithParam<sql::Backend>
{
protected:
    void SetUp() override
    {
        QString reason;
        demo = testsupport::DemoStore::create(GetParam(), &reason);
        if (!demo)
            GTEST_SKIP() << reason.toStdString();
        presenter = std::make_unique<testsupport::RecordingPresenter>(output.path());
    }

    Backup backup() { return Backup(demo->store, prompter, *presenter, home.path()); }

    Backup::Result everything()
    {
        return backup().write(Backup::Scope::Everything, Backup::templatePath(home.path(), false));
    }

    qint64 count(const QString &table)
    {
        return demo->scalar(u"select count(*) from "_s + table).toLongLong();
    }

    QStringList columns(const QString &table)
    {
        const sql::Result<QStringList> names = demo->check().columnNames(table);
        EXPECT_TRUE(names.ok());
        return names.ok() ? names.value() : QStringList();
    }

    void addDirectoryRow(const QString &caption, const QString &table)
    {
        demo->exec(
            u"insert into datatable (隶属一级菜单序号,数据表在目录中名称,数据表文件名,显示,"
            u"上传excel名,上传工作表序号,上传方式) values(1,?,?,'显示','数据录入.xls',1,'替换')"_s,
            { caption, table });
    }

    // The workbook as openpyxl (and, when asked, LibreOffice) reads it.
    QJsonObject readOutside(const QString &file, bool libreOffice = false)
    {
        QProcess reader;
        QStringList arguments { testsupport::sourceDir() + u"/tests/data/read-backup.py"_s, file };
        if (libreOffice)
            arguments << u"--libreoffice"_s;
        reader.start(u"/usr/bin/python3"_s, arguments);
        EXPECT_TRUE(reader.waitForFinished(600000));
        EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    }

    testsupport::TemporaryHome home;
    QTemporaryDir output;
    std::unique_ptr<testsupport::DemoStore> demo;
    testsupport::RecordingPrompter prompter;
    std::unique_ptr<testsupport::RecordingPresenter> presenter;
};

TEST_P(BackupTest, EveryTableOnItsOwnWorksheetAsOutsideReadersSeeIt)
{
    const Backup::Result result = everything();
    ASSERT_EQ(result.outcome, Backup::Outcome::Presented) << result.detail.toStdString();
    EXPECT_TRUE(prompter.empty());
    EXPECT_EQ(result.tablesCopied, 3);
    EXPECT_EQ(result.rowsCopied, count(u"table1"_s) + count(u"table2"_s) + count(u"table3"_s));
    ASSERT_EQ(presenter->presented().size(), 1);

    const bool libreOffice = !QStandardPaths::findExecutable(u"soffice"_s).isEmpty();
    const QJsonObject read = readOutside(presenter->presented().first().filePath, libreOffice);
    const QJsonArray sheets = read.value(u"sheets"_s).toArray();
    ASSERT_EQ(sheets.size(), 10);
    const QString captions[] = { u"人力资源统计分析可视化大屏"_s, u"量本利分析可视化看板"_s,
        u"杜邦财务分析大屏电子看板"_s };
    for (int i = 0; i < 3; ++i) {
        const QString table = u"table%1"_s.arg(i + 1);
        const QJsonObject sheet = sheets.at(i).toObject();
        EXPECT_EQ(sheet.value(u"name"_s).toString(), captions[i]);
        EXPECT_EQ(sheet.value(u"rows"_s).toInteger(), count(table) + 1) << table.toStdString();
        QStringList heading;
        for (const QJsonValue &name : sheet.value(u"heading"_s).toArray())
            heading << name.toString();
        EXPECT_EQ(heading, columns(table)) << table.toStdString();
    }
    for (int i = 3; i < 10; ++i) {
        EXPECT_EQ(sheets.at(i).toObject().value(u"name"_s).toString(), u"Sheet%1"_s.arg(i + 1));
        EXPECT_LE(sheets.at(i).toObject().value(u"rows"_s).toInteger(), 1);
    }
    if (libreOffice) {
        EXPECT_TRUE(read.value(u"libreoffice"_s).toBool()) << "LibreOffice opens the backup";
    }
}

// A table of some thousands of rows goes through the streamed save whole: every row, in order,
// under its heading, on the renamed worksheet, as openpyxl and our own reader see it.
TEST_P(BackupTest, ALargerTableArrivesWholeAndInOrder)
{
    addDirectoryRow(u"大表"_s, u"table4"_s);
    demo->exec(u"insert into table4 (字段1, 字段2) with recursive n(i) as (select 1 union all "
               u"select i + 1 from n where i < 4000) select '值' || i, ' 前后空格 ' from n"_s);
    const Backup::Result result = everything();
    ASSERT_EQ(result.outcome, Backup::Outcome::Presented) << result.detail.toStdString();
    EXPECT_EQ(result.tablesCopied, 4);
    EXPECT_EQ(result.rowsCopied,
        count(u"table1"_s) + count(u"table2"_s) + count(u"table3"_s) + count(u"table4"_s));

    const QString file = presenter->presented().first().filePath;
    const QJsonObject sheet = readOutside(file).value(u"sheets"_s).toArray().at(3).toObject();
    EXPECT_EQ(sheet.value(u"name"_s).toString(), u"大表"_s);
    EXPECT_EQ(sheet.value(u"rows"_s).toInteger(), 4001);
    QStringList heading;
    for (const QJsonValue &name : sheet.value(u"heading"_s).toArray())
        heading << name.toString();
    EXPECT_EQ(heading, columns(u"table4"_s));

    workbook::Workbook book = workbook::Workbook::open(file);
    const workbook::Worksheet read = book.sheet(u"大表"_s);
    const int first = columns(u"table4"_s).indexOf(u"字段1"_s) + 1;
    ASSERT_GT(first, 0);
    EXPECT_EQ(read.lastRow(first), 4001);
    for (const int n : { 1, 2, 1000, 4000 })
        EXPECT_EQ(read.cell(n + 1, first).toString(), u"值%1"_s.arg(n)) << n;
    EXPECT_EQ(read.cell(4001, first + 1).toString(), u" 前后空格 "_s);
}

TEST_P(BackupTest, TheUsersRangeAndTablesThatAreNotThere)
{
    // Row 4 names no table, row 5 a table written in another case, row 6 a
    // statement; row 7 an existing empty table.
    addDirectoryRow(u"不存在的表"_s, u"table99"_s);
    addDirectoryRow(u"大写的表"_s, u"TABLE1"_s);
    addDirectoryRow(u"恶意的表"_s, u"table1; drop table mm"_s);
    addDirectoryRow(u"空表"_s, u"table4"_s);
    QString range = u"/2/"_s;
    for (const QString &caption : { u"不存在的表"_s, u"大写的表"_s, u"恶意的表"_s, u"空表"_s })
        range
            += demo->scalar(u"select 序号 from datatable where 数据表在目录中名称=?"_s, { caption })
                   .toString()
            + u'/';
    demo->store.user.backupRange = core::Range(range);
    const Backup::Result result
        = backup().write(Backup::Scope::UserRange, Backup::templatePath(home.path(), true));
    ASSERT_EQ(result.outcome, Backup::Outcome::Presented) << result.detail.toStdString();
    EXPECT_EQ(result.tablesCopied, 2);

    workbook::Workbook book = workbook::Workbook::open(presenter->presented().first().filePath);
    const QString names[] = { u"Sheet1"_s, u"量本利分析可视化看板"_s, u"Sheet3"_s, u"Sheet4"_s,
        u"Sheet5"_s, u"Sheet6"_s, u"空表"_s, u"Sheet8"_s };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(book.sheet(i + 1).name(), names[i]) << i + 1;
    EXPECT_TRUE(book.sheet(1).cell(2, 1).isEmpty()) << "out of range";
    EXPECT_EQ(book.sheet(2).lastRow(1), count(u"table2"_s) + 1);
    EXPECT_TRUE(book.sheet(7).cell(1, 1).isEmpty()) << "an empty table gets no heading";
    EXPECT_EQ(demo->scalar(u"select count(*) from mm"_s).toInt(), 1);
}

TEST_P(BackupTest, CaptionsBecomeValidUniqueNamesAndWorksheetsAreAdded)
{
    demo->exec(u"update datatable set 数据表在目录中名称='人力/资源:月报' where 序号=1"_s);
    demo->exec(u"update datatable set 数据表在目录中名称='SHEET3' where 序号=2"_s);
    demo->exec(u"update datatable set 数据表在目录中名称='人力/资源:月报' where 序号=3"_s);
    for (int n = 4; n <= 14; ++n)
        addDirectoryRow(u"第%1个表"_s.arg(n) + QString(30, u'长'), u"table%1"_s.arg(n));
    demo->exec(u"insert into table14 (字段1) values('x')"_s);
    const Backup::Result result = everything();
    ASSERT_EQ(result.outcome, Backup::Outcome::Presented) << result.detail.toStdString();

    workbook::Workbook book = workbook::Workbook::open(presenter->presented().first().filePath);
    ASSERT_EQ(book.sheetCount(), 14);
    EXPECT_EQ(book.sheet(1).name(), u"人力_资源_月报"_s);
    // SHEET3 is taken (case-insensitively) by the template's third sheet until
    // that one is renamed.
    EXPECT_EQ(book.sheet(2).name(), u"SHEET3 (2)"_s);
    EXPECT_EQ(book.sheet(3).name(), u"人力_资源_月报 (2)"_s);
    for (int n = 4; n <= 14; ++n)
        EXPECT_EQ(book.sheet(n).name().size(), 31) << n;
    EXPECT_EQ(book.sheet(14).cell(2, 2), workbook::CellValue::text(u"x"_s));
}

TEST_P(BackupTest, AFailureNamesTheCauseAndPresentsNothing)
{
    QFile::remove(Backup::templatePath(home.path(), false));
    EXPECT_EQ(everything().outcome, Backup::Outcome::Failed);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, Kind::Error);
    EXPECT_TRUE(prompter.last().text.startsWith(core::text(core::TextKey::BackupFailed)));
    EXPECT_TRUE(prompter.last().text.contains(u"备份.xltx"_s));

    QFile broken(Backup::templatePath(home.path(), false));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a workbook");
    broken.close();
    prompter.clear();
    EXPECT_EQ(everything().outcome, Backup::Outcome::Failed);
    EXPECT_EQ(prompter.last().kind, Kind::Error);
    EXPECT_TRUE(presenter->presented().isEmpty());
}

TEST_P(BackupTest, ATableTheWorkbookRefusesNamesItselfAndNothingIsPresented)
{
    // A text longer than a cell takes, in a fourth table.
    addDirectoryRow(u"长文本表"_s, u"table4"_s);
    if (GetParam() == sql::Backend::Postgresql)
        demo->exec(u"alter table table4 alter column 字段1 type text"_s);
    demo->exec(u"insert into table4 (字段1) values(?)"_s, { QString(40000, u'长') });
    const Backup::Result result = everything();
    EXPECT_EQ(result.outcome, Backup::Outcome::Failed);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, Kind::Error);
    EXPECT_TRUE(prompter.last().text.contains(u"长文本表"_s)) << prompter.last().text.toStdString();
    EXPECT_TRUE(prompter.last().text.contains(u"table4"_s));
    EXPECT_TRUE(presenter->presented().isEmpty()) << "a half-filled workbook is no backup";
}

TEST_P(BackupTest, QuestionsAndTheRangeTest)
{
    // No to the first question stops.
    prompter.queueAnswers({ false });
    EXPECT_EQ(backup().run(Backup::Scope::UserRange).outcome, Backup::Outcome::Cancelled);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().text, data::backupQuestion());

    // Yes, then Yes for 备份.xlt: the backup and the closing notice.
    prompter.clear();
    prompter.queueAnswers({ true, true });
    EXPECT_EQ(backup().run(Backup::Scope::UserRange).outcome, Backup::Outcome::Presented);
    ASSERT_EQ(prompter.messages().size(), 3);
    EXPECT_EQ(prompter.messages().at(1).text, core::text(core::TextKey::BackupChooseTemplate));
    EXPECT_EQ(prompter.last().kind, Kind::Information);
    EXPECT_EQ(prompter.last().text, data::backupDoneText());

    // No backup range: the no-permission text, no question; the back
    // office's backup has no range test.
    demo->store.user.backupRange = core::Range(u"无"_s);
    prompter.clear();
    EXPECT_EQ(backup().run(Backup::Scope::UserRange).outcome, Backup::Outcome::NoPermission);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().text, demo->store.settings.noPermissionText);
    prompter.clear();
    prompter.queueAnswers({ true, false });
    const Backup::Result all = backup().run(Backup::Scope::Everything);
    EXPECT_EQ(all.outcome, Backup::Outcome::Presented);
    EXPECT_EQ(all.tablesCopied, 3);
}

TEST(BackupSheetNames, MadeValidAndUnique)
{
    const struct
    {
        QString caption;
        QStringList taken;
        QString expected;
    } cases[] = {
        { u"月报"_s, {}, u"月报"_s },
        { u"a[b]c*d?e"_s, {}, u"a_b_c_d_e"_s },
        { u"'引号'"_s, {}, u"引号"_s },
        { u"   "_s, {}, u"Sheet4"_s },
        { u"月报"_s, { u"月报"_s, u"月报 (2)"_s }, u"月报 (3)"_s },
        { u"Data"_s, { u"DATA"_s }, u"Data (2)"_s },
        { QString(40, u'长'), {}, QString(31, u'长') },
        { QString(40, u'长'), { QString(31, u'长') }, QString(27, u'长') + u" (2)"_s },
    };
    for (const auto &c : cases)
        EXPECT_EQ(Backup::sheetNameFor(c.caption, c.taken, u"Sheet4"_s), c.expected)
            << c.caption.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, BackupTest,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

} // namespace
