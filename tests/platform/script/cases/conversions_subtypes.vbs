' Subtypes of literals and results, overflow promotion Integer -> Long -> Double.
WScript.Echo TypeName(1) & " " & TypeName(32768) & " " & TypeName(2147483648) & " " & TypeName(-32768)
' expect: Integer Long Double Integer
WScript.Echo TypeName(32767 + 1) & " " & TypeName(2147483647 + 1) & " " & TypeName(200 * 200)
' expect: Long Double Long
WScript.Echo TypeName(1.5) & " " & TypeName(CSng(1.5)) & " " & TypeName(CCur(1)) & " " & TypeName(CByte(1))
' expect: Double Single Currency Byte
WScript.Echo TypeName("") & " " & TypeName(Empty) & " " & TypeName(Null) & " " & TypeName(True) & " " & TypeName(Now)
' expect: String Empty Null Boolean Date
WScript.Echo TypeName(Array()) & " " & TypeName(Nothing) & " " & TypeName(CByte(200) + CByte(100))
' expect: Variant() Nothing Integer
WScript.Echo VarType(1) & " " & VarType("a") & " " & VarType(Array()) & " " & VarType(Empty) & " " & VarType(Null)
' expect: 2 8 8204 0 1
WScript.Echo TypeName(2 ^ 3) & " " & (2 ^ 3) & " " & TypeName(10 / 4) & " " & (10 / 4)
' expect: Double 8 Double 2.5
WScript.Echo TypeName(7 \ 2) & " " & TypeName(True + True) & " " & (True + True)
' expect: Integer Integer -2
