Set d = CreateObject("Scripting.Dictionary")
Dim a(999)
For i = 0 To 999
    d(i) = i
    a(i) = i
Next
total = 0
For i = 1 To 1000000
    k = i Mod 1000
    total = total + d(k) + a(k)
Next
WScript.Echo total
