#!/usr/bin/python3
"""The peer of tb_upload_bench: the same 100,000 × 50 upload with openpyxl
(read-only mode) and sqlite3's executemany in one transaction.

    /usr/bin/python3 bench/upload/peer.py FILE.xlsx

FILE is the workbook tb_upload_bench writes (run it with TIANBIAO_KEEP_UPLOAD
set to keep a copy) or any sheet of 50 columns. Prints wall time and peak memory.
"""
import resource
import sqlite3
import sys
import tempfile
import time

import openpyxl


def main():
    path = sys.argv[1]
    start = time.perf_counter()
    book = openpyxl.load_workbook(path, read_only=True)
    sheet = book.worksheets[0]
    rows = sheet.iter_rows(min_row=2, values_only=True)
    with tempfile.NamedTemporaryFile(suffix=".sqlite3") as db_file:
        db = sqlite3.connect(db_file.name)
        columns = ",".join("c%d nvarchar(50)" % k for k in range(1, 51))
        db.execute("create table t (序号 integer primary key autoincrement, %s, 上传人 nvarchar(20))" % columns)
        marks = ",".join("?" * 51)
        names = ",".join("c%d" % k for k in range(1, 51))
        with db:
            db.executemany("insert into t (%s,上传人) values (%s)" % (names, marks),
                           (tuple("" if v is None else str(v) for v in row[:50]) + ("压测",) for row in rows))
        count = db.execute("select count(*) from t").fetchone()[0]
    elapsed = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print("openpyxl + sqlite3 executemany: %d rows, %.2f s, peak %.0f MB" % (count, elapsed, peak))


if __name__ == "__main__":
    main()
