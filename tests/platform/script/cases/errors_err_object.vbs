' The Err object: COM status codes given to Err.Raise, Raise 0, help file and context, Source kept
' by a later Raise, numbers of misuse errors.
On Error Resume Next
Err.Raise &H80004001
WScript.Echo Err.Number & " " & Err.Description
' expect: 445 Object doesn't support this action
Err.Raise &H8007000E
WScript.Echo Err.Number & " " & Err.Description
' expect: 7 Out of memory
Err.Raise &H80070057
WScript.Echo Err.Number
' expect: 5
Err.Raise &H800A000B
WScript.Echo Err.Number & " " & Err.Description
' expect: 11 Division by zero
Err.Raise vbObjectError + 513
WScript.Echo Err.Number
' expect: -2147220991
Err.Clear
Err.Raise 0
WScript.Echo Err.Number
' expect: 5
Err.Clear
Err.Raise 1000, "MySource", "mine", "help.chm", 42
WScript.Echo Err.Source & "|" & Err.Description & "|" & Err.HelpFile & "|" & Err.HelpContext
' expect: MySource|mine|help.chm|42
Err.Raise 1001
WScript.Echo Err.Number & "|" & Err.Source & "|" & Err.HelpFile
' expect: 1001|MySource|help.chm
Err.Clear
WScript.Echo "[" & Err.Source & "]" & Err.HelpContext
' expect: []0
x = Nothing.Prop
WScript.Echo Err.Number
' expect: 91
Err.Clear
Set o = 5
WScript.Echo Err.Number
' expect: 424
Err.Clear
Dim plain
plain = 1
plain.Foo
WScript.Echo Err.Number
' expect: 424
