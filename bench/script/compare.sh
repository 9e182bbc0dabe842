#!/usr/bin/env bash
# Times the script engine against Lua 5.4 and Python on the same loops, each as a whole
# process (start-up included). Usage: bench/script/compare.sh [path/to/tianbiao-cli]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../../build/script/src/cli/tianbiao-cli}
python=/usr/bin/python3
lua=$(command -v lua5.4 || true)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 100,000 rows for the recordset loop.
"$python" - "$work/rows.db" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("create table rows (id integer primary key, name text, amount real)")
c.executemany("insert into rows values (?, ?, ?)", ((i, "名称%d" % i, i * 0.5) for i in range(100000)))
c.commit()
PY

seconds() {
    local start end
    start=$(date +%s%N)
    "$@" > "$work/out" 2>&1
    end=$(date +%s%N)
    local ms=$(( (end - start) / 1000000 ))
    printf '%d.%03d' $(( ms / 1000 )) $(( ms % 1000 ))
}

printf '%-12s %10s %10s %10s\n' loop vbscript lua5.4 python3
for name in arithmetic concat collections recordset; do
    db=()
    [ "$name" = recordset ] && db=(--db "$work/rows.db")
    v=$(seconds "$cli" script run "$here/$name.vbs" "${db[@]}")
    l=-
    if [ -n "$lua" ] && [ -f "$here/$name.lua" ]; then
        l=$(seconds "$lua" "$here/$name.lua")
    fi
    if [ "$name" = recordset ]; then
        p=$(seconds "$python" "$here/$name.py" "$work/rows.db")
    else
        p=$(seconds "$python" "$here/$name.py")
    fi
    printf '%-12s %10s %10s %10s\n' "$name" "$v" "$l" "$p"
done
