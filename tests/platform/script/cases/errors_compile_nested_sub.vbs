' A procedure inside a procedure body does not compile (how wrapped scripts fail).
Sub Mycode168
    x = 1
    Sub Helper
    End Sub
End Sub
' expect error: line 4: Syntax error at 'Sub' (1002)
