Function Fact(n)
  If n <= 1 Then
    Return 1
  End If
  Return n * Fact(n - 1)
End Function

Function Fib(n)
  If n < 2 Then Return n
  Return Fib(n - 1) + Fib(n - 2)
End Function

Sub Countdown(n, ByRef s)
  If n = 0 Then Exit
  s = s & IntToStr(n)
  Countdown(n - 1, s)
  s = s & "."
End Sub

WriteLn(IntToStr(Fact(10)))
WriteLn(IntToStr(Fib(15)))
s = ""
Countdown(4, s)
WriteLn(s)
