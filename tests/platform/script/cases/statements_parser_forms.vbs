' Forms VBScript accepts: continuation right after a token, Not after an operator, one-line If
' with End If, End Sub / End Class after a statement, procedures inside module-level blocks,
' a continued line starting with .Member, parenthesized callee, object as statement, Me at
' module level, New RegExp with a script class of that name.
x =_
    1 + _
2
WScript.Echo x
' expect: 3
a = 1 : b = False
WScript.Echo a <> Not b
' expect: True
If a = 1 Then y = 10 End If
WScript.Echo y
' expect: 10
If a = 2 Then y = 1 Else y = 3 End If
WScript.Echo y
' expect: 3
Sub OneLine : z = 1 End Sub
Function Answer() : Answer = 42 End Function
WScript.Echo Answer()
' expect: 42
Class Tiny
    Public v End Class
Set t = New Tiny
t.v = 5
WScript.Echo t.v
' expect: 5
If True Then
    Sub Declared
        WScript.Echo "declared inside If"
    End Sub
End If
Declared
' expect: declared inside If
Set d = CreateObject("Scripting.Dictionary")
d.Add "k", "v"
n = d _
    .Count
WScript.Echo n
' expect: 1
With d
    WScript.Echo .Item("k") & _
        .Count
End With
' expect: v1
Function Twice(n)
    Twice = n * 2
End Function
Call (Twice)(4)
r = (Twice)(5)
WScript.Echo r
' expect: 10
Class Speaker
    Public Default Sub Speak
        WScript.Echo "spoken"
    End Sub
End Class
Set s = New Speaker
s
' expect: spoken
shared = "module"
WScript.Echo Me.shared & " " & Me.Answer()
' expect: module 42
Me.shared = "changed"
WScript.Echo shared
' expect: changed
Class RegExp
    Public Pattern
End Class
Set re = New RegExp
re.Pattern = "^a+$"
WScript.Echo re.Test("aaa")
' expect: True
WScript.Echo -3 ^ 2 & " " & 2 ^ -1 & " " & -2 ^ 3 & " " & 2 * -3 ^ 2
' expect: 9 0.5 -8 18
