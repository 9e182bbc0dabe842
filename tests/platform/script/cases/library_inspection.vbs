' IsArray, IsEmpty, IsNull, IsNumeric, IsObject, LBound/UBound, Array.
Dim m(2, 5), e
WScript.Echo IsArray(m) & " " & IsArray("x") & " " & IsEmpty(e) & " " & IsEmpty("") & " " & IsNull(Null) & " " & IsNull(Empty)
' expect: True False True False True False
WScript.Echo IsNumeric("12.5") & " " & IsNumeric("1e3") & " " & IsNumeric("abc") & " " & IsNumeric(Empty) & " " & IsNumeric(Null) & " " & IsNumeric(" 3 ") & " " & IsNumeric(#2024-01-01#)
' expect: True True False True False True False
WScript.Echo IsObject(Nothing) & " " & IsObject(1) & " " & IsObject(CreateObject("Scripting.Dictionary"))
' expect: True False True
WScript.Echo LBound(m) & " " & UBound(m) & " " & UBound(m, 2) & " " & UBound(Array(1, 2, 3)) & " " & Array(1, "b", 3)(1)
' expect: 0 2 5 2 b
a = Array(1, 2)
b = a
b(0) = 99
WScript.Echo a(0) & " " & b(0)
' expect: 1 99
On Error Resume Next
x = UBound("x")
WScript.Echo Err.Number
' expect: 13
Err.Clear
x = UBound(m, 3)
WScript.Echo Err.Number
' expect: 9
