#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <sys/resource.h>

#include "platform/script/DatabaseProvider.h"
#include "platform/script/Engine.h"
#include "testsupport/TestDatabase.h"

using namespace Qt::StringLiterals;
using script::Engine;
using script::Error;
using script::Variant;

namespace {

// A drop-down as the program hands it to report code: Text (the default member), ListCount,
// AddItem, List(i), and its entries for For Each.
class FakeCombo : public script::Object
{
public:
    QString text;
    QStringList items;

    QString typeName() const override { return u"ComboBox"_s; }
    Variant get(const QString &name, script::Args args) override
    {
        if (name.isEmpty() || name == u"text"_s)
            return Variant(text);
        if (name == u"listcount"_s)
            return Variant(static_cast<std::int32_t>(items.size()));
        if (name == u"list"_s)
            return Variant(items.value(args[0].toLong()));
        if (name == u"additem"_s) {
            items << args[0].toString();
            return Variant();
        }
        return script::Object::get(name, args);
    }
    void put(
        const QString &name, script::Args args, const Variant &value, bool byReference) override
    {
        if (name.isEmpty() || name == u"text"_s) {
            text = value.toString();
            return;
        }
        script::Object::put(name, args, value, byReference);
    }
    std::vector<Variant> enumerate() override
    {
        std::vector<Variant> out;
        for (const QString &s : items)
            out.emplace_back(s);
        return out;
    }
};

struct Recorder
{
    QStringList messages;
    void attach(Engine &engine)
    {
        engine.dialogs().messageBox = [this](const QString &prompt, int, const QString &) {
            messages << prompt;
            return 1;
        };
    }
};

TEST(ScriptEngine, NamedObjectsReachPropertiesMethodsDefaultMemberAndItems)
{
    Engine engine;
    Recorder recorder;
    recorder.attach(engine);
    auto combos = std::vector<std::shared_ptr<FakeCombo>>();
    for (int i = 1; i <= 5; ++i) {
        combos.push_back(std::make_shared<FakeCombo>());
        engine.addObject(u"Combo%1"_s.arg(i), combos.back());
    }
    combos[1]->text = u"2024"_s;
    combos[2]->items = { u"甲"_s, u"乙"_s };

    engine.addCode(Engine::wrapAsProcedure(u"MsgBox \"year=\" & Combo2.Text & \"/\" & Combo2\n"
                                           "combo1.Text = \"一月\"\n"
                                           "Combo4 = \"默认\"\n"
                                           "Combo5.AddItem \"x\" : Combo5.AddItem \"y\"\n"
                                           "For Each v In Combo3 : s = s & v : Next\n"
                                           "MsgBox s & Combo3.ListCount & Combo3.List(1)\n"_s));
    engine.run(u"Mycode168"_s);

    EXPECT_EQ(recorder.messages, (QStringList { u"year=2024/2024"_s, u"甲乙2乙"_s }));
    EXPECT_EQ(combos[0]->text, u"一月"_s);
    EXPECT_EQ(combos[3]->text, u"默认"_s);
    EXPECT_EQ(combos[4]->items, (QStringList { u"x"_s, u"y"_s }));
}

TEST(ScriptEngine, StoredTextTurnsTripleSlashesIntoApostrophes)
{
    Engine engine;
    Recorder recorder;
    recorder.attach(engine);
    // "Msgbox ///ok///" is a MsgBox call followed by a comment: it fails for want of an argument.
    const QString stored = u"  s = \"a///b\"\r\nMsgBox s ///ok///\r\n  "_s;
    const QString wrapped = Engine::wrapAsProcedure(stored);
    EXPECT_EQ(wrapped, u"Sub Mycode168 \r\ns = \"a'b\"\r\nMsgBox s 'ok'\r\n End Sub"_s);
    engine.addCode(wrapped);
    engine.run(u"Mycode168"_s);
    EXPECT_EQ(recorder.messages, QStringList { u"a'b"_s });
}

TEST(ScriptEngine, ProceduresInsideTheWrappedTextDoNotCompile)
{
    Engine engine;
    const QString wrapped = Engine::wrapAsProcedure(u"x = 1\r\nSub Helper\r\nEnd Sub"_s);
    try {
        engine.addCode(wrapped);
        FAIL() << "compiled";
    } catch (const Error &e) {
        EXPECT_EQ(e.phase(), Error::Phase::Compile);
        EXPECT_EQ(e.number(), 1002);
        EXPECT_EQ(e.line(), 3);
        EXPECT_EQ(e.token(), u"Sub"_s);
    }
    EXPECT_FALSE(engine.hasProcedure(u"Mycode168"_s));

    // Errors found after parsing (an Exit that does not fit) leave nothing callable either.
    try {
        engine.addCode(u"Sub Good\nEnd Sub\nFunction Bad\n  Exit Sub\nEnd Function"_s);
        FAIL() << "compiled";
    } catch (const Error &e) {
        EXPECT_EQ(e.phase(), Error::Phase::Compile);
        EXPECT_EQ(e.number(), 1039);
        EXPECT_EQ(e.line(), 4);
    }
    EXPECT_FALSE(engine.hasProcedure(u"Good"_s));
    EXPECT_FALSE(engine.hasProcedure(u"Bad"_s));
}

TEST(ScriptEngine, RunsProceduresWithArgumentsAndReportsRunErrorsWithTheirLine)
{
    Engine engine;
    engine.addCode(u"Function Twice(x)\n  Twice = x * 2\nEnd Function\n"
                   "Sub Fails\n  Dim a\n  a = 1\n  a = a / 0\nEnd Sub\n"_s);
    const Variant args[] = { Variant(std::int16_t(21)) };
    EXPECT_EQ(engine.run(u"twice"_s, args).toLong(), 42);
    try {
        engine.run(u"Fails"_s);
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.phase(), Error::Phase::Run);
        EXPECT_EQ(e.number(), 11);
        EXPECT_EQ(e.line(), 7);
        EXPECT_EQ(e.message(), u"line 7: Division by zero (11)"_s);
    }
    try {
        engine.run(u"Missing"_s);
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.number(), 35);
    }
}

TEST(ScriptEngine, HostInterruptStopsALoopThatResumeNextCannotSwallow)
{
    Engine engine;
    engine.addCode(u"Sub Spin\n On Error Resume Next\n Do\n  n = n + 1\n Loop\nEnd Sub"_s);
    std::thread canceller([&engine] {
        QThread::msleep(50);
        engine.interrupt();
    });
    try {
        engine.run(u"Spin"_s);
        ADD_FAILURE() << "loop ended by itself";
    } catch (const Error &e) {
        EXPECT_EQ(e.number(), 18);
    }
    canceller.join();
}

TEST(ScriptEngine, UnknownProgIdRaises429)
{
    Engine engine;
    engine.addCode(
        u"On Error Resume Next\nSet o = CreateObject(\"Excel.Application\")\nr = Err.Number"_s);
    EXPECT_EQ(engine.evaluate(u"r"_s).toLong(), 429);
}

// ADODB against a real SQLite file, read back afterwards with Qt SQL.
class AdoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(u"report.db"_s);
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
        db.setDatabaseName(m_path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(
            q.exec(u"create table reportcode (表数 int, 行数 int, 列数 int, 数据 varchar(500))"_s));
        ASSERT_TRUE(q.exec(u"create table people (name text, age int, born date)"_s));
        ASSERT_TRUE(q.exec(
            u"insert into people values ('张三', 30, '1994-05-06'), ('李四', NULL, NULL), ('王五', 41, '1983-01-02')"_s));
    }
    void TearDown() override
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QStringList run(const QString &body)
    {
        Engine engine;
        Recorder recorder;
        recorder.attach(engine);
        engine.setDatabaseProvider(std::make_shared<script::DatabaseProvider>(m_name));
        engine.addCode(Engine::wrapAsProcedure(body));
        engine.run(u"Mycode168"_s);
        return recorder.messages;
    }

    QTemporaryDir m_dir;
    QString m_path;
    QString m_name = u"ado_test"_s;
};

TEST_F(AdoTest, ReportCodeFillsTheScratchTableThroughTheCurrentDatabase)
{
    const QStringList messages = run(
        u"Set conn = CreateObject(\"ADODB.Connection\")\n"
        "conn.Open \"\"\n"
        "MsgBox conn.State\n"
        "conn.Execute \"delete from reportcode\"\n"
        "Set rs = CreateObject(\"ADODB.Recordset\")\n"
        "rs.Open \"select name, age, born from people order by age\", conn, 1, 1\n"
        "r = 5\n"
        "Do While Not rs.EOF\n"
        "  conn.Execute \"insert into reportcode values (2,\" & r & \",3,'\" & rs(\"name\") & "
        "\":\" & rs(1) & \"')\", n\n"
        "  r = r + 1\n"
        "  rs.MoveNext\n"
        "Loop\n"
        "MsgBox rs.RecordCount & \" \" & rs.Fields.Count & \" \" & rs.Fields(2).Name & \" \" & n\n"
        "rs.MoveFirst\n"
        "MsgBox TypeName(rs(\"born\").Value) & \" \" & IsNull(rs.Fields(\"BORN\"))\n"
        "rows = rs.GetRows()\n"
        "MsgBox UBound(rows, 1) & \"x\" & UBound(rows, 2) & \" \" & rows(0, 2)\n"
        "rs.Close\n"
        "Set rs = conn.Execute(\"select count(*) from reportcode\")\n"
        "MsgBox rs(0)\n"
        "conn.BeginTrans\n"
        "conn.Execute \"delete from reportcode\", gone\n"
        "conn.RollbackTrans\n"
        "MsgBox gone\n"
        "conn.Close\n"
        "MsgBox conn.State\n"_s);
    // NULL sorts first in SQLite.
    EXPECT_EQ(messages,
        (QStringList {
            u"1"_s, u"3 3 born 1"_s, u"Null True"_s, u"2x2 王五"_s, u"3"_s, u"3"_s, u"0"_s }));

    QSqlQuery check(QSqlDatabase::database(m_name));
    ASSERT_TRUE(check.exec(u"select 表数, 行数, 列数, 数据 from reportcode order by 行数"_s));
    QStringList rows;
    while (check.next())
        rows << u"%1,%2,%3,%4"_s.arg(check.value(0).toInt())
                    .arg(check.value(1).toInt())
                    .arg(check.value(2).toInt())
                    .arg(check.value(3).toString());
    EXPECT_EQ(rows, (QStringList { u"2,5,3,李四:"_s, u"2,6,3,张三:30"_s, u"2,7,3,王五:41"_s }));
}

TEST_F(AdoTest, DatabaseErrorsReachTheScriptAndStopAtEof)
{
    const QStringList messages
        = run(u"Set conn = CreateObject(\"ADODB.Connection\")\n"
              "conn.Open\n"
              "On Error Resume Next\n"
              "conn.Execute \"select nosuch from people\"\n"
              "MsgBox (Err.Number = -2147217900) & \" \" & (Len(Err.Description) > 0)\n"
              "Err.Clear\n"
              "Set rs = conn.Execute(\"select name from people where 1 = 0\")\n"
              "MsgBox rs.EOF & \" \" & rs.BOF\n"
              "x = rs(\"name\").Value\n"
              "MsgBox Err.Number\n"
              "Err.Clear\n"
              "x = rs(\"missing\")\n"
              "MsgBox Err.Number\n"_s);
    EXPECT_EQ(messages, (QStringList { u"True True"_s, u"True True"_s, u"3021"_s, u"3265"_s }));
}

TEST(ScriptDatabaseProvider, RewritesAdoConnectionStringsForOdbc)
{
    EXPECT_EQ(
        script::DatabaseProvider::toOdbc(
            u"Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=填表;User ID=sa;Password=p"_s),
        u"Driver={SQL Server};Server=srv;Database=填表;UID=sa;PWD=p"_s);
    const QString odbc = u"Driver={SQL Server};Server=srv;Database=db"_s;
    EXPECT_EQ(script::DatabaseProvider::toOdbc(odbc), odbc);
}

} // namespace

namespace {

TEST(ScriptEngine, RegionChangesDateAndCurrencyTexts)
{
    struct Restore
    {
        ~Restore() { Engine::setRegion(Engine::Region::Chinese); }
    } restore;
    const QString code
        = u"r = CStr(#2024-01-05 13:04:05#) & \"|\" & FormatDateTime(#2024-01-05#, 1) & \"|\" & "
          "MonthName(2, True) & \"|\" & WeekdayName(6) & \"|\" & FormatCurrency(-3)"_s;
    struct Row
    {
        Engine::Region region;
        QString expected;
    };
    const Row rows[] = {
        { Engine::Region::Chinese, u"2024/1/5 13:04:05|2024年1月5日|二月|星期五|-¥3.00"_s },
        { Engine::Region::UnitedStates,
            u"1/5/2024 1:04:05 PM|Friday, January 05, 2024|Feb|Friday|($3.00)"_s },
    };
    for (const Row &row : rows) {
        Engine::setRegion(row.region);
        Engine engine;
        engine.addCode(code);
        EXPECT_EQ(engine.evaluate(u"r"_s).toString(), row.expected);
    }
}

// Input that once exhausted the stack: each shape must end in a compile error (28, "Out of
// stack space", or another syntax error), also in a Sub that is never called.
struct DeepInput
{
    const char *name;
    QString (*make)(int terms);
    int terms = 20000; // far beyond every bound
};

class DeepSource : public ::testing::TestWithParam<DeepInput>
{ };

TEST_P(DeepSource, IsACompileErrorNotACrash)
{
    const QString body = GetParam().make(GetParam().terms);
    Engine engine;
    try {
        engine.addCode(u"Sub NeverCalled\r\n"_s + body + u"\r\nEnd Sub\r\n"_s);
        FAIL() << "compiled";
    } catch (const Error &e) {
        EXPECT_EQ(e.phase(), Error::Phase::Compile);
        EXPECT_EQ(e.number(), 28) << e.message().toStdString();
    }
}

QString repeated(const QString &first, const QString &each, int terms, const QString &last = {})
{
    QString s = first;
    s.reserve(first.size() + each.size() * terms + last.size());
    for (int i = 0; i < terms; ++i)
        s += each;
    return s + last;
}

const DeepInput kDeepInputs[] = {
    { "AdditionChain", [](int n) { return repeated(u"x = 1"_s, u" + 1"_s, n); }, 100000 },
    { "ConcatenationChain", [](int n) { return repeated(u"x = \"a\""_s, u" & \"a\""_s, n); } },
    { "ComparisonChain", [](int n) { return repeated(u"x = 1"_s, u" = 1"_s, n); } },
    { "AndChain", [](int n) { return repeated(u"x = True"_s, u" And True"_s, n); } },
    { "PowerChain", [](int n) { return repeated(u"x = 2"_s, u" ^ 1"_s, n); } },
    { "MemberChain", [](int n) { return repeated(u"x = o"_s, u".p"_s, n); } },
    { "CallChain", [](int n) { return repeated(u"x = f(1)"_s, u"(1)"_s, n); } },
    { "ArgumentChain", [](int n) { return repeated(u"Call f(1"_s, u" - 1"_s, n, u")"_s); } },
    { "NestedParentheses",
        [](int n) -> QString {
            return repeated(u"x = "_s, u"("_s, n, u"1"_s) + QString(n, u')');
        } },
    { "NegationRun", [](int n) { return repeated(u"x = "_s, u"-"_s, n, u"1"_s); } },
    { "NotRun", [](int n) { return repeated(u"x = "_s, u"Not "_s, n, u"1"_s); } },
    { "NestedIfs",
        [](int n) -> QString {
            return repeated(QString(), u"If x Then\r\n"_s, n)
                + repeated(QString(), u"End If\r\n"_s, n);
        } },
};

INSTANTIATE_TEST_SUITE_P(Parser, DeepSource, ::testing::ValuesIn(kDeepInputs),
    [](const ::testing::TestParamInfo<DeepInput> &testInfo) {
        return std::string(testInfo.param.name);
    });

TEST(ScriptEngine, EvalAndExecuteRecursionRaisesOutOfStackSpace)
{
    Engine engine;
    QStringList output;
    engine.dialogs().messageBox = [&output](const QString &prompt, int, const QString &) {
        output << prompt;
        return 1;
    };
    engine.addCode(u"On Error Resume Next\r\n"
                   u"s = \"Eval(s)\"\r\n"
                   u"x = Eval(s)\r\n"
                   u"MsgBox Err.Number\r\n"
                   u"Err.Clear\r\n"
                   u"t = \"Execute t\"\r\n"
                   u"Execute t\r\n"
                   u"MsgBox Err.Number\r\n"_s);
    EXPECT_EQ(output, (QStringList { u"28"_s, u"28"_s }));
}

// Growing a string or a collection without bound ends in VBScript's errors 14 and 7, which
// On Error may trap, instead of aborting the process.
TEST(ScriptEngine, UnboundedStringGrowthRaisesOutOfStringSpace)
{
    Engine engine;
    QStringList output;
    engine.dialogs().messageBox = [&output](const QString &prompt, int, const QString &) {
        output << prompt;
        return 1;
    };
    engine.addCode(u"On Error Resume Next\r\n"
                   u"s = Space(70000000)\r\n"
                   u"Do\r\n"
                   u"    s = s & s\r\n"
                   u"Loop Until Err.Number <> 0\r\n"
                   u"MsgBox Err.Number & \" \" & Err.Description\r\n"
                   u"s = Empty\r\n"
                   u"t = Space(70000000)\r\n"
                   u"Err.Clear\r\n"
                   u"Do\r\n"
                   u"    t = t & t & \"x\"\r\n"
                   u"Loop Until Err.Number <> 0\r\n"
                   u"MsgBox Err.Number & \" \" & (Len(t) > 1000000)\r\n"_s);
    EXPECT_EQ(output, (QStringList { u"14 Out of string space"_s, u"14 True"_s }));
}

TEST(ScriptEngine, ExhaustedMemoryRaisesOutOfMemory)
{
    // The child process gets a small address space so that the dictionary runs out of it.
    EXPECT_EXIT(
        {
            rlimit limit {};
            limit.rlim_cur = limit.rlim_max = rlim_t(800) * 1024 * 1024;
            setrlimit(RLIMIT_AS, &limit);
            Engine engine;
            QString result;
            engine.dialogs().messageBox = [&result](const QString &prompt, int, const QString &) {
                result = prompt;
                return 1;
            };
            engine.addCode(
                u"Set d = CreateObject(\"Scripting.Dictionary\")\r\n"
                u"On Error Resume Next\r\n"
                u"For i = 1 To 100000000\r\n"
                u"    d.Add \"key\" & i, i\r\n"
                u"    If Err.Number <> 0 Then Exit For\r\n"
                u"Next\r\n"
                u"n = d.Count\r\n"
                u"MsgBox Err.Number & \" \" & (d.Exists(\"key1\") And d.Count = i - 1)\r\n"_s);
            std::_Exit(result == u"7 True"_s ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Updating through ADODB.Recordset on each backend: identity keys filled in by the database,
// quoted identifiers, rows found again by their key.
class AdoUpdateTest : public ::testing::TestWithParam<sql::Backend>
{ };

TEST_P(AdoUpdateTest, AddNewUpdateAndDeleteReachTheTable)
{
    TB_OPEN_TEST_DATABASE(database, GetParam());
    QSqlDatabase db = database->connection().database();
    QSqlQuery q(db);
    const QString identity = GetParam() == sql::Backend::Postgresql ? u"serial primary key"_s
                                                                    : u"integer primary key"_s;
    ASSERT_TRUE(
        q.exec(u"create table 人员 (编号 %1, 姓名 varchar(20), 工资 integer)"_s.arg(identity)))
        << q.lastError().text().toStdString();
    ASSERT_TRUE(
        q.exec(u"insert into 人员 (姓名, 工资) values ('甲', 10), ('乙', 20), ('丙', 30)"_s));

    Engine engine;
    Recorder recorder;
    recorder.attach(engine);
    engine.setDatabaseProvider(std::make_shared<script::DatabaseProvider>(db.connectionName()));
    engine.addCode(
        u"Set conn = CreateObject(\"ADODB.Connection\")\n"
        "conn.Open\n"
        "Set rs = CreateObject(\"ADODB.Recordset\")\n"
        "rs.Open \"select 编号, 姓名, 工资 from 人员 order by 编号\", conn, 1, 3\n"
        "Do Until rs.EOF\n"
        "  If rs(\"姓名\") = \"乙\" Then rs.Delete Else rs(\"工资\") = rs(\"工资\") + 1\n"
        "  rs.MoveNext\n"
        "Loop\n"
        "rs.AddNew\n"
        "rs(\"姓名\") = \"丁's\"\n"
        "rs.Update\n"
        "MsgBox rs(\"编号\") & \" \" & rs.RecordCount\n"
        "rs.Close\n"_s);
    EXPECT_EQ(recorder.messages, (QStringList { u"4 3"_s }));

    ASSERT_TRUE(q.exec(u"select 编号, 姓名, 工资 from 人员 order by 编号"_s));
    QStringList rows;
    while (q.next())
        rows << u"%1 %2 %3"_s.arg(q.value(0).toString(), q.value(1).toString(),
            q.value(2).isNull() ? u"NULL"_s : q.value(2).toString());
    EXPECT_EQ(rows, (QStringList { u"1 甲 11"_s, u"3 丙 31"_s, u"4 丁's NULL"_s }));
}

INSTANTIATE_TEST_SUITE_P(Backends, AdoUpdateTest,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const ::testing::TestParamInfo<sql::Backend> &testInfo) {
        return testsupport::backendTestName(testInfo.param);
    });

} // namespace
