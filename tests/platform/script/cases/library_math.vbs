' Math functions.
WScript.Echo Abs(-3) & " " & Abs(-2.5) & " " & Sgn(-2) & " " & Sgn(0) & " " & Sgn(0.1) & " " & Sqr(16) & " " & TypeName(Abs(-3))
' expect: 3 2.5 -1 0 1 4 Integer
WScript.Echo Round(2.5) & " " & Round(3.5) & " " & Round(-2.5) & " " & Round(1.2345, 2) & " " & Round(1.235, 2) & " " & Round(7) & " " & TypeName(Round(2.4))
' expect: 2 4 -2 1.23 1.24 7 Double
WScript.Echo Exp(0) & " " & Log(1) & " " & Round(Log(Exp(2)), 10) & " " & (Atn(1) * 4) & " " & Cos(0) & " " & Sin(0) & " " & Tan(0)
' expect: 1 0 2 3.14159265358979 1 0 0
r1 = Rnd(-1) : a = Rnd : b = Rnd
r2 = Rnd(-1) : c = Rnd
WScript.Echo (r1 = r2) & " " & (a = c) & " " & (Rnd(0) = c) & " " & (a >= 0 And a < 1) & " " & (a <> b)
' expect: True True True True True
Randomize 7
x = Rnd
Randomize 7
WScript.Echo TypeName(x) & " " & (x >= 0 And x < 1)
' expect: Single True
On Error Resume Next
x = Sqr(-1)
WScript.Echo Err.Number
' expect: 5
Err.Clear
x = Log(0)
WScript.Echo Err.Number
' expect: 5
