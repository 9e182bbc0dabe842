' Block and single-line If, ElseIf, Select Case with value lists and the Select Case True idiom.
x = 7
If x > 5 Then
    WScript.Echo "big"
ElseIf x > 2 Then
    WScript.Echo "mid"
Else
    WScript.Echo "small"
End If
' expect: big
If x = 1 Then WScript.Echo "one" Else WScript.Echo "not one" : WScript.Echo "still else"
' expect: not one
' expect: still else
If x = 7 Then WScript.Echo "a" : WScript.Echo "b"
' expect: a
' expect: b
If Null Then WScript.Echo "null is true" Else WScript.Echo "null is false"
' expect: null is false
For Each v In Array(1, 4, 9, 12, -3)
    Select Case v
        Case 1, 2
            r = "one-two"
        Case 3, 4, 2 + 7
            r = "three-nine"
        Case v * 0 + 12
            r = "ten+"
        Case Else
            r = "else"
    End Select
    WScript.Echo v & ":" & r
Next
' expect: 1:one-two
' expect: 4:three-nine
' expect: 9:three-nine
' expect: 12:ten+
' expect: -3:else
For Each w In Array("pear", "Apple", "kiwi")
    Select Case True
        Case w = "apple", w = "pear" : WScript.Echo w & " listed"
        Case w >= "a" And w <= "m" : WScript.Echo w & " in a-m"
        Case Else : WScript.Echo w & " other"
    End Select
Next
' expect: pear listed
' expect: Apple other
' expect: kiwi in a-m
' A numeric constant compared with a non-numeric string is a type mismatch; under On Error
' Resume Next the If goes on into its Then part.
On Error Resume Next
s = "b"
If s = 3 Then WScript.Echo "equal"
WScript.Echo Err.Number
' expect: equal
' expect: 13
