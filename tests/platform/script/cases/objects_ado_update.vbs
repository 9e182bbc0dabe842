' Updating through a recordset opened with a keyset cursor and optimistic locking: field
' assignment and Update, AddNew, Delete in a loop, CancelUpdate, a table without a key, a read-
' only recordset, Fields(i) and EOF/BOF after every move.
Const adOpenKeyset = 1, adOpenDynamic = 2, adLockOptimistic = 3
Set conn = CreateObject("ADODB.Connection")
conn.Open
conn.Execute "create table staff (id integer primary key, name text, pay real)"
conn.Execute "insert into staff (id, name, pay) values (1, 'Li', 10), (2, 'Wang', 20), (3, 'Zhao', 30)"
Set rs = CreateObject("ADODB.Recordset")
rs.Open "select id, name, pay from staff where pay > 5 order by id", conn, adOpenKeyset, adLockOptimistic
Do Until rs.EOF
    rs("pay") = rs("pay") * 2
    rs.Update
    rs.MoveNext
Loop
rs.Close
WScript.Echo conn.Execute("select sum(pay) from staff")(0)
' expect: 120
rs.Open "staff", conn, adOpenDynamic, adLockOptimistic
rs.AddNew
rs("id") = 4
rs("name") = "O'Brien"
rs.Fields("pay").Value = 5
rs.Update
rs.AddNew Array("id", "name"), Array(5, "Sun")
WScript.Echo rs.RecordCount & " " & rs("name") & " " & IsNull(rs("pay"))
' expect: 5 Sun True
rs.MoveFirst
rs.Fields(1) = "Lee"
rs.CancelUpdate
WScript.Echo rs("name") & " " & rs.EditMode
' expect: Li 0
rs.Fields(1) = "Lee"
rs.MoveNext
rs.Close
WScript.Echo conn.Execute("select name from staff where id = 1")(0) & " " & conn.Execute("select name from staff where id = 4")(0)
' expect: Lee O'Brien
rs.Open "select * from staff where pay < 25 or pay is null order by id", conn, adOpenKeyset, adLockOptimistic
Do Until rs.EOF
    rs.Delete
    rs.MoveNext
Loop
rs.Close
WScript.Echo conn.Execute("select count(*) from staff")(0) & " " & conn.Execute("select min(id) from staff")(0)
' expect: 2 2
conn.Execute "create table notes (body text, n integer)"
conn.Execute "insert into notes values ('a', 1), ('b', 2)"
rs.Open "select body, n from notes", conn, adOpenKeyset, adLockOptimistic
rs.MoveLast
rs("n") = 20
rs.Update
rs.Close
WScript.Echo conn.Execute("select sum(n) from notes")(0)
' expect: 21
Set ro = conn.Execute("select * from notes order by n")
WScript.Echo ro.Fields(0).Name & " " & ro.Fields(1).Type & " " & ro.Fields(1).Value & " " & ro.Fields.Count
' expect: body 3 1 2
On Error Resume Next
ro("n") = 5
WScript.Echo Err.Number
' expect: 3251
Err.Clear
On Error GoTo 0
WScript.Echo ro.BOF & ro.EOF
' expect: FalseFalse
ro.MovePrevious
WScript.Echo ro.BOF & ro.EOF
' expect: TrueFalse
ro.MoveLast
ro.MoveNext
WScript.Echo ro.BOF & ro.EOF
' expect: FalseTrue
ro.Move -5
WScript.Echo ro.BOF & ro.EOF
' expect: TrueFalse
ro.Move 1
WScript.Echo ro("body") & " " & ro.AbsolutePosition
' expect: a 1
