' Built-in functions given Null, Empty, a wrong type or an out-of-range argument: Null where
' VBScript returns Null, otherwise VBScript's error number.
Sub Show(code)
    Dim r
    On Error Resume Next
    r = Eval(code)
    If Err.Number <> 0 Then
        WScript.Echo code & " -> error " & Err.Number
    ElseIf IsNull(r) Then
        WScript.Echo code & " -> Null"
    Else
        WScript.Echo code & " -> " & TypeName(r) & " " & r
    End If
End Sub
Show "Len(Null)"
' expect: Len(Null) -> Null
Show "Len(Empty)"
' expect: Len(Empty) -> Long 0
Show "Left(Null, 2)"
' expect: Left(Null, 2) -> Null
Show "Left(""abc"", Null)"
' expect: Left("abc", Null) -> error 94
Show "Left(""abc"", -1)"
' expect: Left("abc", -1) -> error 5
Show "Mid(Null, 1)"
' expect: Mid(Null, 1) -> Null
Show "Mid(""abc"", 0)"
' expect: Mid("abc", 0) -> error 5
Show "UCase(Null)"
' expect: UCase(Null) -> Null
Show "LCase(Empty)"
' expect: LCase(Empty) -> String 
Show "Trim(Null)"
' expect: Trim(Null) -> Null
Show "InStr(Null, ""a"")"
' expect: InStr(Null, "a") -> Null
Show "InStr(1, ""abc"", Null)"
' expect: InStr(1, "abc", Null) -> Null
Show "InStr(Null, ""abc"", ""b"")"
' expect: InStr(Null, "abc", "b") -> error 94
Show "Replace(Null, ""a"", ""b"")"
' expect: Replace(Null, "a", "b") -> error 94
Show "StrReverse(Null)"
' expect: StrReverse(Null) -> error 94
Show "StrComp(Null, ""a"")"
' expect: StrComp(Null, "a") -> Null
Show "Join(Null)"
' expect: Join(Null) -> error 13
Show "Filter(Null, ""a"")"
' expect: Filter(Null, "a") -> error 13
Show "UBound(Empty)"
' expect: UBound(Empty) -> error 13
Show "FormatNumber(Null)"
' expect: FormatNumber(Null) -> error 13
Show "FormatCurrency(Null)"
' expect: FormatCurrency(Null) -> error 13
Show "FormatPercent(Null)"
' expect: FormatPercent(Null) -> error 13
Show "FormatNumber(Empty)"
' expect: FormatNumber(Empty) -> String 0.00
Show "FormatNumber(""abc"")"
' expect: FormatNumber("abc") -> error 13
Show "CInt(Null)"
' expect: CInt(Null) -> error 94
Show "CStr(Null)"
' expect: CStr(Null) -> error 94
Show "CDate(Null)"
' expect: CDate(Null) -> error 94
Show "CLng("""")"
' expect: CLng("") -> error 13
Show "CInt(Empty)"
' expect: CInt(Empty) -> Integer 0
Show "CByte(True)"
' expect: CByte(True) -> Byte 255
Show "CByte(-1)"
' expect: CByte(-1) -> error 6
Show "CBool(""#TRUE#"")"
' expect: CBool("#TRUE#") -> Boolean True
Show "CBool(""#FALSE#"")"
' expect: CBool("#FALSE#") -> Boolean False
Show "Abs(Null)"
' expect: Abs(Null) -> Null
Show "Int(Null)"
' expect: Int(Null) -> Null
Show "Hex(Null)"
' expect: Hex(Null) -> Null
Show "Chr(Null)"
' expect: Chr(Null) -> error 94
Show "Chr(256)"
' expect: Chr(256) -> error 5
Show "Asc("""")"
' expect: Asc("") -> error 5
Show "Asc(Null)"
' expect: Asc(Null) -> error 94
Show "Year(Null)"
' expect: Year(Null) -> Null
Show "DateAdd(""d"", 1, Null)"
' expect: DateAdd("d", 1, Null) -> Null
Show "DateAdd(""x"", 1, Now)"
' expect: DateAdd("x", 1, Now) -> error 5
Show "Space(-1)"
' expect: Space(-1) -> error 5
Show "Sqr(-1)"
' expect: Sqr(-1) -> error 5
Show "Log(0)"
' expect: Log(0) -> error 5
Show "MonthName(13)"
' expect: MonthName(13) -> error 5
Show "WeekdayName(0)"
' expect: WeekdayName(0) -> error 5
Show "IsNumeric(Null)"
' expect: IsNumeric(Null) -> Boolean False
Show "IsDate(Null)"
' expect: IsDate(Null) -> Boolean False
Show "InStrRev(""abcabc"", ""abc"")"
' expect: InStrRev("abcabc", "abc") -> Long 4
Show "InStrRev(""abc"", ""c"", 3)"
' expect: InStrRev("abc", "c", 3) -> Long 3
Show "InStrRev(""abc"", ""c"", 2)"
' expect: InStrRev("abc", "c", 2) -> Long 0
Show "InStrRev(""abc"", """", 2)"
' expect: InStrRev("abc", "", 2) -> Long 2
Show "InStrRev(""abc"", ""a"", 5)"
' expect: InStrRev("abc", "a", 5) -> Long 0
Show "InStrRev(""abc"", ""a"", 0)"
' expect: InStrRev("abc", "a", 0) -> error 5
Show "InStrRev(Null, ""a"")"
' expect: InStrRev(Null, "a") -> Null
