' Scripting.Dictionary with many keys: lookups stay right while the index grows, after
' removals and renames, for numbers that are equal across subtypes, and in text mode.
Set d = CreateObject("Scripting.Dictionary")
For i = 0 To 4999
    d.Add i * 7, "n" & i
Next
For i = 0 To 4999 Step 2
    d.Remove i * 7
Next
missing = 0
found = 0
For i = 0 To 4999
    If d.Exists(i * 7) Then found = found + 1 Else missing = missing + 1
Next
WScript.Echo d.Count & " " & found & " " & missing & " " & d(7) & " " & d(34993)
' expect: 2500 2500 2500 n1 n4999
WScript.Echo d.Exists(CDbl(7)) & " " & d.Exists(CLng(21)) & " " & d.Exists("7") & " " & d.Exists(7.5)
' expect: True True False False
d.Key(7) = "seven"
WScript.Echo d.Exists(7) & " " & d("seven") & " " & d.Count
' expect: False n1 2500
keys = d.Keys
WScript.Echo keys(0) & " " & keys(1) & " " & keys(2499)
' expect: seven 21 34993
d.Add 0, "zero"
WScript.Echo d.Exists(-0) & " " & d(CByte(0)) & " " & d.Exists(0.5)
' expect: True zero False
d.RemoveAll
WScript.Echo d.Count & " " & d.Exists(21)
' expect: 0 False
d.CompareMode = vbTextCompare
For i = 1 To 300
    d.Add "Key" & i, i
Next
WScript.Echo d("KEY150") & " " & d.Exists("kEy300") & " " & d.Exists("key301") & " " & d.Count
' expect: 150 True False 300
Set t = CreateObject("Scripting.Dictionary")
Set o1 = CreateObject("Scripting.Dictionary")
Set o2 = CreateObject("Scripting.Dictionary")
t.Add o1, "first"
t.Add o2, "second"
t.Add Null, "null"
t.Add Empty, "empty"
WScript.Echo t(o2) & " " & t(o1) & " " & t(Null) & " " & t(Empty) & " " & t.Count
' expect: second first null empty 4
