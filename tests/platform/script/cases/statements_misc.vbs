' Const, Dim/ReDim Preserve/Erase, With, Execute, ExecuteGlobal, Eval, line continuation, Rem.
Const Rate = 0.5, Title = "报表"
WScript.Echo Rate * 4 & Title
' expect: 2报表
Dim list()
ReDim list(2)
list(0) = "a" : list(2) = "c"
ReDim Preserve list(4)
WScript.Echo UBound(list) & list(0) & list(2) & IsEmpty(list(4))
' expect: 4acTrue
Dim fixedList(1)
fixedList(1) = "kept?"
Erase list, fixedList
WScript.Echo UBound(fixedList) & IsEmpty(fixedList(1))
' expect: 1True
On Error Resume Next
x = UBound(list)
WScript.Echo Err.Number
' expect: 9
Err.Clear
ReDim fixedList(5)
WScript.Echo Err.Number
' expect: 10
On Error GoTo 0
Set d = CreateObject("Scripting.Dictionary")
With d
    .Add "k", "v"
    WScript.Echo .Item("k") & .Count
End With
' expect: v1
total = 1 + _
        2 + _
        3
WScript.Echo total ' trailing comment
' expect: 6
Rem a whole-line remark
Execute "execd = total * 2"
WScript.Echo execd
' expect: 12
ExecuteGlobal "Function Triple(x) : Triple = 3 * x : End Function"
WScript.Echo Triple(5)
' expect: 15
WScript.Echo Eval("total + 1") & " " & Eval("1 = 1")
' expect: 7 True
Sub ScopeTest
    Dim localValue : localValue = 41
    WScript.Echo Eval("localValue + 1")
End Sub
ScopeTest
' expect: 42
s = "He said ""hi"""
WScript.Echo s
' expect: He said "hi"
WScript.Echo &HFF & " " & &H10& & " " & &O17 & " " & &HFFFF
' expect: 255 16 15 -1
WScript.Echo [my var]
' expect: 
