sum = 0
For i = 1 To 5
  sum = sum + i
Next
WriteLn("for: " & IntToStr(sum))
s = ""
For i = 5 To 1 Step -1
  s = s & IntToStr(i)
Next
WriteLn("down: " & s)
x = 1
While x < 50
  x = x * 2
Wend
WriteLn("while: " & IntToStr(x))
n = 0
Do
  n = n + 1
Loop Until n * n > 10
WriteLn("repeat: " & IntToStr(n))
s = ""
For i = 1 To 10
  If i Mod 2 = 0 Then Continue
  If i > 5 Then Break
  s = s & IntToStr(i)
Next
WriteLn("skip: " & s)
n = 0
For i = 1 To 3
  For j = 1 To 3
    n += 1
  Next
Next
WriteLn("nested: " & IntToStr(n))
Select Case n
Case 1..8:
  WriteLn("case: small")
Case 9, 10:
  WriteLn("case: nine or ten")
Case Else:
  WriteLn("case: large")
End Select
