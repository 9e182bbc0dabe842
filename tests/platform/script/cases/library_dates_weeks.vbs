' Week numbers with the first day of the week and the first week of the year; For Each over an
' empty dynamic array; Hex and Oct of negative Integers.
d = DateSerial(2021, 1, 3) ' a Sunday
WScript.Echo DatePart("ww", d) & " " & DatePart("ww", d, vbMonday) & " " & DatePart("ww", d, vbMonday, vbFirstFourDays)
' expect: 2 1 53
WScript.Echo DatePart("ww", DateSerial(2021, 1, 4), vbMonday, vbFirstFourDays)
' expect: 1
WScript.Echo DatePart("ww", DateSerial(2020, 12, 31), vbMonday, vbFirstFourDays)
' expect: 53
WScript.Echo DatePart("ww", DateSerial(2019, 12, 30), vbMonday, vbFirstFourDays)
' expect: 1
WScript.Echo DatePart("ww", DateSerial(2021, 1, 1), vbSunday, vbFirstFullWeek) & " " & DatePart("ww", DateSerial(2021, 1, 3), vbSunday, vbFirstFullWeek)
' expect: 52 1
WScript.Echo DatePart("ww", DateSerial(2021, 6, 15), vbMonday, vbFirstFourDays)
' expect: 24
WScript.Echo DateDiff("ww", DateSerial(2021, 1, 1), DateSerial(2021, 1, 31)) & " " & DateDiff("ww", DateSerial(2021, 1, 1), DateSerial(2021, 1, 31), vbMonday)
' expect: 5 4
Dim none()
n = 0
For Each item In none
    n = n + 1
Next
WScript.Echo "ran " & n
' expect: ran 0
ReDim grown(2)
Erase grown
For Each item In grown
    n = n + 1
Next
WScript.Echo "ran " & n
' expect: ran 0
WScript.Echo Hex(-32768) & " " & Hex(-1) & " " & Oct(-1) & " " & Hex(-32769) & " " & Hex(65535)
' expect: 8000 FFFF 177777 FFFF7FFF FFFF
