#include "data/DataActions.h"
#include "core/SystemText.h"
#include "testsupport/DemoStore.h"
#include "testsupport/RecordingPrompter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using data::ActionOutcome;
using data::DataActions;
using data::QueryBarInput;
using Kind = testsupport::RecordingPrompter::Kind;

namespace {

class Actions : public ::testing::TestWithParam<sql::Backend>
{
protected:
    // table1 (30 rows) open in manage mode with a grid of its newest 5 rows.
    static void open(testsupport::DemoStore &demo)
    {
        demo.store.current.currentTable = u"table1"_s;
        demo.store.current.currentTableNumber = u"1"_s;
        demo.store.current.currentFieldList = u"序号,姓名,上传人,审核状态,审核人,审核时间"_s;
        demo.store.current.currentRowLimit = 5;
        demo.store.current.currentClosingStatus.clear();
    }

    static int count(testsupport::DemoStore &demo, const QString &where)
    {
        return demo.scalar(u"select count(*) from table1 where "_s + where).toInt();
    }

    static QueryBarInput bounds(const QString &low, const QString &high = {})
    {
        return { u"姓名"_s, u"包含"_s, {}, low, high };
    }

    testsupport::RecordingPrompter prompter;
};

TEST_P(Actions, AuditCoversEveryMatchingRowNotOnlyTheGrid)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    open(*demo);
    DataActions actions(demo->store, prompter);

    EXPECT_EQ(actions.audit(bounds({}), DataActions::currentQuery()), ActionOutcome::Done);
    EXPECT_EQ(count(*demo, u"审核状态='已审核' and 审核人='test' and 审核时间 <> ''"_s), 30);
    EXPECT_EQ(prompter.last().kind, Kind::Information);
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::AuditDone));

    // Un-audit from 20 up: exactly those rows, left as an empty text.
    EXPECT_EQ(actions.unaudit(bounds(u"20"_s), DataActions::currentQuery()), ActionOutcome::Done);
    EXPECT_EQ(count(*demo, u"审核状态=''"_s), 11);
    EXPECT_EQ(count(*demo, u"审核状态 is null"_s), 0);
    EXPECT_EQ(count(*demo, u"审核状态='已审核' and 序号<20"_s), 19);
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::UnauditQueryDone));

    EXPECT_EQ(actions.unaudit(bounds({}), DataActions::wholeTable()), ActionOutcome::Done);
    EXPECT_EQ(count(*demo, u"审核状态=''"_s), 30);
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::UnauditAllDone));

    // A value condition selects by content.
    EXPECT_EQ(
        actions.audit({ u"部门"_s, u"等于"_s, u"财务部"_s, {}, {} }, DataActions::currentQuery()),
        ActionOutcome::Done);
    EXPECT_EQ(count(*demo, u"审核状态='已审核'"_s), 6);
}

TEST_P(Actions, AuditRefusals)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    open(*demo);
    DataActions actions(demo->store, prompter);

    // Range 3/7 covers table 7, not table 17.
    demo->store.user.auditRange = core::Range(u"/3/7/"_s);
    demo->store.current.currentTableNumber = u"17"_s;
    EXPECT_EQ(actions.audit(bounds({}), DataActions::wholeTable()), ActionOutcome::Refused);
    EXPECT_EQ(prompter.last().text, demo->store.settings.noPermissionText);
    demo->store.current.currentTableNumber = u"7"_s;
    EXPECT_EQ(actions.audit(bounds({}), DataActions::wholeTable()), ActionOutcome::Done);

    // A closed table: each button's own text; nothing written.
    demo->exec(u"update table1 set 审核状态=NULL"_s);
    demo->store.current.currentClosingStatus = u" 已结账 "_s;
    EXPECT_EQ(actions.audit(bounds({}), DataActions::wholeTable()), ActionOutcome::Refused);
    EXPECT_EQ(prompter.last().text, u"已结账，不能进行审核操作！"_s);
    EXPECT_EQ(actions.unaudit(bounds({}), DataActions::wholeTable()), ActionOutcome::Refused);
    EXPECT_EQ(prompter.last().text, u"已结账，不能进行取消审核的操作！"_s);
    EXPECT_EQ(count(*demo, u"审核状态 is null"_s), 30);
}

// Typed field names and values never change a statement.
TEST_P(Actions, HostileQueryBarChangesNothingElse)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    open(*demo);
    DataActions actions(demo->store, prompter);

    const QueryBarInput hostileValue { u"姓名"_s, u"等于"_s, u"x' or '1'='1"_s, {}, {} };
    EXPECT_EQ(actions.audit(hostileValue, DataActions::currentQuery()), ActionOutcome::Done);
    EXPECT_EQ(count(*demo, u"审核状态='已审核'"_s), 0);
    EXPECT_EQ(actions.deleteRows(hostileValue, DataActions::currentQuery()), ActionOutcome::Done);
    EXPECT_EQ(count(*demo, u"1=1"_s), 30);

    for (const QString &field : { u"1=1 or 姓名"_s, u"姓名='x' or 1"_s, u"序号) or (1=1"_s }) {
        prompter.clear();
        const QueryBarInput hostileField { field, u"包含"_s, u"王"_s, {}, {} };
        EXPECT_EQ(actions.audit(hostileField, DataActions::currentQuery()), ActionOutcome::Failed);
        EXPECT_EQ(prompter.last().kind, Kind::Error);
        EXPECT_EQ(
            actions.deleteRows(hostileField, DataActions::currentQuery()), ActionOutcome::Failed);
        EXPECT_EQ(prompter.last().kind, Kind::Error);
    }
    EXPECT_EQ(count(*demo, u"审核状态 is null"_s), 30);

    // An operator that is neither 包含 nor 等于, with a value: nothing runs.
    prompter.clear();
    EXPECT_EQ(
        actions.deleteRows({ u"姓名"_s, u"大于"_s, u"王"_s, {}, {} }, DataActions::currentQuery()),
        ActionOutcome::Nothing);
    EXPECT_TRUE(prompter.empty());
    EXPECT_EQ(count(*demo, u"1=1"_s), 30);
}

TEST_P(Actions, DeletionTakesUnauditedRowsOnly)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    open(*demo);
    DataActions actions(demo->store, prompter);

    // 10 audited, 5 un-audited earlier (empty text), 15 never audited.
    demo->exec(u"update table1 set 审核状态='已审核' where 序号<=10"_s);
    demo->exec(u"update table1 set 审核状态='' where 序号>10 and 序号<=15"_s);

    // Current query from 12 up: the unaudited rows among them, past the grid's 5.
    EXPECT_EQ(
        actions.deleteRows(bounds(u"12"_s), DataActions::currentQuery()), ActionOutcome::Done);
    EXPECT_EQ(count(*demo, u"1=1"_s), 11);
    EXPECT_EQ(prompter.last().text, u"已删除"_s);
    // Nothing matches: still "已删除".
    EXPECT_EQ(
        actions.deleteRows(bounds(u"100"_s), DataActions::currentQuery()), ActionOutcome::Done);
    EXPECT_EQ(prompter.last().text, u"已删除"_s);

    // 全部 asks first, naming the rows that would go; no keeps them.
    prompter.queueAnswers({ false, true });
    EXPECT_EQ(actions.deleteRows(bounds({}), DataActions::wholeTable()), ActionOutcome::Nothing);
    EXPECT_EQ(count(*demo, u"1=1"_s), 11);
    EXPECT_TRUE(prompter.last().text.contains(u"共 1 行"_s)) << prompter.last().text.toStdString();
    EXPECT_EQ(actions.deleteRows(bounds({}), DataActions::wholeTable()), ActionOutcome::Done);
    EXPECT_EQ(count(*demo, u"1=1"_s), 10);
    EXPECT_EQ(count(*demo, u"审核状态='已审核'"_s), 10);

    // Closed tables are not protected from deletion; the modify range is.
    demo->store.current.currentClosingStatus = u"已结账"_s;
    demo->store.user.modifyDataRange = core::Range(u"/2/"_s);
    EXPECT_EQ(actions.deleteRows(bounds({}), DataActions::wholeTable()), ActionOutcome::Refused);
    EXPECT_EQ(prompter.last().text, demo->store.settings.noPermissionText);
}

TEST_P(Actions, ClosingAndReopening)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    open(*demo);
    DataActions actions(demo->store, prompter);
    auto status
        = [&] { return demo->scalar(u"select 结账状态 from datatable where 序号=1"_s).toString(); };

    EXPECT_EQ(actions.closeTable(), ActionOutcome::Done);
    EXPECT_EQ(status(), u"已结账"_s);
    EXPECT_EQ(demo->store.current.currentClosingStatus, u"已结账"_s);
    EXPECT_EQ(prompter.last().text, u"已结账！"_s);
    EXPECT_EQ(actions.closeTable(), ActionOutcome::Done); // again: written again
    EXPECT_EQ(demo->scalar(u"select 结账状态 from datatable where 序号=2"_s).toString(), QString());

    EXPECT_EQ(actions.reopenTable(), ActionOutcome::Done);
    EXPECT_EQ(status(), QString());
    EXPECT_TRUE(demo->store.current.currentClosingStatus.isEmpty());
    EXPECT_EQ(prompter.last().text, u"已取消结账！"_s);

    demo->store.user.closingRange = core::Range(u"/3/"_s);
    EXPECT_EQ(actions.closeTable(), ActionOutcome::Refused);
    EXPECT_EQ(prompter.last().text, demo->store.settings.noPermissionText);
    EXPECT_EQ(status(), QString());
}

INSTANTIATE_TEST_SUITE_P(Backends, Actions,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

} // namespace
