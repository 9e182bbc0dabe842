// An upload of 100,000 rows × 50 columns from an .xlsx into a SQLite data
// table, end to end: reading the workbook, the pre-check of every cell with
// the rows built in memory, and the single transaction of the inserts.
//
//   tb_upload_bench [--benchmark_filter=…]
//
// Target: at most 3 s and 400 MB peak on the project's build machine. The
// peer (peer.py) reads the same file with openpyxl and loads it with
// sqlite3's executemany. peak_MB is the process's peak (writing the input
// included); upload_MB and read_MB the measured phase's own (VmHWM reset
// after the input is written).

#include "core/Prompter.h"
#include "core/Store.h"
#include "data/Upload.h"
#include "data/UploadSheet.h"
#include "platform/sql/BulkInserter.h"
#include "platform/sql/Connection.h"
#include "platform/sql/Transaction.h"
#include "testsupport/DemoStore.h"
#include "workbook/Workbook.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 50;

class SilentPrompter : public core::Prompter
{
public:
    void information(const QString &, const QString &text) override { last = text; }
    void error(const QString &, const QString &text) override { last = text; }
    void plain(const QString &text) override { last = text; }
    bool askYesNo(const QString &, const QString &, Icon) override { return false; }
    QString last;
};

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The peak of one phase alone: the kernel's high-water mark of resident memory
// (VmHWM) is reset to the current size by writing 5 to /proc/self/clear_refs,
// so setting up the input no longer counts. -1 where that is not possible.
void resetPhasePeak()
{
    malloc_trim(0); // what the set-up freed goes back to the system first
    QFile refs(u"/proc/self/clear_refs"_s);
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

double phasePeakMegabytes()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Captions 列1 … 列50; per row 20 texts (names, ID-like digit strings with
// leading zeros), 20 numbers, 10 dates in text form.
void writeWorkbook(const QString &path)
{
    workbook::Workbook book = workbook::Workbook::create();
    workbook::Worksheet sheet = book.sheet(1);
    for (int k = 1; k <= kColumns; ++k)
        sheet.setCell(1, k, workbook::CellValue::text(u"列%1"_s.arg(k)));
    int row = 0;
    sheet.writeRows(2, 1, [&row](QVariantList &values) {
        if (row == kRows)
            return false;
        values.clear();
        for (int k = 0; k < kColumns; ++k) {
            if (k < 20)
                values << (k % 2 ? u"0%1"_s.arg(row * 7 + k, 8, 10, QChar(u'0'))
                                 : u"姓名%1"_s.arg(row + k));
            else if (k < 40)
                values << double(row) * 1.25 + k;
            else
                values << u"2026-%1-%2"_s.arg(row % 12 + 1).arg(row % 28 + 1);
        }
        ++row;
        return true;
    });
    book.save(path);
}

void BM_UploadXlsxIntoSqlite(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"upload.xlsx"_s);
    writeWorkbook(file);
    if (qEnvironmentVariableIsSet("TIANBIAO_KEEP_UPLOAD"))
        QFile::copy(file, qEnvironmentVariable("TIANBIAO_KEEP_UPLOAD"));
    QString reason;
    std::unique_ptr<testsupport::DemoStore> demo
        = testsupport::DemoStore::create(sql::Backend::Sqlite, &reason);
    if (!demo) {
        state.SkipWithError(reason.toStdString().c_str());
        return;
    }
    // table3's directory row, without date columns; the first upload gives
    // the table the captions 列1 … 列50.
    demo->exec(
        u"update datatable set 一次上传最大行数=?,设置日期格式的列='',上传工作表序号=1 where 序号=3"_s,
        { kRows });
    const QString number = u"3"_s;
    demo->store.user.personName = u"压测"_s;
    SilentPrompter prompter;
    data::UploadOptions options;
    options.mode = u"增加"_s;
    options.workbookPath = file;
    resetPhasePeak();
    for (auto _ : state) {
        state.PauseTiming();
        demo->exec(u"delete from table3"_s);
        state.ResumeTiming();
        const data::UploadResult result = data::Upload(demo->store, prompter, dir.path())
                                              .run({ u"table3"_s, number, {} }, options);
        if (result.outcome != data::UploadOutcome::Committed || result.uploaded != kRows) {
            state.SkipWithError(result.message.toStdString().c_str());
            return;
        }
    }
    state.counters["rows"] = kRows;
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["upload_MB"] = phasePeakMegabytes();
}
BENCHMARK(BM_UploadXlsxIntoSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

// The read and the pre-check alone: what the upload does before it writes.
void BM_ReadAndCheck(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"upload.xlsx"_s);
    writeWorkbook(file);
    data::UploadSheetSettings settings;
    settings.maxRows = kRows;
    resetPhasePeak();
    for (auto _ : state) {
        workbook::Workbook book = workbook::Workbook::open(file, {}, workbook::OpenMode::ReadOnly);
        const data::UploadSheet sheet = data::UploadSheet::read(book.sheet(1), settings);
        benchmark::DoNotOptimize(sheet.rowCount());
    }
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["read_MB"] = phasePeakMegabytes();
}
BENCHMARK(BM_ReadAndCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

// The inserts alone, as the upload runs them: the checked sheet's texts bound
// without a copy to one prepared insert, 100,000 runs in one transaction and
// its commit, into a table of 50 text columns and the uploader.
void BM_InsertOnly(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"upload.xlsx"_s);
    writeWorkbook(file);
    data::UploadSheetSettings settings;
    settings.maxRows = kRows;
    workbook::Workbook book = workbook::Workbook::open(file, {}, workbook::OpenMode::ReadOnly);
    const data::UploadSheet sheet = data::UploadSheet::read(book.sheet(1), settings);
    auto opened = sql::Connection::open(
        { sql::Backend::Sqlite, {}, dir.filePath(u"insert.sqlite3"_s), {}, {} });
    if (!opened) {
        state.SkipWithError(opened.error().message.toStdString().c_str());
        return;
    }
    sql::Connection &connection = *opened.value();
    QStringList definitions { u"序号 integer primary key autoincrement"_s };
    QStringList names;
    QStringList marks;
    for (int k = 0; k < sheet.columnCount(); ++k) {
        definitions << sheet.headerNames().at(k) + u" text"_s;
        names << sheet.headerNames().at(k);
        marks << u"?"_s;
    }
    definitions << u"上传人 text"_s << u"审核状态 text default '未审核'"_s;
    names << u"上传人"_s;
    marks << u"?"_s;
    const QString statement
        = u"insert into t ("_s + names.join(u',') + u") values ("_s + marks.join(u',') + u')';
    for (auto _ : state) {
        state.PauseTiming();
        (void)connection.execute(u"drop table if exists t"_s);
        (void)connection.execute(u"create table t ("_s + definitions.join(u',') + u')');
        state.ResumeTiming();
        sql::Result<sql::Transaction> work = sql::Transaction::begin(connection);
        sql::Result<sql::BulkInserter> insert = sql::BulkInserter::prepare(connection, statement);
        if (!work || !insert) {
            state.SkipWithError("the insert could not start");
            return;
        }
        (void)insert->bindValue(sheet.columnCount(), u"压测"_s);
        for (int i = 0; i < sheet.rowCount(); ++i) {
            for (int k = 0; k < sheet.columnCount(); ++k)
                (void)insert->bindText(k, sheet.value(i, k));
            if (const sql::Status done = insert->execute(); !done) {
                state.SkipWithError(done.error().message.toStdString().c_str());
                return;
            }
        }
        if (const sql::Status committed = work->commit(); !committed) {
            state.SkipWithError(committed.error().message.toStdString().c_str());
            return;
        }
    }
    state.counters["rows"] = sheet.rowCount();
}
BENCHMARK(BM_InsertOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// The workbook engine's share: opening the file and visiting every cell.
void BM_ReadOnly(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"upload.xlsx"_s);
    writeWorkbook(file);
    for (auto _ : state) {
        workbook::Workbook book = workbook::Workbook::open(file, {}, workbook::OpenMode::ReadOnly);
        qint64 cells = 0;
        book.sheet(1).forEachCell([&cells](int, int, const workbook::CellValue &) { ++cells; });
        benchmark::DoNotOptimize(cells);
    }
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
