#include "AdminFixture.h"

#include "admin/AdminMessages.h"
#include "admin/ComputerList.h"
#include "platform/sql/RecordsetModel.h"

using namespace Qt::StringLiterals;
using admin::ComputerList;

namespace admintest {
namespace {

// The computer grid as the window builds it, signed in as test; jiqima holds
// the seed row 全部/全部.
class ComputerListTest : public GridFixture
{
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        if (IsSkipped())
            return;
        signInAsTest();
        load();
    }

    void load() { loadGrid(rules, u"jiqima"_s, true); }

    QModelIndex cell(int row, const QString &column) const
    {
        return model->index(row, recordset->columnIndex(column));
    }

    QStringList codes()
    {
        const auto rows = check().query(u"select 机器码 from jiqima order by 序号"_s);
        EXPECT_TRUE(rows.ok());
        QStringList out;
        for (const QVariantList &row : rows->rows)
            out << row.value(0).toString();
        return out;
    }

    ComputerList rules { store, prompter };
};

TEST_P(ComputerListTest, ThisComputersRowLetsSignInPassWithoutTheAllRow)
{
    ASSERT_TRUE(rules.addComputer());
    load();
    ASSERT_EQ(recordset->rowCount(), 2);
    EXPECT_EQ(recordset->value(1, recordset->columnIndex(u"电脑名称"_s)).toString(), u"新增电脑"_s);
    EXPECT_EQ(codes(), (QStringList { u"全部"_s, u"请录入机器码"_s }));

    // Removing 全部 while only the placeholder remains would lock everyone out.
    prompter.queueAnswers({ true });
    EXPECT_FALSE(model->removeRows(0, 1));
    EXPECT_EQ(prompter.last().text, admin::computerLockOutText());
    prompter.clear();
    EXPECT_FALSE(model->setData(cell(0, u"机器码"_s), u"FFFF"_s));
    EXPECT_EQ(prompter.last().text, admin::computerLockOutText());

    // The code is trimmed as it is written; then 全部 may go.
    const QString code = QString::fromUtf16(kMachineCode);
    ASSERT_TRUE(model->setData(cell(1, u"机器码"_s), QString(u"  "_s + code + u" "_s)));
    prompter.clear();
    prompter.queueAnswers({ true });
    EXPECT_TRUE(model->removeRows(0, 1));
    EXPECT_EQ(prompter.last().text, admin::computerDeleteQuestion(u"全部"_s));
    EXPECT_EQ(codes(), QStringList { code });
    EXPECT_TRUE(signIn(u"test"_s, u"3917"_s));

    // Another computer is refused at sign-in now.
    store.startup.machineCode = u"0000000000000000FFFF"_s;
    EXPECT_FALSE(signIn(u"test"_s, u"3917"_s));
    store.startup.machineCode = code;
    ASSERT_TRUE(signIn(u"test"_s, u"3917"_s));
    load();

    // The last row that admits this computer stays.
    prompter.clear();
    prompter.queueAnswers({ true });
    EXPECT_FALSE(model->removeRows(0, 1));
    EXPECT_EQ(prompter.last().text, admin::computerLockOutText());
    EXPECT_EQ(codes(), QStringList { code });
}

TEST_P(ComputerListTest, RowsAddedInTheGridAndDuplicates)
{
    const int added = recordset->rowCount();
    ASSERT_TRUE(model->insertRows(added, 1));
    ASSERT_TRUE(model->setData(cell(added, u"电脑名称"_s), u"财务室"_s));
    ASSERT_TRUE(model->setData(cell(added, u"机器码"_s), u" ABCD "_s));
    ASSERT_TRUE(model->submit());
    // Two rows with one code are allowed; either admits the computer.
    ASSERT_TRUE(rules.addComputer());
    load();
    ASSERT_TRUE(model->setData(cell(2, u"机器码"_s), u"ABCD"_s));
    EXPECT_EQ(codes(), (QStringList { u"全部"_s, u"ABCD"_s, u"ABCD"_s }));
    EXPECT_TRUE(ComputerList::permits(codes(), u"ABCD"_s));
    EXPECT_FALSE(ComputerList::permits({ u"ABCD"_s, u"请录入机器码"_s }, u"全部 "_s));
    EXPECT_FALSE(ComputerList::permits({ u" ABCD"_s }, u"ABCD"_s)) << "sign-in compares exactly";
}

INSTANTIATE_TEST_SUITE_P(Backends, ComputerListTest,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql), backendName);

} // namespace
} // namespace admintest
