#include "platform/sql/RecordsetModel.h"
#include "testsupport/TestDatabase.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct Hostile
{
    const char *name;
    QString value;
};

QList<Hostile> hostileValues()
{
    return {
        { "single quote", u"O'Brien"_s },
        { "quote closing the literal", u"x' or '1'='1"_s },
        { "double quote", u"say \"hi\""_s },
        { "line comment", u"a -- b"_s },
        { "block comment", u"/* c */ d"_s },
        { "semicolon and statement", u"x'; drop table sentinel; --"_s },
        { "percent", u"100%"_s },
        { "underscore", u"a_b"_s },
        { "backslash", u"C:\\temp\\"_s },
        { "brackets", u"[abc]"_s },
        { "non-BMP characters", u"𠮷野家 😀"_s },
        { "very long text", QString(u"长'"_s).repeated(2000) },
    };
}

// Every way a value reaches a statement in this layer. Each path stores or
// looks up the value and reports what came back; the value must come back
// unchanged and no other table may be touched.
struct Path
{
    const char *name;
    bool valueIsAName; // the value becomes an identifier (at most 30 characters)
    std::function<QStringList(sql::Connection &, const QString &)> run;
};

QStringList texts(const sql::Result<sql::RowSet> &rows)
{
    QStringList out;
    if (!rows.ok())
        return { u"<failed: "_s + rows.error().message + u'>' };
    for (const QVariantList &row : rows->rows)
        out << row.value(0).toString();
    return out;
}

QList<Path> paths()
{
    return {
        { "bound parameter insert and lookup", false,
            [](sql::Connection &c, const QString &v) {
                (void)c.execute(u"insert into hostile (文本) values (?)"_s, { v });
                return texts(c.query(u"select 文本 from hostile where 文本 = ?"_s, { v }));
            } },
        { "literal equals condition", false,
            [](sql::Connection &c, const QString &v) {
                (void)c.execute(u"insert into hostile (文本) values (?)"_s, { v });
                return texts(c.query(c.dialect().selectNewest(
                    u"文本"_s, u"hostile"_s, 10, c.dialect().equalsCondition(u"文本"_s, v))));
            } },
        { "literal contains condition", false,
            [](sql::Connection &c, const QString &v) {
                (void)c.execute(u"insert into hostile (文本) values (?)"_s, { v });
                return texts(c.query(c.dialect().selectNewest(
                    u"文本"_s, u"hostile"_s, 10, c.dialect().containsCondition(u"文本"_s, v))));
            } },
        { "grid cell edit", false,
            [](sql::Connection &c, const QString &v) {
                (void)c.execute(u"insert into hostile (文本) values ('before')"_s);
                sql::RecordsetModel model(c);
                if (!model.load(c.dialect().selectNewest(u"*"_s, u"hostile"_s, 10), u"hostile"_s)
                         .ok())
                    return QStringList { u"<load failed>"_s };
                model.setAllowUpdate(true);
                const sql::Status done = model.updateCell(0, 1, v);
                if (!done)
                    return QStringList { u"<failed: "_s + done.error().message + u'>' };
                return texts(c.query(u"select 文本 from hostile where 序号 > 1"_s));
            } },
        // An upload gives columns the captions of its sheet as names.
        { "column renamed to the value", true,
            [](sql::Connection &c, const QString &v) {
                const auto renamed
                    = c.execute(c.dialect().renameColumn(u"hostile"_s, u"文本"_s, v));
                if (!renamed)
                    return QStringList { u"<failed: "_s + renamed.error().message + u'>' };
                const QStringList names = c.columnNames(u"hostile"_s).value();
                return names.mid(1);
            } },
        { "grid new row", false,
            [](sql::Connection &c, const QString &v) {
                sql::RecordsetModel model(c);
                if (!model.load(c.dialect().selectNewest(u"*"_s, u"hostile"_s, 10), u"hostile"_s)
                         .ok())
                    return QStringList { u"<load failed>"_s };
                model.setAllowAdd(true);
                const int row = model.appendRow().value();
                (void)model.updateCell(row, 1, v);
                const sql::Status done = model.submitRow(row);
                if (!done)
                    return QStringList { u"<failed: "_s + done.error().message + u'>' };
                return texts(c.query(u"select 文本 from hostile where 序号 > 1"_s));
            } },
    };
}

class HostileValues : public ::testing::TestWithParam<sql::Backend>
{ };

TEST_P(HostileValues, NoValueChangesAStatement)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    const sql::Dialect &d = c.dialect();
    ASSERT_TRUE(
        c.execute(d.createTable({ u"sentinel"_s, { sql::ColumnDefinition::identityKey() } })).ok());
    ASSERT_TRUE(c.execute(d.insertReturningKey(u"sentinel"_s, {})).ok());

    for (const Path &path : paths()) {
        for (const Hostile &hostile : hostileValues()) {
            // A text too long to name a column on any server never gets that far.
            if (path.valueIsAName && hostile.value.size() > 30)
                continue;
            SCOPED_TRACE(std::string(path.name) + " / " + hostile.name);
            ASSERT_TRUE(c.execute(d.createTable({ u"hostile"_s,
                                      { sql::ColumnDefinition::identityKey(),
                                          sql::ColumnDefinition::text(u"文本"_s, 4000) } }))
                            .ok());
            // A decoy row (序号 1) shows up when a value widens a condition.
            ASSERT_TRUE(c.execute(u"insert into hostile (文本) values ('decoy')"_s).ok());
            EXPECT_EQ(path.run(c, hostile.value), QStringList { hostile.value });
            EXPECT_EQ(c.scalar(u"select count(*) from sentinel"_s)->toInt(), 1);
            ASSERT_TRUE(c.execute(d.dropTable(u"hostile"_s)).ok());
        }
    }
}

// A bound pattern matches case-insensitively and a backslash in it is an
// ordinary character on every backend (PostgreSQL's LIKE escapes with it
// unless told otherwise).
TEST_P(HostileValues, BoundPatternsTakeABackslashAsItIs)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    const sql::Dialect &d = c.dialect();
    ASSERT_TRUE(c.execute(d.createTable({ u"names"_s,
                              { sql::ColumnDefinition::identityKey(),
                                  sql::ColumnDefinition::text(u"用户名"_s, 50) } }))
                    .ok());
    for (const QString &name : { u"a\\b"_s, u"ab"_s, u"A\\B_x"_s })
        ASSERT_TRUE(c.execute(u"insert into names (用户名) values (?)"_s, { name }).ok());
    const auto count = [&](const QString &pattern) {
        return c
            .scalar(u"select count(*) from names where "_s + d.boundLikeCondition(u"用户名"_s),
                { pattern })
            ->toInt();
    };
    EXPECT_EQ(count(u"%a\\b%"_s), 2);
    EXPECT_EQ(count(u"%\\%"_s), 2);
    EXPECT_EQ(count(u"%AB%"_s), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, HostileValues,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

} // namespace
