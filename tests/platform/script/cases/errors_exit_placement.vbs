' Exit Do belongs in a Do loop and Exit For in a For loop; elsewhere the code does not compile
' (1039). While … Wend is no Do loop: Exit Do inside it leaves the Do around it.
Sub Try(code)
    On Error Resume Next
    Execute code
    WScript.Echo Err.Number & " " & Err.Description
End Sub
Try "Exit For"
' expect: 1039 Invalid 'exit' statement
Try "Exit Do"
' expect: 1039 Invalid 'exit' statement
Try "For i = 1 To 2 : Exit Do : Next"
' expect: 1039 Invalid 'exit' statement
Try "Do : Exit For : Loop"
' expect: 1039 Invalid 'exit' statement
Try "While True : Exit Do : Wend"
' expect: 1039 Invalid 'exit' statement
Try "Sub Inner : Exit For : End Sub"
' expect: 1039 Invalid 'exit' statement
Try "For Each v In Array(1, 2) : Do : Exit For : Loop : Next : WScript.Echo ""left the For"""
' expect: left the For
' expect: 0 
Try "Do : n = n + 1 : While True : Exit Do : Wend : n = 100 : Loop : WScript.Echo ""n="" & n"
' expect: n=1
' expect: 0 
For i = 1 To 3
    Do While True
        Exit For
    Loop
Next
WScript.Echo i
' expect: 1
