// A template report of 100,000 rows × 51 columns from SQLite, end to end: the
// fetch of the newest rows, the block fill of the receiving worksheet, the
// text-to-number pass and date formats, and the save of the finished file.
//
//   tb_reports_bench [--benchmark_filter=…]
//
// Target: at most 1.5 s per build on the project's build machine.

#include "core/Prompter.h"
#include "core/Store.h"
#include "platform/sql/RowReader.h"
#include "reports/TemplateReport.h"
#include "testsupport/RecordingPresenter.h"
#include "workbook/Workbook.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 100000;
constexpr int kFields = 50; // plus 序号: 51 columns

class SilentPrompter : public core::Prompter
{
public:
    void information(const QString &, const QString &text) override { messages << text; }
    void error(const QString &, const QString &text) override { messages << text; }
    void plain(const QString &text) override { messages << text; }
    bool askYesNo(const QString &, const QString &, Icon) override { return false; }
    QStringList messages;
};

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

QStringList fieldNames()
{
    QStringList names { u"序号"_s };
    for (int f = 1; f <= kFields; ++f)
        names << u"字段%1"_s.arg(f);
    return names;
}

// table1 as an upload leaves it: texts (names, numeric texts, dates) and numbers.
void makeDatabase(const QString &path)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"bench-setup"_s);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery query(db);
        QStringList columns { u"序号 integer primary key"_s };
        for (int f = 1; f <= kFields; ++f)
            columns << u"字段%1 %2"_s.arg(f).arg(f > 15 ? u"real"_s : u"text"_s);
        query.exec(u"create table table1 (%1)"_s.arg(columns.join(u',')));
        db.transaction();
        QStringList marks;
        for (int f = 0; f <= kFields; ++f)
            marks << u"?"_s;
        query.prepare(u"insert into table1 values (%1)"_s.arg(marks.join(u',')));
        for (int i = 1; i <= kRows; ++i) {
            query.addBindValue(i);
            for (int f = 1; f <= kFields; ++f) {
                if (f <= 7)
                    query.addBindValue(u"名称%1"_s.arg((i * 7 + f) % 1000));
                else if (f <= 13)
                    query.addBindValue(QString::number((i % 997) * 1.25 + f, 'f', 2));
                else if (f <= 15)
                    query.addBindValue(u"2023-%1-%2"_s.arg(1 + i % 12, 2, 10, QChar(u'0'))
                                           .arg(1 + i % 28, 2, 10, QChar(u'0')));
                else
                    query.addBindValue(double(i) * 0.5 + f);
            }
            query.exec();
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"bench-setup"_s);
}

void makeTemplate(const QString &path)
{
    workbook::Workbook book = workbook::Workbook::create();
    book.addSheet(u"代码"_s);
    workbook::Worksheet data = book.addSheet(u"数据"_s);
    QVariantList headings;
    for (const QString &name : fieldNames())
        headings << name;
    data.writeBlock(1, 1, { headings });
    book.sheet(1).setFormula(1, 1, u"SUM('数据'!R2:R100001)"_s);
    book.save(path);
}

void BM_TemplateReport(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(u"bench.sqlite3"_s);
    const QString templateFile = dir.filePath(u"template.xltx"_s);
    makeDatabase(database);
    makeTemplate(templateFile);

    core::Store store;
    auto opened = sql::Connection::open({ sql::Backend::Sqlite, {}, database, {}, {} });
    if (!opened) {
        state.SkipWithError(opened.error().message.toStdString().c_str());
        return;
    }
    store.sharedConnection = std::move(opened).value();
    store.connectedFlag = u"yess"_s;
    store.user.excelZoom = 85;
    store.user.wpsDownloadMaxRows = u"50"_s;

    SilentPrompter prompter;
    testsupport::RecordingPresenter presenter(dir.path());
    QString lastFile;
    for (auto _ : state) {
        store.report = {};
        store.report.reportName = u"基准"_s;
        store.report.templatePath = templateFile;
        store.report.dataSource = u"table1"_s;
        store.report.receivingSheets = u"3"_s;
        store.report.rowLimit = kRows;
        store.report.openSheet = u"1"_s;
        store.report.sourceList
            = { { u"table1"_s, u"3"_s, u"不要"_s, fieldNames().join(u','), u"O,P"_s } };
        store.current.currentFieldList = fieldNames().join(u',');
        reports::TemplateReport report(store, prompter, presenter);
        const reports::TemplateReport::Result result = report.build();
        if (result.outcome != reports::TemplateReport::Outcome::Presented) {
            state.SkipWithError(result.detail.toStdString().c_str());
            return;
        }
        lastFile = result.presentation.filePath;
        state.PauseTiming();
        QFile::remove(lastFile); // the next build writes a new file
        state.ResumeTiming();
    }
    state.counters["rows"] = kRows;
    state.counters["cells"] = double(kRows) * (kFields + 1);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_TemplateReport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The fetch alone: every value of the same statement read into one reused
// QVariantList per row, as the report hands rows to the worksheet; the floor
// under the whole build.
void BM_FetchOnly(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(u"bench.sqlite3"_s);
    makeDatabase(database);
    auto opened = sql::Connection::open({ sql::Backend::Sqlite, {}, database, {}, {} });
    if (!opened) {
        state.SkipWithError(opened.error().message.toStdString().c_str());
        return;
    }
    sql::Connection &connection = *opened.value();
    const QString statement
        = connection.dialect().selectNewest(fieldNames().join(u','), u"table1"_s, kRows);
    for (auto _ : state) {
        sql::Result<sql::RowReader> reader = sql::RowReader::open(connection, statement);
        if (!reader) {
            state.SkipWithError(reader.error().message.toStdString().c_str());
            return;
        }
        QVariantList row;
        qint64 cells = 0;
        for (;;) {
            const sql::Result<bool> more = reader->next(row);
            if (!more || !*more)
                break;
            cells += row.size();
        }
        benchmark::DoNotOptimize(cells);
    }
}
BENCHMARK(BM_FetchOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same through QSqlQuery (the path PostgreSQL and SQL Server take), for
// comparison.
void BM_FetchOnlyQtSql(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(u"bench.sqlite3"_s);
    makeDatabase(database);
    auto opened = sql::Connection::open({ sql::Backend::Sqlite, {}, database, {}, {} });
    if (!opened) {
        state.SkipWithError(opened.error().message.toStdString().c_str());
        return;
    }
    const QString statement
        = opened.value()->dialect().selectNewest(fieldNames().join(u','), u"table1"_s, kRows);
    for (auto _ : state) {
        QSqlQuery query(opened.value()->database());
        query.setForwardOnly(true);
        query.exec(statement);
        qint64 cells = 0;
        while (query.next()) {
            for (int c = 0; c <= kFields; ++c)
                cells += query.value(c).isValid();
        }
        benchmark::DoNotOptimize(cells);
    }
}
BENCHMARK(BM_FetchOnlyQtSql)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
