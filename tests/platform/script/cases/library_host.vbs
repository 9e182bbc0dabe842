' MsgBox and InputBox through the host, CreateObject, RGB, ScriptEngine.
r = MsgBox("shown", vbYesNo, "title")
' expect: shown
WScript.Echo r & " " & InputBox("prompt", "title", "default")
' expect: 1 default
WScript.Echo RGB(255, 0, 0) & " " & RGB(1, 2, 3) & " " & RGB(300, 0, 0)
' expect: 255 197121 255
WScript.Echo ScriptEngine & " " & ScriptEngineMajorVersion & "." & ScriptEngineMinorVersion
' expect: VBScript 5.8
WScript.Echo vbCrLf = Chr(13) & Chr(10)
' expect: True
On Error Resume Next
Set o = CreateObject("No.Such.Thing")
WScript.Echo Err.Number & " " & Err.Description
' expect: 429 ActiveX component can't create object
