' On Error Resume Next and an error in the header of a block statement: the statement goes on
' as VBScript goes on to the next statement.
On Error Resume Next
If 1 / 0 = 1 Then
    WScript.Echo "then part " & Err.Number
Else
    WScript.Echo "else part"
End If
' expect: then part 11
Err.Clear
x = 0
If x = 1 Then
    WScript.Echo "first"
ElseIf CInt("abc") Then
    WScript.Echo "elseif part " & Err.Number
End If
' expect: elseif part 13
Err.Clear
Select Case 1 / 0
Case 1
    WScript.Echo "no"
Case Else
    WScript.Echo "case else " & Err.Number
End Select
' expect: case else 11
Err.Clear
n = 0
Do While CLng("x") > 0
    n = n + 1
    If n = 3 Then Exit Do
Loop
WScript.Echo "do body ran " & n & " " & Err.Number
' expect: do body ran 3 13
Err.Clear
n = 0
Do
    n = n + 1
Loop While 1 / 0
WScript.Echo "loop test left " & n & " " & Err.Number
' expect: loop test left 1 11
Err.Clear
For k = 1 / 0 To 100
    WScript.Echo "body " & Err.Number
Next
WScript.Echo "after " & Err.Number
' expect: body 11
' expect: after 92
Err.Clear
With 42
    WScript.Echo "with " & Err.Number
    .Foo
    WScript.Echo "member " & Err.Number
End With
' expect: with 424
' expect: member 424
