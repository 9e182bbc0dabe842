' FormatNumber, FormatCurrency, FormatPercent.
WScript.Echo FormatNumber(1234.5) & " " & FormatNumber(1234.567, 1) & " " & FormatNumber(-0.5, 2, 0) & " " & FormatNumber(0.5, 2, -1) & " " & FormatNumber(-1234, 2, , -1) & " " & FormatNumber(1234567, 0, , , 0)
' expect: 1,234.50 1,234.6 -.50 0.50 (1,234.00) 1234567
WScript.Echo FormatPercent(0.256) & " " & FormatPercent(1, 0) & " " & FormatCurrency(1234.5) & " " & FormatCurrency(-3, 0) & " " & FormatNumber("12")
' expect: 25.60% 100% ¥1,234.50 -¥3 12.00
On Error Resume Next
x = FormatNumber(Null)
WScript.Echo Err.Number
' expect: 13
On Error GoTo 0
