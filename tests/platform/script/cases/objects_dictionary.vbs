' Scripting.Dictionary.
Set d = CreateObject("Scripting.Dictionary")
d.Add "a", 1
d.Add 1, "one"
d("b") = 2
WScript.Echo d.Count & " " & d.Exists("a") & " " & d.Exists("A") & " " & d.Exists("1") & " " & d(1) & " " & d.Item("b")
' expect: 3 True False False one 2
WScript.Echo Join(d.Keys, ",") & " " & Join(d.Items, ",")
' expect: a,1,b 1,one,2
x = d("missing")
WScript.Echo d.Count & " " & IsEmpty(x)
' expect: 4 True
d.Remove "missing"
d.Key("a") = "z"
For Each k In d : s = s & k & "=" & d(k) & ";" : Next
WScript.Echo s
' expect: z=1;1=one;b=2;
Set inner = CreateObject("Scripting.Dictionary")
Set d("obj") = inner
inner.Add "deep", True
WScript.Echo d("obj")("deep") & " " & TypeName(d)
' expect: True Dictionary
On Error Resume Next
d.Add "b", 3
WScript.Echo Err.Number
' expect: 457
Err.Clear
d.Remove "nope"
WScript.Echo Err.Number
' expect: 32811
On Error GoTo 0
d.RemoveAll
d.CompareMode = vbTextCompare
d.Add "Key", 1
WScript.Echo d.Exists("KEY") & " " & d.Count
' expect: True 1
