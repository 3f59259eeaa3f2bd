Dim s As String, t As String
s = "Привет" & ", " & "мир!"
WriteLn(s)
WriteLn(IntToStr(Length(s)))
WriteLn(Copy(s, 9, 3))
WriteLn(IntToStr(Pos("мир", s)))
WriteLn(UpperCase("Привет") & " " & LowerCase("МИР"))
WriteLn(NameCase("нОВЫЙ оТЧЁТ"))
WriteLn(s[1] & s[12])
t = ""
For i = Length(s) To 1 Step -1
  t = t & s[i]
Next
WriteLn(t)
If "абв" < "абг" Then WriteLn("less")
WriteLn("кавычка ' внутри")
