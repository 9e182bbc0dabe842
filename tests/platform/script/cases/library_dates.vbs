' Date and time functions.
d = DateSerial(2024, 1, 31)
WScript.Echo Year(d) & " " & Month(d) & " " & Day(d) & " " & Weekday(d) & " " & Weekday(d, vbMonday) & " " & WeekdayName(4) & " " & WeekdayName(1, True) & " " & MonthName(1)
' expect: 2024 1 31 4 3 星期三 周日 一月
WScript.Echo DateAdd("m", 1, d) & " " & DateAdd("yyyy", 1, #2024-02-29#) & " " & DateAdd("d", -31, d) & " " & DateAdd("h", 25, d) & " " & DateAdd("q", 1, d) & " " & DateAdd("ww", 1, d)
' expect: 2024/2/29 2025/2/28 2023/12/31 2024/2/1 1:00:00 2024/4/30 2024/2/7
WScript.Echo DateAdd("n", 90, #2024-01-01 23:00#) & " " & DateAdd("s", -1, #2024-01-01#)
' expect: 2024/1/2 0:30:00 2023/12/31 23:59:59
WScript.Echo DateDiff("d", #2024-01-01#, #2024-03-01#) & " " & DateDiff("m", #2023-12-31#, #2024-01-01#) & " " & DateDiff("yyyy", #2023-12-31#, #2024-01-01#) & " " & DateDiff("ww", #2024-01-01#, #2024-01-15#) & " " & DateDiff("h", #2024-01-01 10:30#, #2024-01-01 12:10#) & " " & DateDiff("d", #2024-03-01#, #2024-01-01#)
' expect: 60 1 1 2 2 -60
WScript.Echo DatePart("q", d) & " " & DatePart("y", d) & " " & DatePart("ww", #2024-01-07#) & " " & DatePart("w", d) & " " & DatePart("n", #10:45:00#)
' expect: 1 31 2 4 45
WScript.Echo TimeSerial(13, 4, 5) & " " & TimeSerial(25, 0, 0) & " " & TimeSerial(0, -1, 0) & " " & DateSerial(2024, 13, 1) & " " & DateSerial(2024, 3, 0) & " " & DateSerial(99, 1, 1)
' expect: 13:04:05 1899/12/31 1:00:00 1899/12/29 23:59:00 2025/1/1 2024/2/29 1999/1/1
WScript.Echo DateValue("2024-02-03 10:00") & " " & TimeValue("2024-02-03 10:00") & " " & CDate("March 5, 2024") & " " & CDate("5 Mar 2024") & " " & CDate("2024年3月5日")
' expect: 2024/2/3 10:00:00 2024/3/5 2024/3/5 2024/3/5
WScript.Echo IsDate("2024-02-30") & " " & IsDate("2024/2/28") & " " & IsDate("abc") & " " & IsDate(#1/1/2000#) & " " & IsDate(3)
' expect: False True False True False
t = #2024-01-05 13:04:05#
WScript.Echo FormatDateTime(t) & "|" & FormatDateTime(t, 1) & "|" & FormatDateTime(t, vbShortDate) & "|" & FormatDateTime(t, 3) & "|" & FormatDateTime(t, vbShortTime)
' expect: 2024/1/5 13:04:05|2024年1月5日|2024/1/5|13:04:05|13:04
WScript.Echo Hour(t) & " " & Minute(t) & " " & Second(t) & " " & TypeName(Now) & " " & TypeName(Date) & " " & (Time < 1) & " " & (Timer >= 0) & " " & (Int(Now) = Date)
' expect: 13 4 5 Date Date True True True
On Error Resume Next
x = DateAdd("x", 1, d)
WScript.Echo Err.Number
' expect: 5
