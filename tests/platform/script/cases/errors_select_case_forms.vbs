' Case takes a list of values only: the ranges and Is comparisons of other Basics are
' compile errors, reported (and trappable) through Execute like any compile error.
Sub Try(code)
    On Error Resume Next
    Execute code
    WScript.Echo Err.Number & " " & Err.Description
End Sub
Try "Select Case 2 : Case 1 To 3 : End Select"
' expect: 1025 Expected end of statement
Try "Select Case 2" & vbLf & "Case Is > 1" & vbLf & "End Select"
' expect: 1023 Expected expression
Try "Select Case 2" & vbLf & "Case 1, Is > 1" & vbLf & "End Select"
' expect: 1023 Expected expression
Try "Select Case ""b""" & vbLf & "Case ""a"" To ""c""" & vbLf & "End Select"
' expect: 1025 Expected end of statement
Try "Select Case 2" & vbLf & "Case 1, 1 + 1 : WScript.Echo ""matched""" & vbLf & "End Select"
' expect: matched
' expect: 0 
