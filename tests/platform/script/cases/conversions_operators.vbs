' Implicit conversion in operators, Null propagation, integer division and Mod.
WScript.Echo ("3" + 4) & " " & ("3" & 4) & " " & ("3" + "4") & " " & (Empty + 1) & " " & ("" & Empty & "|")
' expect: 7 34 34 1 |
WScript.Echo IsNull(Null + 1) & " " & IsNull(Null & Null) & " " & ("a" & Null) & " " & IsNull(-Null)
' expect: True True a True
WScript.Echo (5 \ 2) & " " & (5 Mod 3) & " " & (-5 Mod 3) & " " & (5.5 Mod 2) & " " & (7.5 \ 2)
' expect: 2 2 -2 0 4
WScript.Echo (2 ^ -1) & " " & (-2 ^ 2) & " " & (2 * 3 ^ 2) & " " & (10 - 2 - 3) & " " & (2 ^ 3 ^ 2)
' expect: 0.5 4 18 5 64
WScript.Echo (5 And 3) & " " & (5 Or 3) & " " & (5 Xor 3) & " " & (Not 0) & " " & (True And False) & " " & (Not True)
' expect: 1 7 6 -1 False False
WScript.Echo (Null And False) & " " & (Null Or True) & " " & IsNull(Null And True) & " " & (False Imp Null) & " " & (True Eqv True)
' expect: False True True True True
WScript.Echo (1 + 2 & 3) & " " & (1 & 2 + 3)
' expect: 33 15
On Error Resume Next
x = 1 \ 0
WScript.Echo Err.Number
' expect: 11
Err.Clear
x = 0 / 0
WScript.Echo Err.Number
' expect: 6
Err.Clear
x = "a" * 2
WScript.Echo Err.Number
' expect: 13
