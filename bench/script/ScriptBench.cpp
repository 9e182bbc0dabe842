// In-process timings of the script engine (no process start-up): the loops of compare.sh.

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include "platform/script/DatabaseProvider.h"
#include "platform/script/Engine.h"

using namespace Qt::StringLiterals;

namespace {

void runLoop(benchmark::State &state, const QString &code)
{
    for (auto _ : state) {
        script::Engine engine;
        engine.addCode(code);
        benchmark::DoNotOptimize(engine.evaluate(u"result"_s));
    }
}

void Arithmetic(benchmark::State &state)
{
    runLoop(state,
        u"acc = 0\nFor i = 1 To 1000000\n acc = acc + (i Mod 7) * 3 - 1\nNext\nresult = acc"_s);
}

void Concatenation(benchmark::State &state)
{
    runLoop(state, u"s = \"\"\nFor i = 1 To 1000000\n s = s & \"x\"\nNext\nresult = Len(s)"_s);
}

void DictionaryAndArray(benchmark::State &state)
{
    runLoop(state,
        u"Set d = CreateObject(\"Scripting.Dictionary\")\nDim a(999)\n"
        "For i = 0 To 999 : d(i) = i : a(i) = i : Next\n"
        "For i = 1 To 1000000\n k = i Mod 1000\n t = t + d(k) + a(k)\nNext\nresult = t"_s);
}

void RecordsetIteration(benchmark::State &state)
{
    const QString name = u"bench_rows"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(u":memory:"_s);
        db.open();
        QSqlQuery q(db);
        q.exec(u"create table rows (id integer primary key, name text, amount real)"_s);
        db.transaction();
        q.prepare(u"insert into rows values (?, ?, ?)"_s);
        for (int i = 0; i < 100000; ++i) {
            q.addBindValue(i);
            q.addBindValue(u"名称%1"_s.arg(i));
            q.addBindValue(i * 0.5);
            q.exec();
        }
        db.commit();
    }
    const auto provider = std::make_shared<script::DatabaseProvider>(name);
    for (auto _ : state) {
        script::Engine engine;
        engine.setDatabaseProvider(provider);
        engine.addCode(
            u"Set conn = CreateObject(\"ADODB.Connection\")\nconn.Open \"\"\n"
            "Set rs = conn.Execute(\"select id, name, amount from rows order by id\")\n"
            "Do Until rs.EOF\n t = t + rs(\"amount\")\n n = n + Len(rs(1))\n rs.MoveNext\nLoop\n"
            "result = t"_s);
        benchmark::DoNotOptimize(engine.evaluate(u"result"_s));
    }
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

} // namespace

BENCHMARK(Arithmetic)->Unit(benchmark::kMillisecond);
BENCHMARK(Concatenation)->Unit(benchmark::kMillisecond);
BENCHMARK(DictionaryAndArray)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordsetIteration)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
