' Sub/Function, ByRef default, ByVal, Call, recursion, Exit Sub/Function, parenthesised args.
Sub Bump(x) : x = x + 1 : End Sub
Sub BumpByVal(ByVal x) : x = x + 1 : End Sub
Function Fact(n)
    If n <= 1 Then
        Fact = 1
        Exit Function
    End If
    Fact = n * Fact(n - 1)
End Function
a = 1
Bump a
WScript.Echo a
' expect: 2
BumpByVal a
WScript.Echo a
' expect: 2
Bump (a)
WScript.Echo a
' expect: 2
Call Bump(a)
WScript.Echo a
' expect: 3
WScript.Echo Fact(10)
' expect: 3628800
Sub Early(flag)
    If flag Then Exit Sub
    WScript.Echo "not exited"
End Sub
Early True
Early False
' expect: not exited
Function NoValue() : End Function
WScript.Echo IsEmpty(NoValue())
' expect: True
Sub Swap(p, q)
    Dim t : t = p : p = q : q = t
End Sub
l = "left" : r = "right"
Swap l, r
WScript.Echo l & "," & r
' expect: right,left
' Locals do not leak, globals are shared.
g = 10
Sub UseLocal
    Dim g
    g = 99
End Sub
UseLocal
WScript.Echo g
' expect: 10
Sub SetGlobal : g = 20 : End Sub
SetGlobal
WScript.Echo g
' expect: 20
WScript.Echo TypeName(GetRef("Fact"))
' expect: Object
Set f = GetRef("Fact")
WScript.Echo f(5)
' expect: 120
' Array elements are passed by reference too; the array cannot be resized meanwhile.
Dim nums()
ReDim nums(2)
nums(1) = 5
Bump nums(1)
WScript.Echo nums(1)
' expect: 6
Sub Grow(x)
    On Error Resume Next
    ReDim nums(10)
    WScript.Echo Err.Number & " " & UBound(nums)
End Sub
Grow nums(0)
' expect: 10 2
