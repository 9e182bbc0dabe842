#!/usr/bin/python3
"""Runs the peers on the benchmark's workload: fill a template with 100,000 × 51
cells from memory and save it, then read such a sheet back.

  /usr/bin/python3 bench/workbook/peers.py [--rows N] [--read FILE]

openpyxl (Debian python3-openpyxl) always; exceljs (npm) only when `node` can
require it. Each task runs in its own process, so the peak memory reported is
that task's own. --read FILE also times reading FILE (e.g. one our engine wrote).
"""
import argparse
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

COLUMNS = 51


def make_row(i):
    """The same row as WorkbookBench.cpp's makeRow."""
    row = [i]
    for c in range(2, COLUMNS + 1):
        if c <= 8:
            row.append("名称%d" % ((i * 7 + c) % 1000))
        elif c <= 14:
            row.append("%.2f" % ((i % 997) * 1.25 + c))
        elif c <= 16:
            row.append("2023-%d-%d" % (1 + i % 12, 1 + i % 28))
        else:
            row.append(i * 0.5 + c)
    return row


def task_template(path):
    import openpyxl
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.append(["序号"] + ["字段%d" % c for c in range(1, COLUMNS)])
    wb.save(path)


def task_fill(template, output, rows):
    import openpyxl
    data = [make_row(i) for i in range(1, rows + 1)]
    start = time.perf_counter()
    wb = openpyxl.load_workbook(template)
    ws = wb.worksheets[0]
    for r, row in enumerate(data, start=2):
        for c, value in enumerate(row, start=1):
            ws.cell(row=r, column=c, value=value)
    wb.save(output)
    return time.perf_counter() - start


def task_read(path):
    import openpyxl
    start = time.perf_counter()
    wb = openpyxl.load_workbook(path, read_only=True)
    total = 0.0
    for row in wb.worksheets[0].iter_rows(values_only=True):
        for v in row:
            if isinstance(v, (int, float)):
                total += v
    wb.close()
    return time.perf_counter() - start


EXCELJS = r"""
const ExcelJS = require('exceljs');
const [mode, a, b, rows] = process.argv.slice(1); // node -e: no script path in argv
function makeRow(i) {
  const row = [i];
  for (let c = 2; c <= 51; ++c) {
    if (c <= 8) row.push('名称' + ((i * 7 + c) % 1000));
    else if (c <= 14) row.push(((i % 997) * 1.25 + c).toFixed(2));
    else if (c <= 16) row.push('2023-' + (1 + i % 12) + '-' + (1 + i % 28));
    else row.push(i * 0.5 + c);
  }
  return row;
}
(async () => {
  if (mode === 'fill') {
    const data = [];
    for (let i = 1; i <= Number(rows); ++i) data.push(makeRow(i));
    const start = process.hrtime.bigint();
    const wb = new ExcelJS.Workbook();
    await wb.xlsx.readFile(a);
    const ws = wb.worksheets[0];
    data.forEach((row, k) => { ws.getRow(k + 2).values = row; });
    await wb.xlsx.writeFile(b);
    console.log(Number(process.hrtime.bigint() - start) / 1e9);
  } else {
    const start = process.hrtime.bigint();
    let total = 0;
    const reader = new ExcelJS.stream.xlsx.WorkbookReader(a);
    for await (const sheet of reader) { for await (const row of sheet) {
      for (const v of row.values) if (typeof v === 'number') total += v; } break; }
    console.log(Number(process.hrtime.bigint() - start) / 1e9);
  }
})();
"""


def run_child(args):
    """Runs this script as a child for one task; returns (seconds, peak MB)."""
    out = subprocess.run([sys.executable, os.path.abspath(__file__), "--child"] + args,
                         stdout=subprocess.PIPE, check=True).stdout
    return json.loads(out)


def have_exceljs():
    return shutil.which("node") is not None and subprocess.run(
        ["node", "-e", "require('exceljs')"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def run_exceljs(args):
    start_peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    out = subprocess.run(["node", "-e", EXCELJS, "--"] + args, stdout=subprocess.PIPE, check=True).stdout
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return float(out), max(peak, start_peak) / 1024.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=100000)
    parser.add_argument("--read")
    parser.add_argument("--child", nargs="+")
    parser.add_argument("--json", action="store_true", help="print the results as JSON")
    parser.add_argument("--fill-only", action="store_true", help="skip the read tasks")
    args = parser.parse_args()
    if args.child:
        task, *rest = args.child
        seconds = {"fill": lambda: task_fill(rest[0], rest[1], int(rest[2])),
                   "read": lambda: task_read(rest[0])}[task]()
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
        print(json.dumps([seconds, peak]))
        return 0
    work = tempfile.mkdtemp(prefix="tb-bench-")
    try:
        template = os.path.join(work, "template.xlsx")
        task_template(template)
        filled = os.path.join(work, "openpyxl.xlsx")
        results = []
        s, m = run_child(["fill", template, filled, str(args.rows)])
        results.append(("openpyxl fill + save", s, m))
        if not args.fill_only:
            s, m = run_child(["read", filled])
            results.append(("openpyxl read (read_only)", s, m))
        if args.read:
            s, m = run_child(["read", args.read])
            results.append(("openpyxl read of " + os.path.basename(args.read), s, m))
        if have_exceljs():
            s, m = run_exceljs(["fill", template, os.path.join(work, "exceljs.xlsx"), str(args.rows)])
            results.append(("exceljs fill + save", s, m))
            if not args.fill_only:
                s, m = run_exceljs(["read", filled])
                results.append(("exceljs read (streaming)", s, m))
        else:
            results.append(("exceljs", None, None))
        if args.json:
            print(json.dumps({name: {"seconds": s, "peak_MB": m} for name, s, m in results}))
            return 0
        print("%-36s %10s %10s" % ("peer (%d rows × %d columns)" % (args.rows, COLUMNS), "seconds", "peak MB"))
        for name, s, m in results:
            if s is None:
                print("%-36s %10s %10s" % (name, "not installed", ""))
            else:
                print("%-36s %10.2f %10.0f" % (name, s, m))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
