Sub Check(x)
  If x < 0 Then RaiseException("Отрицательное: " & IntToStr(x))
  WriteLn("ok " & IntToStr(x))
End Sub

Try
  Check(1)
  Check(-2)
  WriteLn("not reached")
Catch
  WriteLn("caught: " & ExceptionMessage)
End Try
n = 0
Try
  Try
    n = StrToInt("abc")
  Finally
    WriteLn("finally")
  End Try
Catch
  WriteLn("conversion failed")
End Try
WriteLn("end " & IntToStr(n))
