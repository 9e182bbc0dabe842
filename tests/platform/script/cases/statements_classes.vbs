' Class with Public/Private members, Property Get/Let/Set, Initialize/Terminate, Me, default member.
Class Account
    Private m_balance
    Public Owner
    Private m_log

    Private Sub Class_Initialize
        m_balance = 0
        Set m_log = CreateObject("Scripting.Dictionary")
    End Sub

    Private Sub Class_Terminate
        WScript.Echo "closing " & Owner
    End Sub

    Public Property Get Balance : Balance = m_balance : End Property
    Public Property Let Balance(v)
        If v < 0 Then Err.Raise 5
        m_balance = v
    End Property
    Public Property Set Log(d) : Set m_log = d : End Property
    Public Property Get Log : Set Log = m_log : End Property

    Public Default Function Describe()
        Describe = Owner & ":" & m_balance
    End Function

    Public Function Deposit(n)
        Me.Balance = m_balance + n
        m_log.Add m_log.Count, n
        Set Deposit = Me
    End Function
End Class

Set acct = New Account
acct.Owner = "王"
acct.Deposit(10).Deposit 5
WScript.Echo acct.Balance & " " & acct.Log.Count
' expect: 15 2
WScript.Echo acct
' expect: 王:15
WScript.Echo TypeName(acct) & " " & IsObject(acct)
' expect: Account True
On Error Resume Next
acct.Balance = -1
WScript.Echo Err.Number
' expect: 5
x = acct.m_balance
WScript.Echo Err.Number
' expect: 438
On Error GoTo 0
Set other = acct
Set acct = Nothing
WScript.Echo "still referenced"
' expect: still referenced
Set other = Nothing
' expect: closing 王
WScript.Echo acct Is Nothing
' expect: True
Class Bag
    Private m_items
    Private Sub Class_Initialize : m_items = Array("x", "y") : End Sub
    Public Property Get Items : Items = m_items : End Property
End Class
Set b = New Bag
WScript.Echo b.Items(1) & UBound(b.Items)
' expect: y1
On Error Resume Next
Set n = New NoSuchClass
WScript.Echo Err.Number & " " & Err.Description
' expect: 506 Class not defined
Class Counter
    Public Sub Increment(n) : n = n + 1 : End Sub
    Public Sub IncrementCopy(ByVal n) : n = n + 1 : End Sub
End Class
Set counter = New Counter
v = 1
counter.Increment v
counter.IncrementCopy v
WScript.Echo v
' expect: 2
Class Phoenix
    Public Name
    Private Sub Class_Terminate
        Set keeper = Me
    End Sub
End Class
Set p = New Phoenix
p.Name = "again"
Set p = Nothing
' Class_Terminate kept Me in a module variable: the object lives on there.
WScript.Echo keeper.Name
' expect: again
Set keeper = Nothing
Set last = New Account
last.Owner = "末"
' Objects still referenced when the script ends are terminated too.
' expect: closing 末
