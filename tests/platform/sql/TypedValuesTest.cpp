#include "platform/sql/RecordsetModel.h"
#include "testsupport/TestDatabase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One edit of a grid cell: what is typed into which column, and either the
// value the table then holds or the words of the refusal.
struct TypedCase
{
    const char *name;
    QString column;
    QString typed;
    QVariant stored; // expected value (null: NULL); unused when refused
    QString refusal; // part of the message when the edit is refused
};

class TypedValues : public ::testing::TestWithParam<std::tuple<sql::Backend, TypedCase>>
{ };

const TypedCase kCases[] = {
    { "IntegerFromText", u"排序"_s, u"12"_s, qlonglong(12), {} },
    { "IntegerWithBlanks", u"排序"_s, u" 7 "_s, qlonglong(7), {} },
    { "NegativeInteger", u"排序"_s, u"-3"_s, qlonglong(-3), {} },
    { "EmptyIntegerIsNull", u"排序"_s, u""_s, QVariant(), {} },
    { "LettersInInteger", u"排序"_s, u"abc"_s, {}, u"“排序”列只能填写整数，“abc”不是整数"_s },
    { "FractionInInteger", u"排序"_s, u"1.5"_s, {}, u"“排序”列只能填写整数"_s },
    { "IntegerOutOfRange", u"排序"_s, u"99999999999"_s, {},
        u"“排序”列填写的数字“99999999999”超出了"_s },
    { "RealFromText", u"金额"_s, u"12.5"_s, 12.5, {} },
    { "RealWithExponent", u"金额"_s, u"1e3"_s, 1000.0, {} },
    { "LettersInReal", u"金额"_s, u"十二"_s, {}, u"“金额”列只能填写数字，“十二”不是数字"_s },
    { "EmptyInNotNullNumber", u"必填"_s, u" "_s, {}, u"“必填”列不能为空"_s },
    { "TextAsTyped", u"名称"_s, u" 五个汉字呀"_s.trimmed(), u"五个汉字呀"_s, {} },
    { "EmptyTextStaysText", u"名称"_s, u""_s, u""_s, {} },
    { "TextTooLong", u"名称"_s, u"123456"_s, {},
        u"“名称”列最多能填写5个字符，填写的内容有6个字符"_s },
};

void createTable(sql::Connection &c)
{
    sql::ColumnDefinition amount { u"金额"_s, sql::ColumnType::Float };
    sql::TableDefinition t { u"t"_s,
        { sql::ColumnDefinition::identityKey(), sql::ColumnDefinition::text(u"名称"_s, 5, true),
            sql::ColumnDefinition::integer(u"排序"_s), amount,
            sql::ColumnDefinition::integer(u"必填"_s, true) } };
    ASSERT_TRUE(c.execute(c.dialect().createTable(t)).ok());
    ASSERT_TRUE(
        c.execute(u"insert into t (名称, 排序, 金额, 必填) values ('原来', 1, 2.5, 3)"_s).ok());
}

// The same input gives the same result on every backend: stored with the
// column's type, or refused with a message naming the column while the row
// keeps its value.
TEST_P(TypedValues, EditsAreConvertedByTheColumnType)
{
    const auto &[backend, testCase] = GetParam();
    TB_OPEN_TEST_DATABASE(db, backend);
    sql::Connection &c = db->connection();
    createTable(c);
    sql::RecordsetModel model(c);
    ASSERT_TRUE(model.load(u"select * from t"_s, u"t"_s).ok());
    model.setEditSwitches(false, false, true);
    QStringList reported;
    model.setErrorHandler([&](const sql::Error &e) { reported << e.message; });
    const int column = model.columnIndex(testCase.column);
    ASSERT_GE(column, 0);
    const QVariant before = c.scalar(u"select "_s + testCase.column + u" from t"_s).value();

    const bool written = model.setData(model.index(0, column), testCase.typed);
    const QVariant after = c.scalar(u"select "_s + testCase.column + u" from t"_s).value();
    if (!testCase.refusal.isEmpty()) {
        EXPECT_FALSE(written);
        ASSERT_EQ(reported.size(), 1);
        EXPECT_TRUE(reported.first().contains(testCase.refusal)) << reported.first().toStdString();
        EXPECT_EQ(after.toString(), before.toString());
        EXPECT_EQ(model.value(0, column).toString(), before.toString());
        return;
    }
    EXPECT_TRUE(written) << reported.join(u'\n').toStdString();
    if (testCase.stored.isNull()) {
        EXPECT_TRUE(after.isNull()) << after.toString().toStdString();
    } else if (testCase.stored.typeId() == QMetaType::QString) {
        EXPECT_EQ(after.toString(), testCase.stored.toString());
    } else {
        EXPECT_DOUBLE_EQ(after.toDouble(), testCase.stored.toDouble());
        // A number, not a text that looks like one (SQLite keeps what it is given).
        const QVariant asNumber
            = c.scalar(u"select count(*) from t where "_s + testCase.column + u" = ?"_s,
                   { testCase.stored })
                  .value();
        EXPECT_EQ(asNumber.toInt(), 1);
        if (backend == sql::Backend::Sqlite) {
            const QString storage
                = c.scalar(u"select typeof("_s + testCase.column + u") from t"_s)->toString();
            EXPECT_NE(storage, u"text"_s);
        }
    }
    // The grid edits numbers as text (a line edit, not a spin box).
    EXPECT_EQ(model.data(model.index(0, column), Qt::EditRole).typeId(), QMetaType::QString);
}

INSTANTIATE_TEST_SUITE_P(Backends, TypedValues,
    ::testing::Combine(::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
        ::testing::ValuesIn(kCases)),
    [](const auto &testInfo) {
        return testsupport::backendTestName(std::get<0>(testInfo.param)) + "_"
            + std::get<1>(testInfo.param).name;
    });

TEST(ColumnInfoTest, TypesFromEveryCatalogue)
{
    struct Row
    {
        QString type;
        QVariant length;
        sql::ColumnInfo::Kind kind;
        int maxLength;
    };
    const Row rows[] = {
        { u"nvarchar(50)"_s, {}, sql::ColumnInfo::Kind::Text, 50 }, // SQLite
        { u"character varying"_s, 20, sql::ColumnInfo::Kind::Text, 20 }, // PostgreSQL
        { u"nvarchar"_s, -1, sql::ColumnInfo::Kind::Text, -1 }, // SQL Server (max)
        { u"int"_s, {}, sql::ColumnInfo::Kind::Integer, -1 },
        { u"integer"_s, {}, sql::ColumnInfo::Kind::Integer, -1 },
        { u"double precision"_s, {}, sql::ColumnInfo::Kind::Real, -1 },
        { u"float"_s, {}, sql::ColumnInfo::Kind::Real, -1 },
        { u"datetime"_s, {}, sql::ColumnInfo::Kind::Other, -1 },
    };
    for (const Row &row : rows) {
        const sql::ColumnInfo info
            = sql::ColumnInfo::fromCatalogue(u"c"_s, row.type, true, row.length);
        EXPECT_EQ(info.kind, row.kind) << row.type.toStdString();
        EXPECT_EQ(info.maxLength, row.maxLength) << row.type.toStdString();
    }
    EXPECT_FALSE(
        sql::ColumnInfo::fromCatalogue(u"c"_s, u"smallint"_s, true).convert(u"40000"_s).ok());
}

} // namespace
