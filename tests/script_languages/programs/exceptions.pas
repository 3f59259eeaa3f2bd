procedure Check(x: Integer);
begin
  if x < 0 then
    RaiseException('Отрицательное: ' + IntToStr(x));
  WriteLn('ok ' + IntToStr(x));
end;

var
  n: Integer;
begin
  try
    Check(1);
    Check(-2);
    WriteLn('not reached');
  except
    WriteLn('caught: ' + ExceptionMessage);
  end;
  n := 0;
  try
    try
      n := StrToInt('abc');
    finally
      WriteLn('finally');
    end;
  except
    WriteLn('conversion failed');
  end;
  WriteLn('end ' + IntToStr(n));
end.
