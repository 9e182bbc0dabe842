' Date arithmetic and the text form of dates and times.
WScript.Echo (#2024-01-31# + 1) & " " & TypeName(#2024-01-31# + 1) & " " & (#2024-03-01# - #2024-02-01#)
' expect: 2024/2/1 Date 29
WScript.Echo (#2024-01-05# + #12:00#) & "|" & CStr(#2024-01-05 00:00#) & "|" & #1:02:03 PM#
' expect: 2024/1/5 12:00:00|2024/1/5|13:02:03
WScript.Echo CDbl(#1899-12-31#) & " " & CDate(1.5) & " " & (#2024-01-02# > #2024-01-01#)
' expect: 1 1899/12/31 12:00:00 True
WScript.Echo CDate(-1.25)
' expect: 1899/12/29 6:00:00
