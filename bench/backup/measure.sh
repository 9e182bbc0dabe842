#!/bin/sh
# Peak memory and time of `tianbiao-cli backup` over a large data table.
#
#   bench/backup/measure.sh [ROWS] [tianbiao-cli]
#
# Makes a fresh program folder (demo database 体验服务器1), fills table4 with
# ROWS rows (default 1,000,000) of ten text columns, points data table 3 at it
# and runs the backup as the demo user, reporting wall time and the maximum
# resident set size (GNU time).
set -eu
rows=${1:-1000000}
cli=${2:-build/release/src/cli/tianbiao-cli}
work=$(mktemp -d /tmp/tianbiao-backup-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home"
TIANBIAO_PASSWORD=3917 "$cli" backup --user test --home "$work/home" --out "$work/first.xlsx" >/dev/null
/usr/bin/python3 - "$work/home/data/demo1.sqlite3" "$rows" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
count = int(sys.argv[2])
fields = [r[1] for r in db.execute("pragma table_info(table4)")][1:11]
rows = ((*(f"值{i}-{j}" for j in range(8)), str(i * 1.5), "2026/1/%d" % (i % 28 + 1))
        for i in range(count))
db.executemany(f"insert into table4 ({','.join(fields)}) values ({','.join('?' * 10)})", rows)
db.execute("update datatable set 数据表文件名='table4' where 序号=3")
db.commit()
PY
TIANBIAO_PASSWORD=3917 /usr/bin/time -f 'wall %e s, peak %M KB' \
    "$cli" backup --user test --home "$work/home" --out "$work/backup.xlsx"
ls -l "$work/backup.xlsx"
