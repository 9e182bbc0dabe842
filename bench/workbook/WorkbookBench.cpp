// Fill-and-save and read of a 100,000 × 51 sheet, the size a large report reaches.
//
//   tb_workbook_bench [--benchmark_filter=…]
//
// Peak memory (ru_maxrss) is reported as counters: data_MB once the in-memory
// result set is built, peak_MB after the fills, engine_MB the difference (what
// the engine adds). Run one benchmark per process (--benchmark_filter) to see
// that benchmark's own peak.
// BM_ReadSheet's read_MB is the read's own peak (VmHWM reset after the
// file is written).

#include "workbook/CellView.h"
#include "workbook/Workbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace workbook;

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 51;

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

// One database row: 序号, texts (names, numeric texts, dates) and numbers.
void makeRow(int i, QVariantList &row)
{
    row.clear();
    row.reserve(kColumns);
    row.append(i);
    for (int c = 2; c <= kColumns; ++c) {
        if (c <= 8)
            row.append(u"名称%1"_s.arg((i * 7 + c) % 1000));
        else if (c <= 14)
            row.append(QString::number((i % 997) * 1.25 + c, 'f', 2)); // numeric text
        else if (c <= 16)
            row.append(u"2023-%1-%2"_s.arg(1 + i % 12).arg(1 + i % 28));
        else
            row.append(double(i) * 0.5 + c);
    }
}

QString templatePath(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(u"template.xlsx"_s);
    Workbook book = Workbook::create();
    QVariantList headings;
    for (int c = 1; c <= kColumns; ++c)
        headings.append(c == 1 ? u"序号"_s : u"字段%1"_s.arg(c - 1));
    book.sheet(1).writeBlock(1, 1, { headings });
    book.addSheet(u"汇总"_s).setFormula(1, 1, u"SUM(Sheet1!R2:R100001)"_s);
    book.save(path);
    return path;
}

// The result set, built once before timing: the fill copies it from memory.
const QList<QVariantList> &resultSet()
{
    static const QList<QVariantList> rows = [] {
        QList<QVariantList> all;
        all.reserve(kRows);
        for (int i = 1; i <= kRows; ++i) {
            QVariantList row;
            makeRow(i, row);
            all.append(row);
        }
        return all;
    }();
    return rows;
}

QString fill(const QString &templateFile, const QString &output)
{
    Workbook book = Workbook::open(templateFile);
    Worksheet sheet = book.sheet(1);
    sheet.writeBlock(2, 1, resultSet());
    sheet.convertTextToNumbers({ { 2, 2 }, { kRows + 1, kColumns } }, { 15, 16 });
    sheet.setNumberFormat({ { 2, 15 }, { kRows + 1, 16 } }, u"yyyy/m/d;@"_s);
    book.save(output);
    return output;
}

void BM_FillAndSave(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString source = templatePath(dir);
    resultSet();
    const double before = peakMegabytes(); // the result set itself
    for (auto _ : state)
        fill(source, dir.filePath(u"report.xlsx"_s));
    state.counters["rows"] = kRows;
    state.counters["cells"] = double(kRows) * kColumns;
    state.counters["data_MB"] = before;
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["engine_MB"] = peakMegabytes() - before;
    state.counters["file_MB"] = double(QFile(dir.filePath(u"report.xlsx"_s)).size()) / 1e6;
}
BENCHMARK(BM_FillAndSave)->Unit(benchmark::kMillisecond)->Iterations(3);

// The file both reads take: written row by row, so the input data never sits in memory.
QString readInput(const QTemporaryDir &dir)
{
    const QString file = dir.filePath(u"report.xlsx"_s);
    Workbook book = Workbook::open(templatePath(dir));
    int i = 0;
    book.sheet(1).writeRows(2, 1, [&](QVariantList &row) {
        if (i >= kRows)
            return false;
        makeRow(++i, row);
        return true;
    });
    book.save(file);
    return file;
}

// Every cell by address: the sheet's cells are loaded into the engine's table.
void BM_ReadSheet(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = readInput(dir);
    const double before = peakMegabytes();
    double checksum = 0;
    resetPhasePeak();
    for (auto _ : state) {
        Workbook book = Workbook::open(file, {}, OpenMode::ReadOnly);
        Worksheet sheet = book.sheet(1);
        const CellAddress extent = sheet.extent();
        for (int r = 1; r <= extent.row; ++r)
            for (int c = 1; c <= extent.column; ++c)
                checksum += sheet.cell(r, c).toDouble();
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["cells"] = double(kRows) * kColumns;
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["setup_MB"] = before;
    state.counters["read_MB"] = phasePeakMegabytes();
}
BENCHMARK(BM_ReadSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every cell streamed: read from the sheet part as it inflates, no cell table kept (the way
// an upload reads).
void BM_StreamSheet(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = readInput(dir);
    double checksum = 0;
    qint64 cells = 0;
    resetPhasePeak();
    for (auto _ : state) {
        Workbook book = Workbook::open(file, {}, OpenMode::ReadOnly);
        book.sheet(1).visitCells([&](const CellView &cell) {
            ++cells;
            checksum += cell.type == CellType::Text ? double(cell.text.size()) : cell.number;
        });
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["cells"] = double(cells) / double(state.iterations());
    state.counters["read_MB"] = phasePeakMegabytes();
}
BENCHMARK(BM_StreamSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
