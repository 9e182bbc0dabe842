' WScript.Quit ends the run; On Error Resume Next does not stop it.
On Error Resume Next
WScript.Echo "before"
' expect: before
WScript.Quit 3
' expect: <quit 3>
WScript.Echo "after"
