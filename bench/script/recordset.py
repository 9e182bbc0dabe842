import sqlite3, sys
conn = sqlite3.connect(sys.argv[1])
total = 0
n = 0
count = 0
for row in conn.execute("select id, name, amount from rows order by id"):
    total += row[2]
    n += len(row[1])
    count += 1
print(count, total, n)
