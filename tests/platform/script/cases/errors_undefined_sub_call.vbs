' A statement calling a name that is no procedure, with arguments, is a type mismatch (13),
' as calling it in an expression is; it is not skipped.
On Error Resume Next
NoSuchSub 1
WScript.Echo Err.Number
' expect: 13
Err.Clear
NoSuchSub "a", 2
WScript.Echo Err.Number
' expect: 13
Err.Clear
x = NoSuchFunction(1)
WScript.Echo Err.Number
' expect: 13
Err.Clear
Dim v : v = 5
v 1
WScript.Echo Err.Number
' expect: 13
Err.Clear
Sub Known(a)
    WScript.Echo "known " & a
End Sub
Known 7
WScript.Echo Err.Number
' expect: known 7
' expect: 0
