Dim a[5], m[3, 3], names[3]
For i = 0 To 4
  a[i] = i * i
Next
sum = 0
For i = 0 To 4
  sum += a[i]
Next
WriteLn(IntToStr(sum))
For i = 0 To 2
  For j = 0 To 2
    m[i, j] = i * 3 + j
  Next
Next
WriteLn(IntToStr(m[2, 1]) & " " & IntToStr(m[1, 2]))
WriteLn(IntToStr(Length(a)))
names[0] = "Анна"
names[1] = "Борис"
names[2] = "Вера"
s = names[0]
For i = 1 To 2
  s = s & "-" & names[i]
Next
WriteLn(s)
