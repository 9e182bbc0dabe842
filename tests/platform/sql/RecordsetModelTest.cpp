#include "platform/sql/RecordsetModel.h"
#include "testsupport/TestDatabase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class RecordsetModelTest : public ::testing::TestWithParam<sql::Backend>
{
protected:
    // Table t: 序号, 名称, 数量 (one NULL), 备注; rows 1..3.
    static void createTable(sql::Connection &c)
    {
        sql::TableDefinition t { u"t"_s,
            { sql::ColumnDefinition::identityKey(),
                sql::ColumnDefinition::text(u"名称"_s, 50, true),
                sql::ColumnDefinition::text(u"数量"_s, 50),
                sql::ColumnDefinition::text(u"备注"_s, 50) } };
        ASSERT_TRUE(c.execute(c.dialect().createTable(t)).ok());
        for (const auto &[name, amount] : { std::pair { u"甲"_s, QVariant(u"1"_s) },
                 std::pair { u"乙"_s, QVariant() }, std::pair { u"丙"_s, QVariant(u"3"_s) } })
            ASSERT_TRUE(c.execute(u"insert into t (名称, 数量, 备注) values (?, ?, ?)"_s,
                             { name, amount, u"r"_s })
                            .ok());
    }

    static QVariant cell(sql::Connection &c, int key, const QString &column)
    {
        return c.scalar(u"select "_s + column + u" from t where 序号 = ?"_s, { key }).value();
    }
};

// Rows newest first, as the grids load them: row 0 is 序号 3.
QString newest(sql::Connection &c)
{
    return c.dialect().selectNewest(u"*"_s, u"t"_s, 100);
}

TEST_P(RecordsetModelTest, EditsAreWrittenBackBy序号)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    createTable(c);
    sql::RecordsetModel model(c);
    ASSERT_TRUE(model.load(newest(c), u"t"_s).ok());
    model.setEditSwitches(false, false, true);
    ASSERT_EQ(model.rowCount(), 3);

    // Row 1 is 序号 2, whose 数量 is NULL: the check must match the NULL.
    const int amount = model.columnIndex(u"数量"_s);
    EXPECT_TRUE(model.setData(model.index(1, amount), u"42"_s));
    EXPECT_EQ(cell(c, 2, u"数量"_s).toString(), u"42"_s);
    EXPECT_EQ(model.value(1, amount).toString(), u"42"_s);
    // Other rows untouched.
    EXPECT_EQ(cell(c, 1, u"数量"_s).toString(), u"1"_s);
    EXPECT_EQ(cell(c, 3, u"数量"_s).toString(), u"3"_s);
    // A second edit of the same row checks against the value just written.
    EXPECT_TRUE(model.updateCell(1, model.columnIndex(u"备注"_s), u"改过"_s).ok());
    EXPECT_EQ(cell(c, 2, u"备注"_s).toString(), u"改过"_s);
}

// Another workstation changed or removed the row after this model read it:
// the edit is refused with a message and overwrites nothing.
TEST_P(RecordsetModelTest, RowChangedElsewhereIsNotOverwritten)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    createTable(c);
    std::unique_ptr<sql::Connection> other = db->openAnother();
    ASSERT_TRUE(other);

    sql::RecordsetModel model(c);
    ASSERT_TRUE(model.load(newest(c), u"t"_s).ok());
    model.setEditSwitches(true, true, true);
    QStringList reported;
    model.setErrorHandler([&](const sql::Error &e) { reported << e.message; });

    // 序号 3 (row 0): the other side changes a different column.
    ASSERT_TRUE(other->execute(u"update t set 备注 = 'theirs' where 序号 = 3"_s).ok());
    EXPECT_FALSE(model.setData(model.index(0, model.columnIndex(u"名称"_s)), u"mine"_s));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.first().contains(u"其他用户"_s));
    EXPECT_EQ(cell(c, 3, u"名称"_s).toString(), u"丙"_s);
    EXPECT_EQ(cell(c, 3, u"备注"_s).toString(), u"theirs"_s);

    // 序号 2 (row 1): changed elsewhere, then deleted here: refused.
    ASSERT_TRUE(other->execute(u"update t set 数量 = '9' where 序号 = 2"_s).ok());
    EXPECT_FALSE(model.deleteRow(1).ok());
    EXPECT_EQ(c.scalar(u"select count(*) from t"_s)->toInt(), 3);

    // 序号 1 (row 2): deleted elsewhere, then edited here: refused.
    ASSERT_TRUE(other->execute(u"delete from t where 序号 = 1"_s).ok());
    EXPECT_FALSE(model.updateCell(2, model.columnIndex(u"名称"_s), u"x"_s).ok());
    EXPECT_EQ(c.scalar(u"select count(*) from t where 名称 = 'x'"_s)->toInt(), 0);

    // After a reload the current values are editable again.
    ASSERT_TRUE(model.reload().ok());
    EXPECT_TRUE(model.updateCell(0, model.columnIndex(u"名称"_s), u"mine"_s).ok());
    EXPECT_EQ(cell(c, 3, u"名称"_s).toString(), u"mine"_s);
    EXPECT_EQ(cell(c, 3, u"备注"_s).toString(), u"theirs"_s);
}

// The switches and locks hold in the model whatever a view asks for.
TEST_P(RecordsetModelTest, SwitchesAndLocksAreEnforced)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    createTable(c);
    sql::RecordsetModel model(c);
    ASSERT_TRUE(
        model.load(u"select 序号, 名称, 数量, 名称 || '!' as 标记 from t order by 序号"_s, u"t"_s)
            .ok());
    const int name = 1;
    const int marker = 3;

    // All switches off after load.
    EXPECT_FALSE(model.flags(model.index(0, name)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.setData(model.index(0, name), u"x"_s));
    EXPECT_FALSE(model.removeRows(0, 1));
    EXPECT_FALSE(model.insertRows(model.rowCount(), 1));
    EXPECT_EQ(model.rowCount(), 3);

    model.setEditSwitches(false, false, true);
    model.setColumnLocked(name, true);
    EXPECT_FALSE(model.flags(model.index(0, name)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.updateCell(0, name, u"x"_s).ok());
    // 序号 and a computed column are never writable.
    EXPECT_FALSE(model.updateCell(0, 0, 99).ok());
    EXPECT_FALSE(model.updateCell(0, marker, u"x"_s).ok());
    EXPECT_TRUE(model.flags(model.index(0, 2)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.removeRows(0, 1));
    EXPECT_EQ(cell(c, 1, u"名称"_s).toString(), u"甲"_s);
    EXPECT_EQ(c.scalar(u"select count(*) from t"_s)->toInt(), 3);

    // Read-only when no table is named.
    sql::RecordsetModel readOnly(c);
    ASSERT_TRUE(readOnly.load(newest(c)).ok());
    readOnly.setEditSwitches(true, true, true);
    EXPECT_FALSE(readOnly.updateCell(0, 1, u"x"_s).ok());
    EXPECT_FALSE(readOnly.appendRow().ok());
}

TEST_P(RecordsetModelTest, RowsAreAddedAndDeleted)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    createTable(c);
    sql::RecordsetModel model(c);
    ASSERT_TRUE(model.load(newest(c), u"t"_s).ok());
    model.setEditSwitches(true, true, false);

    ASSERT_TRUE(model.insertRows(model.rowCount(), 1));
    const int row = model.rowCount() - 1;
    EXPECT_TRUE(model.isPending(row));
    EXPECT_TRUE(model.setData(model.index(row, model.columnIndex(u"名称"_s)), u"丁"_s));
    EXPECT_EQ(c.scalar(u"select count(*) from t"_s)->toInt(), 3); // not written yet
    ASSERT_TRUE(model.submit());
    EXPECT_FALSE(model.isPending(row));
    EXPECT_EQ(model.value(row, 0).toInt(), 4);
    EXPECT_EQ(cell(c, 4, u"名称"_s).toString(), u"丁"_s);
    // Updating stays off for stored rows.
    EXPECT_FALSE(model.updateCell(row, model.columnIndex(u"名称"_s), u"戊"_s).ok());

    // A new row that the table refuses (名称 is not null) reports the backend.
    ASSERT_TRUE(model.appendRow().ok());
    const sql::Status refused = model.submitRow(model.rowCount() - 1);
    EXPECT_FALSE(refused.ok());
    EXPECT_FALSE(refused.error().message.isEmpty());

    ASSERT_TRUE(model.removeRows(0, 1)); // 序号 3
    EXPECT_EQ(c.scalar(u"select count(*) from t where 序号 = 3"_s)->toInt(), 0);
    EXPECT_EQ(model.value(0, 0).toInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordsetModelTest,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

} // namespace
