' A compile error names the token where parsing stopped; nothing of the file runs.
WScript.Echo "never printed"
If x = 1
    y = 2
End If
' expect error: line 3: Expected 'Then' at 'end of line' (1017)
