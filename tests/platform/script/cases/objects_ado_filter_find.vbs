' Recordset.Filter and Recordset.Find: criteria with =, <>, <, >=, LIKE, AND/OR, Null; edits
' and deletions made under a filter stay when it is lifted.
Const adOpenKeyset = 1, adLockOptimistic = 3, adSearchBackward = -1
Set conn = CreateObject("ADODB.Connection")
conn.Open
conn.Execute "create table goods (id integer primary key, name text, price real, shelf text)"
conn.Execute "insert into goods values (1, 'apple', 3, 'A'), (2, 'pear', 5, 'B'), (3, 'Apricot', 8, NULL), (4, 'plum', 2, 'A')"
Set rs = CreateObject("ADODB.Recordset")
rs.Open "select * from goods order by id", conn, adOpenKeyset, adLockOptimistic
rs.Filter = "shelf = 'A'"
WScript.Echo rs.RecordCount & " " & rs("name") & " " & rs.Filter
' expect: 2 apple shelf = 'A'
rs.Filter = "name LIKE 'ap*' AND price >= 3"
Do Until rs.EOF : list = list & rs("name") & ";" : rs.MoveNext : Loop
WScript.Echo list
' expect: apple;Apricot;
rs.Filter = "shelf = NULL OR price < 3"
WScript.Echo rs.RecordCount
' expect: 2
rs.MoveFirst
rs("price") = 2.5
rs.Update
rs.MoveNext
rs.Delete
rs.Filter = 0
WScript.Echo rs.RecordCount & " " & rs.Filter
' expect: 3 0
total = 0
Do Until rs.EOF : total = total + rs("price") : rs.MoveNext : Loop
WScript.Echo total & " " & conn.Execute("select sum(price) from goods")(0)
' expect: 10.5 10.5
rs.MoveFirst
rs.Find "name = 'pear'"
WScript.Echo rs("id") & " " & rs.EOF
' expect: 2 False
rs.Find "price > 100"
WScript.Echo rs.EOF
' expect: True
rs.MoveLast
rs.Find "shelf <> 'B'", 0, adSearchBackward
WScript.Echo rs("name")
' expect: apple
On Error Resume Next
rs.Filter = "nosuchfield = 1"
WScript.Echo Err.Number
' expect: 3001
