' Recordset.Filter and Find with #date# values against dates the database keeps as text
' (SQLite), amounts written as $50.00, and AND binding tighter than OR.
Set conn = CreateObject("ADODB.Connection")
conn.Open
conn.Execute "create table t (id integer primary key, d date, ts datetime, name text, amt real)"
conn.Execute "insert into t values (1, '2020-01-05', '2020-01-05 10:00:00', 'a', 10), " _
    & "(2, '2020-02-10', '2020-02-10 08:30:00', 'b', 50), " _
    & "(3, '2021-03-01', '2021-03-01 00:00:00', 'c', 75.5), (4, NULL, NULL, 'd', NULL), " _
    & "(5, 'not a date', 'soon', 'e', 5)"
Set rs = CreateObject("ADODB.Recordset")
rs.Open "select * from t order by id", conn, 1, 3
Sub T(criteria)
    Dim ids
    On Error Resume Next
    rs.Filter = criteria
    If Err.Number <> 0 Then
        WScript.Echo criteria & " -> error " & Err.Number
        Exit Sub
    End If
    Do Until rs.EOF
        ids = ids & " " & rs("id")
        rs.MoveNext
    Loop
    WScript.Echo criteria & " ->" & ids
End Sub
T "d > #2020-01-31#"
' expect: d > #2020-01-31# -> 2 3
T "d >= #1/5/2020#"
' expect: d >= #1/5/2020# -> 1 2 3
T "d = #2020-01-05#"
' expect: d = #2020-01-05# -> 1
T "d <> #2020-01-05#"
' expect: d <> #2020-01-05# -> 2 3
T "ts = #2020-02-10 08:30:00#"
' expect: ts = #2020-02-10 08:30:00# -> 2
T "ts > #2020-02-10 8:00 AM# AND ts < #2021-03-01#"
' expect: ts > #2020-02-10 8:00 AM# AND ts < #2021-03-01# -> 2
T "d < #February 1, 2020#"
' expect: d < #February 1, 2020# -> 1
T "d LIKE '2020*'"
' expect: d LIKE '2020*' -> 1 2
T "d = #2020-02-30#"
' expect: d = #2020-02-30# -> error 3001
T "name = 'a' OR name = 'b' AND amt > 20"
' expect: name = 'a' OR name = 'b' AND amt > 20 -> 1 2
T "(name = 'a' OR name = 'b') AND amt > 20"
' expect: (name = 'a' OR name = 'b') AND amt > 20 -> 2
T "amt > 20 AND (d < #2020-03-01# OR name = 'c')"
' expect: amt > 20 AND (d < #2020-03-01# OR name = 'c') -> 2 3
T "amt > $20.00"
' expect: amt > $20.00 -> 2 3
T "amt >= 7.55E1"
' expect: amt >= 7.55E1 -> 3
rs.Filter = 0
rs.MoveFirst
rs.Find "d > #2020-01-31#"
WScript.Echo rs("id")
' expect: 2
