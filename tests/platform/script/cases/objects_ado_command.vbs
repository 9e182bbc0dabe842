' ADODB.Command: parameters bound in order (a quote in a value stays data), values converted to
' the parameter's type, Execute with an array of values, the affected-row count.
Const adInteger = 3, adVarWChar = 202, adDate = 7, adParamInput = 1
Set conn = CreateObject("ADODB.Connection")
conn.Open
conn.Execute "create table items (name text, qty integer, added date)"
Set cmd = CreateObject("ADODB.Command")
Set cmd.ActiveConnection = conn
cmd.CommandText = "insert into items (name, qty, added) values (?, ?, ?)"
cmd.Parameters.Append cmd.CreateParameter("name", adVarWChar, adParamInput, 50, "O'Neil")
cmd.Parameters.Append cmd.CreateParameter("qty", adInteger, adParamInput, , "7")
cmd.Parameters.Append cmd.CreateParameter("added", adDate, adParamInput, , "2024-01-05")
cmd.Execute n
cmd.Parameters("name").Value = "x'); drop table items; --"
cmd.Parameters(1) = 8
cmd.Execute
WScript.Echo n & " " & cmd.Parameters.Count & " " & cmd.Parameters(0).Name & " " & TypeName(cmd.Parameters(1).Value)
' expect: 1 3 name Integer
Set check = CreateObject("ADODB.Command")
check.ActiveConnection = ""
check.CommandText = "select name, qty, added from items where qty >= ? order by qty"
Set rs = check.Execute(, Array(7))
WScript.Echo rs("name") & "|" & rs("qty") & "|" & Year(rs("added"))
' expect: O'Neil|7|2024
rs.MoveNext
WScript.Echo rs("name") & "|" & rs("qty")
' expect: x'); drop table items; --|8
check.CommandText = "update items set qty = qty + 1 where qty > ?"
check.Execute changed, Array(0)
WScript.Echo changed & " " & conn.Execute("select sum(qty) from items")(0)
' expect: 2 17
On Error Resume Next
Set bare = CreateObject("ADODB.Command")
bare.CommandText = "select 1"
bare.Execute
WScript.Echo Err.Number
' expect: 3709
