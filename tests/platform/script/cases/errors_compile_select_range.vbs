' A Case range is a compile error: nothing of the file runs.
WScript.Echo "never"
Select Case 5
Case 4, 6
    WScript.Echo "wrong"
Case 3 To 7
    WScript.Echo "range"
End Select
' expect error: line 6: Expected end of statement at 'To' (1025)
