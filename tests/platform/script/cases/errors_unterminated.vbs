x = 1
s = "open string
' expect error: line 2: Unterminated string constant at '"open string' (1033)
