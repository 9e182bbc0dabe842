#include "platform/sql/BulkInserter.h"
#include "platform/sql/Cancellation.h"
#include "platform/sql/Connection.h"
#include "platform/sql/RowReader.h"
#include "platform/sql/Transaction.h"
#include "testsupport/TestDatabase.h"

#include <QSqlError>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Reads every row of `statement` through a RowReader.
sql::Result<QList<QVariantList>> readAll(
    sql::Connection &c, const QString &statement, const QVariantList &values = {})
{
    sql::Result<sql::RowReader> reader = sql::RowReader::open(c, statement, values);
    if (!reader)
        return reader.error();
    QList<QVariantList> rows;
    QVariantList row;
    for (;;) {
        const sql::Result<bool> more = reader->next(row);
        if (!more)
            return more.error();
        if (!*more)
            return rows;
        rows << row;
    }
}

std::string describe(const QVariant &value)
{
    const QString text = QString::fromLatin1(value.typeName())
        + (value.isNull() ? u" null "_s : u" "_s) + value.toString();
    return text.toStdString();
}

// Same type, same nullness, same value.
void expectSameValue(const QVariant &actual, const QVariant &expected, const char *what)
{
    EXPECT_EQ(actual.typeId(), expected.typeId())
        << what << ": " << describe(actual) << " vs " << describe(expected);
    EXPECT_EQ(actual.isNull(), expected.isNull()) << what;
    if (expected.typeId() == QMetaType::QString) {
        const QString a = actual.toString();
        const QString e = expected.toString();
        EXPECT_EQ(a, e) << what;
        EXPECT_EQ(a.isNull(), e.isNull()) << what << ": empty and null texts differ";
    } else {
        EXPECT_EQ(actual, expected) << what << ": " << describe(actual);
    }
}

// One value stored through a BulkInserter (bindValue, and bindText for
// texts), then read back through a RowReader and through Qt SQL.
struct ValueCase
{
    const char *name;
    QVariant bound;
    QVariant read; // what a SQLite column without a declared type gives back
};

const ValueCase kValues[] = {
    { "Null", QVariant(), QVariant(QMetaType::fromType<QString>()) },
    { "NullString", QVariant(QString()), QVariant(QMetaType::fromType<QString>()) },
    { "EmptyTextIsNotNull", QVariant(u""_s), QVariant(u""_s) },
    { "Integer", QVariant(42), QVariant(qlonglong(42)) },
    { "IntegerBeyondDoublePrecision", QVariant(qlonglong(9007199254740993LL)),
        QVariant(qlonglong(9007199254740993LL)) },
    { "NegativeReal", QVariant(-1.25), QVariant(-1.25) },
    { "NumericTextStaysText", QVariant(u"00123"_s), QVariant(u"00123"_s) },
    { "ChineseText", QVariant(u"名称，数量"_s), QVariant(u"名称，数量"_s) },
    { "TextBeyondTheBmp", QVariant(u"𠀀𠮷😀a"_s), QVariant(u"𠀀𠮷😀a"_s) },
    { "TextWithNul", QVariant(u"a\0b"_s), QVariant(u"a\0b"_s) },
    { "Blob",
        QVariant(QByteArray("\x00\xff"
                            "A",
            3)),
        QVariant(QByteArray("\x00\xff"
                            "A",
            3)) },
    { "Boolean", QVariant(true), QVariant(qlonglong(1)) },
};

class NativeValues : public ::testing::TestWithParam<ValueCase>
{ };

TEST_P(NativeValues, RoundTripAsQtSqlGivesThem)
{
    const ValueCase &value = GetParam();
    TB_OPEN_TEST_DATABASE(db, sql::Backend::Sqlite);
    sql::Connection &c = db->connection();
    ASSERT_TRUE(c.execute(u"create table t (k integer, v)"_s).ok());
    {
        sql::Result<sql::BulkInserter> insert
            = sql::BulkInserter::prepare(c, u"insert into t (k, v) values (?, ?)"_s);
        ASSERT_TRUE(insert.ok()) << insert.error().message.toStdString();
        ASSERT_TRUE(insert->bindValue(0, 1).ok());
        ASSERT_TRUE(insert->bindValue(1, value.bound).ok());
        ASSERT_TRUE(insert->execute().ok());
        if (value.bound.typeId() == QMetaType::QString && !value.bound.toString().isNull()) {
            // The same text bound as a view into a longer buffer: only the
            // view's characters are stored.
            const QString buffer = u"<"_s + value.bound.toString() + u">"_s;
            ASSERT_TRUE(insert->bindValue(0, 2).ok());
            ASSERT_TRUE(insert->bindText(1, QStringView(buffer).mid(1, buffer.size() - 2)).ok());
            const sql::Status done = insert->execute();
            ASSERT_TRUE(done.ok()) << done.error().message.toStdString();
        }
    }

    const QString select = u"select v from t order by k"_s;
    const sql::Result<QList<QVariantList>> native = readAll(c, select);
    ASSERT_TRUE(native.ok()) << native.error().message.toStdString();
    const sql::Result<sql::RowSet> qt = c.query(select);
    ASSERT_TRUE(qt.ok()) << qt.error().message.toStdString();
    ASSERT_EQ(native->size(), qt->rows.size());
    for (qsizetype r = 0; r < native->size(); ++r) {
        ASSERT_EQ(native->at(r).size(), 1);
        expectSameValue(native->at(r).at(0), value.read, "RowReader");
        expectSameValue(qt->rows.at(r).at(0), value.read, "Qt SQL");
    }
}

INSTANTIATE_TEST_SUITE_P(Values, NativeValues, ::testing::ValuesIn(kValues),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// Statements that fail: the native path says what Qt SQL says.
struct FailureCase
{
    const char *name;
    QString statement;
    QVariantList values;
};

const FailureCase kReadFailures[] = {
    { "MissingTable", u"select * from 不存在的表"_s, {} },
    { "SyntaxError", u"selec 1"_s, {} },
    { "TwoStatements", u"select 1; select 2"_s, {} },
    { "TooFewValues", u"select ?, ?"_s, { 1 } },
    { "NoValueForAMark", u"select ?"_s, {} },
    { "TooManyValues", u"select ?"_s, { 1, 2 } },
    { "FailsWhileStepping", u"select abs(-9223372036854775807 - 1)"_s, {} },
};

class NativeReadFailures : public ::testing::TestWithParam<FailureCase>
{ };

TEST_P(NativeReadFailures, SayWhatQtSqlSays)
{
    const FailureCase &failure = GetParam();
    TB_OPEN_TEST_DATABASE(db, sql::Backend::Sqlite);
    sql::Connection &c = db->connection();
    const sql::Result<QList<QVariantList>> native = readAll(c, failure.statement, failure.values);
    ASSERT_FALSE(native.ok());
    const sql::Result<sql::RowSet> qt = c.query(failure.statement, failure.values);
    ASSERT_FALSE(qt.ok());
    EXPECT_EQ(native.error().message, qt.error().message);
    EXPECT_EQ(native.error().statement, failure.statement);
    // The connection goes on working.
    const sql::Result<QVariant> one = c.scalar(u"select 1"_s);
    ASSERT_TRUE(one.ok()) << one.error().message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Statements, NativeReadFailures, ::testing::ValuesIn(kReadFailures),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// A refused row fails with Qt SQL's message; the rows before it and the rows
// after it go in.
TEST(NativeInserts, RefusedRowSaysWhyAndTheOthersGoIn)
{
    TB_OPEN_TEST_DATABASE(db, sql::Backend::Sqlite);
    sql::Connection &c = db->connection();
    ASSERT_TRUE(c.execute(u"create table t (a text not null unique)"_s).ok());
    const QString statement = u"insert into t (a) values (?)"_s;
    sql::Result<sql::BulkInserter> insert = sql::BulkInserter::prepare(c, statement);
    ASSERT_TRUE(insert.ok());
    ASSERT_TRUE(insert->bindText(0, u"甲").ok());
    ASSERT_TRUE(insert->execute().ok());
    ASSERT_TRUE(insert->bindText(0, u"甲").ok());
    const sql::Status duplicate = insert->execute();
    ASSERT_FALSE(duplicate.ok());
    const sql::Result<qint64> qt = c.execute(statement, { u"甲"_s });
    ASSERT_FALSE(qt.ok());
    EXPECT_EQ(duplicate.error().message, qt.error().message);
    EXPECT_EQ(duplicate.error().statement, statement);

    ASSERT_TRUE(insert->bindValue(0, QVariant()).ok());
    EXPECT_FALSE(insert->execute().ok());
    ASSERT_TRUE(insert->bindText(0, u"乙").ok());
    ASSERT_TRUE(insert->execute().ok());
    const sql::Result<QVariant> count = c.scalar(u"select group_concat(a, ',') from t"_s);
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(count->toString(), u"甲,乙"_s);
}

// Texts of every size in one row and from row to row: each reads back as
// bound (long rows and long texts run past the inserter's text blocks; each
// row reuses the space of the one before).
TEST(NativeInserts, TextsOfEverySizeReadBackAsBound)
{
    TB_OPEN_TEST_DATABASE(db, sql::Backend::Sqlite);
    sql::Connection &c = db->connection();
    constexpr int kColumns = 40;
    QStringList columns;
    QStringList marks;
    for (int k = 0; k < kColumns; ++k) {
        columns << u"c%1 text"_s.arg(k);
        marks << u"?"_s;
    }
    ASSERT_TRUE(c.execute(u"create table t (r integer, %1)"_s.arg(columns.join(u','))).ok());
    const auto text = [](int row, int column) -> QString {
        switch ((row + column) % 5) {
        case 0:
            return QString(5000, QChar(u'甲' + column)); // 15,000 bytes
        case 1:
            return QString(30000, QChar(u'a' + column % 26)) + u"𠮷"_s; // past a block alone
        case 2:
            return u"0%1"_s.arg(row * 100 + column);
        case 3:
            return QString();
        default:
            return u"lone "_s + QChar(0xd800) + u" surrogate"_s;
        }
    };
    const QString statement = u"insert into t values (?, %1)"_s.arg(marks.join(u','));
    {
        sql::Result<sql::BulkInserter> insert = sql::BulkInserter::prepare(c, statement);
        ASSERT_TRUE(insert.ok());
        for (int row = 0; row < 3; ++row) {
            ASSERT_TRUE(insert->bindValue(0, row).ok());
            for (int k = 0; k < kColumns; ++k) {
                const QString value = text(row, k);
                ASSERT_TRUE(insert->bindText(k + 1, value).ok());
            }
            const sql::Status done = insert->execute();
            ASSERT_TRUE(done.ok()) << done.error().message.toStdString();
        }
    }
    const sql::Result<QList<QVariantList>> rows = readAll(c, u"select * from t order by r"_s);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 3);
    for (int row = 0; row < 3; ++row) {
        for (int k = 0; k < kColumns; ++k) {
            QString expected = text(row, k);
            expected.replace(QChar(0xd800), QChar(0xfffd));
            const QVariant actual = rows->at(row).value(k + 1);
            EXPECT_FALSE(actual.isNull()) << "row " << row << " column " << k;
            EXPECT_EQ(actual.toString(), expected) << "row " << row << " column " << k;
        }
    }
}

// A text is bound for one run: a run that would reuse it is refused instead
// of storing whatever the next row left in its place. Values bound with
// bindValue stay bound.
TEST(NativeInserts, TextLeftFromTheRunBeforeIsRefused)
{
    TB_OPEN_TEST_DATABASE(db, sql::Backend::Sqlite);
    sql::Connection &c = db->connection();
    ASSERT_TRUE(c.execute(u"create table t (a text, b text)"_s).ok());
    sql::Result<sql::BulkInserter> insert
        = sql::BulkInserter::prepare(c, u"insert into t values (?, ?)"_s);
    ASSERT_TRUE(insert.ok());
    ASSERT_TRUE(insert->bindText(0, u"甲").ok());
    ASSERT_TRUE(insert->bindValue(1, u"乙"_s).ok());
    ASSERT_TRUE(insert->execute().ok());
    EXPECT_FALSE(insert->execute().ok());
    ASSERT_TRUE(insert->bindValue(0, u"丙"_s).ok());
    ASSERT_TRUE(insert->execute().ok());
    const sql::Result<QVariant> all = c.scalar(u"select group_concat(a || b, ',') from t"_s);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->toString(), u"甲乙,丙乙"_s);
}

TEST(NativeInserts, PreparingABadStatementSaysWhatQtSqlSays)
{
    TB_OPEN_TEST_DATABASE(db, sql::Backend::Sqlite);
    sql::Connection &c = db->connection();
    const QString statement = u"insert into 不存在的表 values (?)"_s;
    const sql::Result<sql::BulkInserter> insert = sql::BulkInserter::prepare(c, statement);
    ASSERT_FALSE(insert.ok());
    const sql::Result<qint64> qt = c.execute(statement, { 1 });
    ASSERT_FALSE(qt.ok());
    EXPECT_EQ(insert.error().message, qt.error().message);
}

// Cancels `connection` from another thread after `delay`.
class DelayedCancel
{
public:
    DelayedCancel(sql::Connection &connection, std::chrono::milliseconds delay)
        : m_thread([cancellation = connection.cancellation(), delay] {
            std::this_thread::sleep_for(delay);
            cancellation->cancel();
        })
    { }
    ~DelayedCancel() { m_thread.join(); }

private:
    std::thread m_thread;
};

// A long native statement ends on cancel with the cancelled text, the
// inserts refuse to go on, the transaction around them rolls back, and after
// reset the Qt SQL connection works as before.
TEST(NativeCancel, EndsALongStatementAndTheConnectionGoesOn)
{
    TB_OPEN_TEST_DATABASE(db, sql::Backend::Sqlite);
    sql::Connection &c = db->connection();
    ASSERT_TRUE(c.execute(u"create table t (a integer)"_s).ok());
    {
        sql::Result<sql::Transaction> work = sql::Transaction::begin(c);
        ASSERT_TRUE(work.ok());
        sql::Result<sql::BulkInserter> insert
            = sql::BulkInserter::prepare(c, u"insert into t (a) values (?)"_s);
        ASSERT_TRUE(insert.ok());
        ASSERT_TRUE(insert->bindValue(0, 1).ok());
        ASSERT_TRUE(insert->execute().ok());
        {
            const DelayedCancel cancel(c, std::chrono::milliseconds(300));
            const sql::Result<QList<QVariantList>> rows = readAll(c,
                u"with recursive n(i) as (select 1 union all select i + 1 from n "
                u"where i < 5000000000) select count(*) from n"_s);
            ASSERT_FALSE(rows.ok());
            EXPECT_EQ(rows.error().message, sql::Cancellation::cancelledText());
        }
        const sql::Status refused = insert->execute();
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message, sql::Cancellation::cancelledText());
        EXPECT_FALSE(readAll(c, u"select 1"_s).ok());
        const sql::Status undone = work->rollback();
        EXPECT_TRUE(undone.ok()) << undone.error().message.toStdString();
    }
    c.cancellation()->reset();
    const sql::Result<QVariant> count = c.scalar(u"select count(*) from t"_s);
    ASSERT_TRUE(count.ok()) << count.error().message.toStdString();
    EXPECT_EQ(count->toInt(), 0);
    const sql::Result<QList<QVariantList>> again = readAll(c, u"select 7"_s);
    ASSERT_TRUE(again.ok()) << again.error().message.toStdString();
    EXPECT_EQ(again->value(0).value(0).toInt(), 7);
}

// A reader given up half-way leaves nothing open: the transaction commits
// and the connection closes cleanly (an open statement would keep SQLite
// from closing).
TEST(NativeReader, GivenUpHalfWayLeavesNothingOpen)
{
    TB_OPEN_TEST_DATABASE(db, sql::Backend::Sqlite);
    sql::Connection &c = db->connection();
    ASSERT_TRUE(c.execute(u"create table t (a integer)"_s).ok());
    ASSERT_TRUE(c.execute(u"insert into t values (1), (2), (3)"_s).ok());
    {
        sql::Result<sql::Transaction> work = sql::Transaction::begin(c);
        ASSERT_TRUE(work.ok());
        {
            sql::Result<sql::RowReader> reader = sql::RowReader::open(c, u"select a from t"_s);
            ASSERT_TRUE(reader.ok());
            EXPECT_EQ(reader->columns(), QStringList { u"a"_s });
            QVariantList row;
            ASSERT_TRUE(reader->next(row).value());
            EXPECT_EQ(row.value(0).toInt(), 1);
        }
        ASSERT_TRUE(c.execute(u"insert into t values (4)"_s).ok());
        const sql::Status committed = work->commit();
        ASSERT_TRUE(committed.ok()) << committed.error().message.toStdString();
    }
    c.close();
    EXPECT_FALSE(c.database().lastError().isValid())
        << c.database().lastError().text().toStdString();
    std::unique_ptr<sql::Connection> other = db->openAnother();
    const sql::Result<QVariant> count = other->scalar(u"select count(*) from t"_s);
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(count->toInt(), 4);
}

// The same classes on every backend: rows inserted in a transaction are
// read back with their types (PostgreSQL through Qt SQL).
class NativeOrQt : public ::testing::TestWithParam<sql::Backend>
{ };

TEST_P(NativeOrQt, InsertedRowsReadBackAndRollBack)
{
    TB_OPEN_TEST_DATABASE(db, GetParam());
    sql::Connection &c = db->connection();
    ASSERT_TRUE(c.execute(u"create table t (k integer, 名称 varchar(20), 金额 float)"_s).ok());
    const QString texts[] = { u"甲"_s, u""_s, u"𠮷"_s };
    const auto insertAll = [&] {
        sql::Result<sql::BulkInserter> insert
            = sql::BulkInserter::prepare(c, u"insert into t (k, 名称, 金额) values (?, ?, ?)"_s);
        ASSERT_TRUE(insert.ok()) << insert.error().message.toStdString();
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(insert->bindValue(0, i).ok());
            ASSERT_TRUE(insert->bindText(1, texts[i]).ok());
            ASSERT_TRUE(insert->bindValue(2, i == 1 ? QVariant() : QVariant(i + 0.5)).ok());
            const sql::Status done = insert->execute();
            ASSERT_TRUE(done.ok()) << done.error().message.toStdString();
        }
    };
    {
        sql::Result<sql::Transaction> work = sql::Transaction::begin(c);
        ASSERT_TRUE(work.ok());
        insertAll();
        ASSERT_TRUE(work->rollback().ok());
    }
    const sql::Result<QList<QVariantList>> none = readAll(c, u"select * from t"_s);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->isEmpty());
    {
        sql::Result<sql::Transaction> work = sql::Transaction::begin(c);
        ASSERT_TRUE(work.ok());
        insertAll();
        ASSERT_TRUE(work->commit().ok());
    }
    const sql::Result<QList<QVariantList>> rows
        = readAll(c, u"select k, 名称, 金额 from t where k >= ? order by k"_s, { 0 });
    ASSERT_TRUE(rows.ok()) << rows.error().message.toStdString();
    ASSERT_EQ(rows->size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QVariantList &row = rows->at(i);
        EXPECT_EQ(row.value(0).toInt(), i);
        EXPECT_EQ(row.value(1).toString(), texts[i]);
        EXPECT_FALSE(row.value(1).isNull()) << "row " << i << ": an empty text reads as NULL";
        EXPECT_EQ(row.value(2).isNull(), i == 1);
        if (i != 1) {
            EXPECT_DOUBLE_EQ(row.value(2).toDouble(), i + 0.5);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, NativeOrQt,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

} // namespace
