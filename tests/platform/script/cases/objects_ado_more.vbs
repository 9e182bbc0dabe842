' GetRows, Fields enumeration, transactions, Recordset.Open with a connection string, closed objects.
Set conn = CreateObject("ADODB.Connection")
conn.Open
conn.Execute "create table t (k text, v integer)"
conn.BeginTrans
conn.Execute "insert into t values ('a', 1)"
conn.Execute "insert into t values ('b', 2)"
conn.CommitTrans
conn.BeginTrans
conn.Execute "delete from t", gone
conn.RollbackTrans
WScript.Echo gone
' expect: 2
Set rs = CreateObject("ADODB.Recordset")
rs.Open "select k, v from t order by k", ""
For Each f In rs.Fields : names = names & f.Name & "," : Next
WScript.Echo names
' expect: k,v,
rows = rs.GetRows()
WScript.Echo UBound(rows, 1) & " " & UBound(rows, 2) & " " & rows(0, 1) & rows(1, 1) & " " & rs.EOF
' expect: 1 1 b2 True
rs.Close
WScript.Echo rs.State
' expect: 0
Set rs = conn.Execute("select sum(v) as total from t")
WScript.Echo rs("total") + 10
' expect: 13
Set rs = conn.Execute("update t set v = v + 1")
WScript.Echo rs.State
' expect: 0
conn.Close
On Error Resume Next
conn.Execute "select 1"
WScript.Echo Err.Number
' expect: 3704
Err.Clear
' A connection string goes to the ODBC backend; a driver that does not exist fails cleanly.
Set odbc = CreateObject("ADODB.Connection")
odbc.Open "Driver={No Such Driver};Server=nowhere;Database=x"
WScript.Echo Err.Number & " " & odbc.State & " " & (InStr(Err.Description, "无法连接数据库") = 1)
' expect: -2147217900 0 True
