' For with Step (up, down, fractional), For Each, Do/Loop in all four forms, While/Wend, Exit.
s = ""
For i = 10 To 1 Step -3 : s = s & i & " " : Next
WScript.Echo s
' expect: 10 7 4 1 
s = ""
For i = 0 To 1 Step 0.25 : s = s & i & " " : Next
WScript.Echo s
' expect: 0 0.25 0.5 0.75 1 
For i = 1 To 0 : WScript.Echo "never" : Next
WScript.Echo "after empty loop i=" & i
' expect: after empty loop i=1
For i = 1 To 100
    If i = 4 Then Exit For
Next
WScript.Echo i
' expect: 4
n = 0
Do While n < 3 : n = n + 1 : Loop
WScript.Echo n
' expect: 3
Do Until n = 0 : n = n - 1 : Loop
WScript.Echo n
' expect: 0
Do : n = n + 1 : Loop While n < 5
WScript.Echo n
' expect: 5
Do : n = n + 1 : Loop Until n >= 5
WScript.Echo n
' expect: 6
Do
    n = n + 1
    If n = 10 Then Exit Do
Loop
WScript.Echo n
' expect: 10
While n > 7 : n = n - 1 : Wend
WScript.Echo n
' expect: 7
total = 0
For Each x In Array(1, 2, 3) : total = total + x : Next
WScript.Echo total
' expect: 6
Dim grid(1, 2)
grid(1, 2) = "corner"
c = 0
For Each cell In grid : c = c + 1 : Next
WScript.Echo c & " " & grid(1, 2)
' expect: 6 corner
' Changing the counter inside the body changes the iteration.
For i = 1 To 10
    i = i + 4
    WScript.Echo i
Next
' expect: 5
' expect: 10
' Exit Do inside a For inside a Do leaves the Do.
k = 0
Do
    For j = 1 To 3
        k = k + 1
        If j = 2 Then Exit Do
    Next
    k = k + 100
Loop
WScript.Echo k
' expect: 2
