' Comparing strings and numbers: numbers sort before strings, constants convert the other side.
a = 1 : b = "a" : ten = "10"
WScript.Echo (a < b) & " " & ("10" < "9") & " " & (ten > 9) & " " & (ten = 10) & " " & (ten = "10")
' expect: True True True True True
n = 10
WScript.Echo (n = "10") & " " & (n = ten) & " " & (n < ten)
' expect: True False True
WScript.Echo IsNull(Null = Null) & " " & IsNull(1 < Null) & " " & (Empty = 0) & " " & (Empty = "") & " " & (Empty = Empty)
' expect: True True True True True
WScript.Echo ("abc" < "abd") & " " & ("a" < "B") & " " & ("" < "a") & " " & (True = -1) & " " & (1.0 = 1)
' expect: True False True True True
Set d1 = CreateObject("Scripting.Dictionary")
Set d2 = d1
Set d3 = CreateObject("Scripting.Dictionary")
WScript.Echo (d1 Is d2) & " " & (d1 Is d3) & " " & (Nothing Is Nothing)
' expect: True False True
