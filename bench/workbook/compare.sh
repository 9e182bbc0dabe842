#!/bin/sh
# Side by side on the same 100,000 × 51 fill + save: our engine (tb_workbook_bench,
# BM_FillAndSave), openpyxl (/usr/bin/python3) and exceljs (node), in one run.
#
#   bench/workbook/compare.sh [tb_workbook_bench]
#
# exceljs is installed with npm into build/bench-peers/ (never into the source tree) the first
# time; without npm or network that peer is skipped with a note. Prints wall seconds, peak
# memory and each peer's time as a multiple of ours, and the load average at the start.
set -eu
bench=${1:-build/release/bench/workbook/tb_workbook_bench}
rows=100000 # as in WorkbookBench.cpp
here=$(cd "$(dirname "$0")" && pwd)
peers=$(pwd)/build/bench-peers
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ ! -d "$peers/node_modules/exceljs" ] && command -v npm >/dev/null 2>&1; then
    mkdir -p "$peers"
    if ! npm install --prefix "$peers" --no-audit --no-fund --silent exceljs >/dev/null 2>&1; then
        echo "note: npm could not install exceljs (no network?); that peer is skipped"
    fi
fi
export NODE_PATH="$peers/node_modules"

ours=$("$bench" --benchmark_filter=FillAndSave --benchmark_format=json 2>/dev/null |
    /usr/bin/python3 -c '
import json, sys
run = json.load(sys.stdin)["benchmarks"][0]
print(run["real_time"] / 1000.0, run["cpu_time"] / 1000.0, run["peak_MB"])')
others=$(/usr/bin/python3 "$here/peers.py" --rows "$rows" --json --fill-only)

/usr/bin/python3 - "$ours" "$others" "$rows" <<'PY'
import json, sys
wall, cpu, peak = map(float, sys.argv[1].split())
peers = json.loads(sys.argv[2])
rows = int(sys.argv[3])
print("fill + save, %d rows × 51 columns" % rows)
print("%-28s %10s %10s %12s" % ("", "wall s", "peak MB", "× ours"))
print("%-28s %10.2f %10.0f %12s" % ("tianbiao (main thread CPU %.2f s)" % cpu, wall, peak, "1"))
for name, r in peers.items():
    if r["seconds"] is None:
        print("%-28s %10s" % (name, "skipped (not installed)"))
    else:
        print("%-28s %10.2f %10.0f %12.1f" % (name, r["seconds"], r["peak_MB"], r["seconds"] / wall))
PY
