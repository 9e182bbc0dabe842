' RegExp: Test, Replace with $n, Execute with Matches, SubMatches.
Set re = New RegExp
re.Pattern = "(\d+)-(\d+)"
WScript.Echo re.Test("a 12-34 b") & " " & re.Test("none")
' expect: True False
WScript.Echo re.Replace("1-2 and 30-40", "$2:$1") & " | " & re.Replace("1-2", "[$&] $$")
' expect: 2:1 and 30-40 | [1-2] $
re.Global = True
WScript.Echo re.Replace("1-2 and 30-40", "$2:$1")
' expect: 2:1 and 40:30
Set ms = re.Execute("x 1-2 y 30-40")
WScript.Echo ms.Count & " " & ms(1).Value & " " & ms(1).FirstIndex & " " & ms(1).Length & " " & ms(1).SubMatches(0) & " " & ms.Item(0).SubMatches.Count
' expect: 2 30-40 8 5 30 2
For Each m In ms : s = s & "<" & m & ">" : Next
WScript.Echo s
' expect: <1-2><30-40>
Set r2 = CreateObject("VBScript.RegExp")
r2.Pattern = "^b"
r2.IgnoreCase = True
r2.Global = True
WScript.Echo r2.Test("a" & vbLf & "B") & " " & r2.Execute("B" & vbLf & "b").Count
' expect: False 1
r2.Multiline = True
WScript.Echo r2.Test("a" & vbLf & "B") & " " & r2.Execute("B" & vbLf & "b").Count
' expect: True 2
On Error Resume Next
r2.Pattern = "(unclosed"
x = r2.Test("x")
WScript.Echo Err.Number
' expect: 5017
