' Parentheses around several arguments of a Sub call do not compile.
MsgBox("a", 0)
' expect error: line 2: Cannot use parentheses when calling a Sub at 'end of line' (1044)
