' Conversion functions with banker's rounding and the text forms of numbers.
WScript.Echo CInt(2.5) & " " & CInt(3.5) & " " & CInt(-2.5) & " " & CLng(1.5) & " " & CLng("  12 ")
' expect: 2 4 -2 2 12
WScript.Echo CBool("True") & " " & CBool(0) & " " & CBool("0") & " " & CBool(-3) & " " & CBool("false")
' expect: True False False True False
WScript.Echo CStr(True) & " " & CStr(1 / 4) & " " & CStr(1E+20) & " " & CStr(0.00001) & " " & CStr(123456789012345678)
' expect: True 0.25 1E+20 1E-05 1.23456789012346E+17
WScript.Echo CStr(1 / 3) & " " & CStr(CSng(1 / 3)) & " " & CStr(CCur(1.23456)) & " " & CStr(-0.5)
' expect: 0.333333333333333 0.3333333 1.2346 -0.5
WScript.Echo CDbl("1,234.5") & " " & CDbl("-1.5e2") & " " & CDbl("&H10") & " " & CLng(True)
' expect: 1234.5 -150 16 -1
WScript.Echo Hex(255) & " " & Hex(-1) & " " & Hex(65536) & " " & Oct(8) & " " & Hex(-32769)
' expect: FF FFFF 10000 10 FFFF7FFF
WScript.Echo Fix(-2.7) & " " & Int(-2.7) & " " & Fix(2.7) & " " & Int(2.7) & " " & TypeName(Int(2.7))
' expect: -2 -3 2 2 Double
WScript.Echo CByte(255.4) & " " & CSng("2.5") & " " & CDate("2024-2-3")
' expect: 255 2.5 2024/2/3
On Error Resume Next
x = CByte(256)
WScript.Echo Err.Number
' expect: 6
Err.Clear
x = CLng(3000000000)
WScript.Echo Err.Number
' expect: 6
Err.Clear
x = CDbl("abc")
WScript.Echo Err.Number
' expect: 13
Err.Clear
x = CStr(Null)
WScript.Echo Err.Number
' expect: 94
Err.Clear
x = CInt("")
WScript.Echo Err.Number
' expect: 13
