' Comparisons of strings with Booleans and negative numbers, Select Case of a number against a
' text case, and subtypes of results on Empty, Null, Boolean and Byte operands.
WScript.Echo ("True" = True) & " " & ("False" = False) & " " & ("True" = False)
' expect: True True False
WScript.Echo ("abc" = -1) & " " & ("abc" > -1) & " " & ("-1" = -1)
' expect: False True True
s = "abc"
WScript.Echo (s = -1) & " " & (s > -1) & " " & (-1 < s)
' expect: False True True
n = -5
WScript.Echo ("x" < n) & " " & ("1" = 1)
' expect: False True
Select Case 5
Case "five"
    WScript.Echo "text case"
Case 5
    WScript.Echo "number case"
End Select
' expect: number case
v = 7
Select Case v
Case "7"
    WScript.Echo "matched text"
Case Else
    WScript.Echo "no match"
End Select
' expect: matched text
WScript.Echo TypeName(Empty And Empty) & " " & TypeName(Empty Or Empty) & " " & TypeName(Not Empty)
' expect: Integer Integer Integer
WScript.Echo TypeName(Empty + Empty) & " " & TypeName(Empty * Empty) & " " & TypeName(-Empty)
' expect: Integer Integer Integer
WScript.Echo TypeName(True + True) & " " & (True + True) & " " & TypeName(True And True)
' expect: Integer -2 Boolean
b = CByte(200)
WScript.Echo TypeName(b + b) & " " & TypeName(b And b) & " " & TypeName(b * CByte(1)) & " " & TypeName(b + 1)
' expect: Integer Byte Byte Integer
WScript.Echo TypeName(Null + 1) & " " & TypeName(Null And False) & " " & TypeName(Null Or True)
' expect: Null Boolean Boolean
WScript.Echo TypeName(Empty & Empty) & " " & TypeName(Null & Null) & " " & TypeName(1 \ 1) & " " & TypeName(CByte(4) \ CByte(2))
' expect: String Null Integer Byte
WScript.Echo TypeName(Empty / 1) & " " & TypeName(Empty Mod 3) & " " & TypeName(CByte(5) Mod CByte(3))
' expect: Double Integer Byte
