Set conn = CreateObject("ADODB.Connection")
conn.Open ""
Set rs = conn.Execute("select id, name, amount from rows order by id")
total = 0
n = 0
Do Until rs.EOF
    total = total + rs("amount")
    n = n + Len(rs(1))
    rs.MoveNext
Loop
WScript.Echo rs.RecordCount & " " & total & " " & n
