' Assignment without Set to a variable that holds an object replaces the value; assignment
' into arrays nested in arrays writes the inner array; Const cannot be assigned.
Class Counter
    Public Count
    Public Default Property Get Value
        Value = Count
    End Property
    Public Property Let Value(v)
        Count = v
        WScript.Echo "let called"
    End Property
End Class
Set c = New Counter
c.Count = 3
Set keep = c
c = 5
WScript.Echo TypeName(c) & " " & c & " " & keep.Count
' expect: Integer 5 3
Set d = CreateObject("Scripting.Dictionary")
d = "text"
WScript.Echo TypeName(d) & " " & d
' expect: String text
Sub Replace1
    Dim o
    Set o = CreateObject("Scripting.Dictionary")
    o = 42
    WScript.Echo TypeName(o)
End Sub
Replace1
' expect: Integer

' The usual "split lines into fields" pattern.
lines = Array("a,b,c", "d,e,f")
Dim rows(1)
For i = 0 To 1
    rows(i) = Split(lines(i), ",")
Next
rows(0)(1) = "X"
rows(1)(2) = rows(1)(2) & "!"
WScript.Echo Join(rows(0), "") & " " & Join(rows(1), "")
' expect: aXc def!
m = Array(Array(Array(1, 2)), 3)
m(0)(0)(1) = 9
WScript.Echo m(0)(0)(0) & m(0)(0)(1) & m(1)
' expect: 193
Dim grid(1, 1)
grid(1, 0) = Array(0, 0)
grid(1, 0)(1) = 7
WScript.Echo grid(1, 0)(1)
' expect: 7
Dim boxes(0)
Set boxes(0) = CreateObject("Scripting.Dictionary")
boxes(0)("k") = 4
WScript.Echo boxes(0)("k")
' expect: 4
copy = rows(0)
copy(0) = "changed"
WScript.Echo rows(0)(0)
' expect: a

Const Limit = 10
On Error Resume Next
Limit = 11
WScript.Echo Err.Number & " " & Limit
' expect: 501 10
Err.Clear
Sub LocalConst
    On Error Resume Next
    Const Inner = 1
    Inner = 2
    WScript.Echo Err.Number & " " & Inner
End Sub
LocalConst
' expect: 501 1
