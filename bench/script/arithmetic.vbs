acc = 0
For i = 1 To 1000000
    acc = acc + (i Mod 7) * 3 - 1
Next
WScript.Echo acc
