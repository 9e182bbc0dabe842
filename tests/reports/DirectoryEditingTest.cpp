#include "core/SystemText.h"
#include "reports/DirectoryAdding.h"
#include "reports/ReportCodeEditing.h"
#include "reports/ReportMessages.h"
#include "testsupport/DemoStore.h"
#include "testsupport/RecordingPrompter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Kind = testsupport::RecordingPrompter::Kind;
using reports::ReportCodeEditing;

namespace {

class DirectoryEditing : public ::testing::TestWithParam<sql::Backend>
{
protected:
    testsupport::RecordingPrompter prompter;
};

TEST_P(DirectoryEditing, AddedCategoriesAreTopLevelAndSortedLast)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    reports::DirectoryAdding adding(demo->store, prompter);
    const int before = demo->scalar(u"select count(*) from onemenu"_s).toInt();
    ASSERT_TRUE(adding.addCategory());
    ASSERT_TRUE(adding.addCategory());
    EXPECT_EQ(demo->scalar(u"select count(*) from onemenu where 分类名称='一级菜单' and "
                           u"上级分类序号=0 and 排序=100 and 显示='显示' and 是否展开菜单='是' "
                           u"and 所属系统=''"_s)
                  .toInt(),
        2);
    EXPECT_EQ(demo->scalar(u"select count(*) from onemenu"_s).toInt(), before + 2);
    ASSERT_EQ(prompter.messages().size(), 2);
    EXPECT_EQ(prompter.last().kind, Kind::Information);
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::CategoryAdded));
}

// N follows the highest 序号 still there; an empty directory starts at 1.
TEST_P(DirectoryEditing, AddedReportsAreNumberedAfterTheHighestRow)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    reports::DirectoryAdding adding(demo->store, prompter);
    const qint64 highest = demo->scalar(u"select max(序号) from twomenu"_s).toLongLong();
    const auto first = adding.addReport();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, highest + 1);
    const QString name = u"新报表%1"_s.arg(highest + 1);
    EXPECT_EQ(
        demo->scalar(u"select 报表模板名称 from twomenu where 报表名称=?"_s, { name }).toString(),
        u"报表模板/新报表模板.xltx"_s);
    EXPECT_EQ(demo->scalar(u"select 数据源 from twomenu where 报表名称=?"_s, { name }).toString(),
        u"数据表名"_s);
    EXPECT_EQ(
        demo->scalar(u"select 接收数据最大行数 from twomenu where 报表名称=?"_s, { name }).toInt(),
        100);
    EXPECT_EQ(
        demo->scalar(u"select 代码生成打开工作表序号 from twomenu where 报表名称=?"_s, { name })
            .toInt(),
        2);
    EXPECT_TRUE(demo->scalar(u"select sql1 from twomenu where 报表名称=?"_s, { name }).isNull());
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::ReportAdded));

    // Delete it: the next one is named after the highest remaining row
    // again, while the server gives it a new identity.
    demo->exec(u"delete from twomenu where 报表名称=?"_s, { name });
    const auto second = adding.addReport();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, highest + 1);
    EXPECT_GT(demo->scalar(u"select 序号 from twomenu where 报表名称=?"_s, { name }).toLongLong(),
        highest + 1);

    demo->exec(u"delete from twomenu"_s);
    EXPECT_EQ(adding.addReport().value_or(-1), 1);
    EXPECT_EQ(demo->scalar(u"select 报表名称 from twomenu"_s).toString(), u"新报表1"_s);
}

TEST_P(DirectoryEditing, FailedAddShowsTheFailureAndNoAddedBox)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    reports::DirectoryAdding adding(demo->store, prompter);
    demo->exec(u"drop table onemenu"_s);
    EXPECT_FALSE(adding.addCategory());
    demo->exec(u"drop table twomenu"_s);
    EXPECT_FALSE(adding.addReport());
    ASSERT_EQ(prompter.messages().size(), 2);
    for (const auto &message : prompter.messages()) {
        EXPECT_EQ(message.kind, Kind::Error);
        EXPECT_TRUE(message.text.startsWith(core::text(core::TextKey::GeneralError)));
    }
}

// Code pages round-trip with apostrophes, stored as "///", by 序号: two
// reports of the same name keep their own code.
TEST_P(DirectoryEditing, CodePagesRoundTripByNumber)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    demo->exec(u"update twomenu set 报表名称='同名' where 序号 in (1, 2)"_s);
    ReportCodeEditing editing(demo->store, prompter);
    const auto reports = editing.reports();
    ASSERT_TRUE(reports);
    QList<qint64> sameName;
    for (const auto &choice : reports.value()) {
        if (choice.name == u"同名"_s)
            sameName << choice.number;
    }
    ASSERT_EQ(sameName.size(), 2);

    ReportCodeEditing::Code code;
    code.scriptPanel = false;
    code.pages[0] = u"  x = 1  "_s;
    code.pages[1] = u"x = 'a'\n' a comment"_s;
    ASSERT_EQ(editing.save(sameName.at(0), code), ReportCodeEditing::SaveOutcome::Saved);
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::ReportCodeSaved));
    EXPECT_EQ(demo->scalar(u"select 代码内容2 from twomenu where 序号=?"_s, { sameName.at(0) })
                  .toString(),
        u"x = ///a///\n/// a comment"_s);
    EXPECT_EQ(demo->scalar(u"select 代码内容1 from twomenu where 序号=?"_s, { sameName.at(0) })
                  .toString(),
        u"x = 1"_s);
    EXPECT_EQ(
        demo->scalar(u"select 启用代码生成报表界面 from twomenu where 序号=?"_s, { sameName.at(0) })
            .toString(),
        u"否"_s);

    code.scriptPanel = true;
    code.pages[1] = u"y = 2"_s;
    ASSERT_EQ(editing.save(sameName.at(1), code), ReportCodeEditing::SaveOutcome::Saved);

    const auto first = editing.load(sameName.at(0));
    const auto second = editing.load(sameName.at(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->pages.at(1), u"x = 'a'\n' a comment"_s);
    EXPECT_FALSE(first->scriptPanel);
    EXPECT_EQ(second->pages.at(1), u"y = 2"_s);
    EXPECT_TRUE(second->scriptPanel);

    // A report deleted meanwhile: the save says that nothing was saved.
    demo->exec(u"delete from twomenu where 序号=?"_s, { sameName.at(1) });
    EXPECT_EQ(editing.save(sameName.at(1), code), ReportCodeEditing::SaveOutcome::NotFound);
    EXPECT_EQ(prompter.last().text, reports::reportCodeNotSavedText());
}

struct LengthCase
{
    const char *name;
    int page; // 0-based
    QString text;
    ReportCodeEditing::SaveOutcome outcome;
    QString message;
};

TEST_P(DirectoryEditing, PageLengthsAreCheckedBeforeAnythingIsWritten)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    ReportCodeEditing editing(demo->store, prompter);
    const LengthCase cases[] = {
        { "3999 plus blanks", 0, u"  "_s + QString(3999, u'a') + u"  "_s,
            ReportCodeEditing::SaveOutcome::Saved, core::text(core::TextKey::ReportCodeSaved) },
        { "4000 on page 1", 0, QString(4000, u'a'), ReportCodeEditing::SaveOutcome::TooLong,
            core::text(core::TextKey::TextTooLong) },
        { "4000 on page 3", 2, QString(4000, u'a'), ReportCodeEditing::SaveOutcome::TooLong,
            core::text(core::TextKey::CodePage3TooLong) },
        { "4000 on page 5", 4, QString(4000, u'a'), ReportCodeEditing::SaveOutcome::TooLong,
            core::text(core::TextKey::TextTooLong) },
        { "apostrophes push the stored form over", 1, QString(3000, u'a') + QString(500, u'\''),
            ReportCodeEditing::SaveOutcome::TooLong, reports::storedPageTooLongText(2) },
    };
    for (const LengthCase &c : cases) {
        SCOPED_TRACE(c.name);
        demo->exec(
            u"update twomenu set 代码内容1='before', 代码内容2='before', 代码内容3='before', "
            u"代码内容5='before' where 序号=1"_s);
        ReportCodeEditing::Code code;
        code.pages[c.page] = c.text;
        EXPECT_EQ(editing.save(1, code), c.outcome);
        EXPECT_EQ(prompter.last().text, c.message);
        const QString page1
            = demo->scalar(u"select 代码内容1 from twomenu where 序号=1"_s).toString();
        if (c.outcome == ReportCodeEditing::SaveOutcome::Saved)
            EXPECT_EQ(page1, QString(3999, u'a'));
        else
            EXPECT_EQ(page1, u"before"_s);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, DirectoryEditing,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

TEST(ReportCodeCheck, FirstErrorIsFoundOnItsPageAndLine)
{
    QStringList pages(5);
    pages[0] = u"x = 1\ny = 2"_s;
    pages[1] = u"If x = 1 Then\n  y = 3\nEnd If"_s;
    EXPECT_FALSE(ReportCodeEditing::compileCheck(pages));

    pages[2] = u"z = 1\nz = (2 +\nw = 3"_s;
    const auto problem = ReportCodeEditing::compileCheck(pages);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->page, 3);
    EXPECT_EQ(problem->line, 2);
    EXPECT_TRUE(ReportCodeEditing::problemText(*problem).startsWith(u"代码第3页第2行："_s));

    // The pages are the body of one procedure: a procedure of their own does
    // not compile.
    pages[2].clear();
    pages[4] = u"a = 1\nSub Inner\nEnd Sub"_s;
    const auto nested = ReportCodeEditing::compileCheck(pages);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->page, 5);
    EXPECT_EQ(nested->line, 2);

    EXPECT_EQ(ReportCodeEditing::counterText(3, u"abc"_s),
        u"当前页(代码第3页)字符数：3/最大字符数4000"_s);
}

} // namespace
