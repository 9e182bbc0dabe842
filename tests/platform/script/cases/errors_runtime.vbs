' On Error Resume Next, the Err object, errors propagating out of procedures, Err.Raise.
On Error Resume Next
x = 1 / 0
WScript.Echo Err.Number & " " & Err.Description
' expect: 11 Division by zero
Err.Clear
WScript.Echo Err.Number
' expect: 0
Err.Raise 1000, "mine", "custom text"
WScript.Echo Err.Number & " " & Err.Source & " " & Err.Description
' expect: 1000 mine custom text
Sub Inner
    y = CInt("abc")
    WScript.Echo "not reached"
End Sub
Err.Clear
Inner
WScript.Echo "resumed after " & Err.Number
' expect: resumed after 13
Err.Clear
Dim arr(2)
arr(5) = 1
WScript.Echo Err.Number
' expect: 9
Err.Clear
Set o = Nothing
o.Foo
WScript.Echo Err.Number
' expect: 91
Err.Clear
z = CInt(40000)
WScript.Echo Err.Number
' expect: 6
Err.Clear
z = NoSuchFunction(1)
WScript.Echo Err.Number
' expect: 13
On Error GoTo 0
WScript.Echo Err.Number
' expect: 0
Err.Raise vbObjectError + 7, "src", "app failure"
' expect error: line 41: app failure (-2147221497)
