' Eval, Execute and ExecuteGlobal: compile errors in the text are trappable run-time errors;
' Eval of a non-text gives the value; Execute of a non-text is a type mismatch; names declared
' by ExecuteGlobal are visible afterwards under Option Explicit; Option Explicit in the text
' applies to that text only.
Option Explicit
Dim r
On Error Resume Next
Execute "Dim 1"
WScript.Echo Err.Number & " " & Err.Description
' expect: 1010 Expected identifier
Err.Clear
r = Eval("1 +")
WScript.Echo Err.Number
' expect: 1023
Err.Clear
r = Eval("(1")
WScript.Echo Err.Number & " " & IsEmpty(r)
' expect: 1006 True
Err.Clear
ExecuteGlobal "If True Then"
WScript.Echo Err.Number
' expect: 1014
Err.Clear
Execute 42
WScript.Echo Err.Number
' expect: 13
Err.Clear
Execute Null
WScript.Echo Err.Number
' expect: 13
Err.Clear
WScript.Echo IsNull(Eval(Null)) & " " & IsEmpty(Eval(Empty)) & " " & Eval(42)
' expect: True True 42
On Error GoTo 0

ExecuteGlobal "Dim declaredLater : declaredLater = 5"
WScript.Echo declaredLater + 1
' expect: 6
ExecuteGlobal "Function Twice(n) : Twice = n * 2 : End Function"
WScript.Echo Twice(21)
' expect: 42
Sub UsesLater
    WScript.Echo "later: " & laterValue
End Sub
ExecuteGlobal "Dim laterValue : laterValue = ""here"""
UsesLater
' expect: later: here

ExecuteGlobal "Option Explicit" & vbCrLf & "Dim inner : inner = 1"
WScript.Echo inner
' expect: 1
On Error Resume Next
ExecuteGlobal "Option Explicit" & vbCrLf & "undeclaredInText = 1"
WScript.Echo Err.Number
' expect: 500
Err.Clear
Execute "Dim tmp : tmp = Eval(""2 * 3"") : WScript.Echo tmp"
' expect: 6
WScript.Echo Err.Number
' expect: 0
