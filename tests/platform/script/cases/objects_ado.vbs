' ADODB.Connection and ADODB.Recordset on the program's current database (empty connection string).
Set conn = CreateObject("ADODB.Connection")
WScript.Echo conn.State
' expect: 0
conn.Open ""
conn.Execute "create table t (id integer, name text, amount real)"
conn.Execute "insert into t values (1, '甲', 1.5), (2, '乙', NULL), (3, '丙', 4)", n
WScript.Echo conn.State & " " & n
' expect: 1 3
Set rs = CreateObject("ADODB.Recordset")
rs.Open "select id, name, amount from t order by id", conn
WScript.Echo rs.RecordCount & " " & rs.BOF & " " & rs.EOF & " " & rs.Fields.Count
' expect: 3 False False 3
Do Until rs.EOF
    s = s & rs("id") & rs.Fields("name").Value & "=" & rs(2) & ";"
    rs.MoveNext
Loop
WScript.Echo s
' expect: 1甲=1.5;2乙=;3丙=4;
rs.MoveLast
WScript.Echo rs("name") & " " & rs.AbsolutePosition
' expect: 丙 3
rs.MovePrevious
rs.MovePrevious
rs.MovePrevious
WScript.Echo rs.BOF & " " & rs.EOF
' expect: True False
rs.MoveNext
WScript.Echo rs("id")
' expect: 1
rs.MoveNext : rs.MoveNext : rs.MoveNext
On Error Resume Next
x = rs("id")
WScript.Echo Err.Number
' expect: 3021
