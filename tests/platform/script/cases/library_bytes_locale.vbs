' Byte functions on two-byte characters, the vbMsgBox constants, GetLocale and SetLocale with
' number, date and currency texts of zh-CN, en-US and de-DE.
s = "abc"
WScript.Echo LenB(s) & " " & LeftB(s, 2) & " " & RightB(s, 4) & " " & MidB(s, 3, 2) & " " & InStrB(s, "c") & " " & AscB("A") & " " & AscB(ChrW(&H4E2D))
' expect: 6 a bc b 5 65 45
WScript.Echo TypeName(AscB("A")) & " " & LenB("") & " " & IsNull(LenB(Null)) & " " & IsNull(MidB(Null, 1))
' expect: Byte 0 True True
WScript.Echo vbMsgBoxHelpButton & " " & vbMsgBoxSetForeground & " " & vbMsgBoxRight & " " & vbMsgBoxRtlReading & " " & vbSystemModal
' expect: 16384 65536 524288 1048576 4096
d = DateSerial(2024, 1, 5) + TimeSerial(13, 4, 5)
WScript.Echo GetLocale() & " " & d & " " & 1.5 & " " & FormatCurrency(1234.5)
' expect: 2052 2024/1/5 13:04:05 1.5 ¥1,234.50
WScript.Echo SetLocale("en-us") & " " & GetLocale()
' expect: 2052 1033
WScript.Echo d & " " & 1.5 & " " & FormatNumber(1234.5) & " " & MonthName(1) & " " & FormatCurrency(-3, 0)
' expect: 1/5/2024 1:04:05 PM 1.5 1,234.50 January ($3)
WScript.Echo SetLocale(1031) & " " & GetLocale()
' expect: 1033 1031
WScript.Echo d & " | " & 1.5 & " | " & CDbl("1,25") * 2 & " | " & FormatNumber(1234.5) & " | " & FormatCurrency(1234.5) & " | " & WeekdayName(6) & " " & MonthName(3)
' expect: 05.01.2024 13:04:05 | 1,5 | 2,5 | 1.234,50 | 1.234,50 € | Freitag März
WScript.Echo Month(CDate("05.01.2024")) & " " & FormatDateTime(d, vbLongDate)
' expect: 1 Freitag, 5. Januar 2024
WScript.Echo SetLocale(0) & " " & GetLocale() & " " & 2.5
' expect: 1031 2052 2.5
On Error Resume Next
SetLocale 12345
WScript.Echo Err.Number & " " & GetLocale()
' expect: 5 2052
