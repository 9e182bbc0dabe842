' String functions.
WScript.Echo Len("中文abc") & " " & Left("abcdef", 2) & " " & Right("abcdef", 2) & " " & Mid("abcdef", 2, 3) & " " & Mid("abcdef", 4) & "|" & Mid("abc", 5) & "|" & Left("abc", 10)
' expect: 5 ab ef bcd def||abc
WScript.Echo InStr("abcabc", "c") & " " & InStr(4, "abcabc", "b") & " " & InStr(1, "ABC", "b", 1) & " " & InStr("abc", "") & " " & InStr("abc", "z") & " " & InStrRev("abcabc", "b") & " " & InStrRev("abcabc", "b", 4)
' expect: 3 5 2 1 0 5 2
WScript.Echo Replace("aXbXc", "X", "-") & " " & Replace("aXbXc", "x", "-", 1, -1, 1) & " " & Replace("abcabc", "b", "", 3) & " " & Replace("aaa", "a", "b", 1, 2)
' expect: a-b-c a-b-c cac bba
parts = Split("a,b,,c", ",")
WScript.Echo UBound(parts) & " [" & parts(2) & "] " & Join(parts, "+") & " " & UBound(Split("")) & " " & Join(Split("x y z"))
' expect: 3 [] a+b++c -1 x y z
WScript.Echo UBound(Split("a-b-c", "-", 2)) & " " & Split("a-b-c", "-", 2)(1) & " " & Split("aXbxc", "x", -1, 1)(2)
' expect: 1 b-c c
WScript.Echo "[" & Trim("  x  ") & "][" & LTrim("  x ") & "][" & RTrim(" x  ") & "] " & UCase("abc中") & " " & LCase("ABC")
' expect: [x][x ][ x] ABC中 abc
WScript.Echo StrComp("a", "B") & " " & StrComp("a", "B", 1) & " " & StrComp("x", "x") & " " & StrReverse("abc") & " " & String(3, "xy") & " " & String(2, 65) & " [" & Space(2) & "]"
' expect: 1 -1 0 cba xxx AA [  ]
WScript.Echo Asc("A") & " " & AscW("中") & " " & Chr(65) & " " & ChrW(20013) & " " & Len(Chr(0))
' expect: 65 20013 A 中 1
WScript.Echo Join(Filter(Array("apple", "banana", "cherry"), "an"), ",") & " " & Join(Filter(Array("apple", "banana", "cherry"), "an", False), ",") & " " & Join(Filter(Array("Apple"), "a", True, 1), ",")
' expect: banana apple,cherry Apple
WScript.Echo IsNull(Len(Null)) & " " & IsNull(Left(Null, 1)) & " " & IsNull(UCase(Null)) & " " & IsNull(Mid(Null, 1))
' expect: True True True True
On Error Resume Next
x = Left("abc", -1)
WScript.Echo Err.Number
' expect: 5
Err.Clear
x = Asc("")
WScript.Echo Err.Number
' expect: 5
Err.Clear
x = Mid("abc", 0)
WScript.Echo Err.Number
' expect: 5
