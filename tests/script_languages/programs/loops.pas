var
  i, j, n, x, sum: Integer;
  s: String;
begin
  sum := 0;
  for i := 1 to 5 do
    sum := sum + i;
  WriteLn('for: ' + IntToStr(sum));
  s := '';
  for i := 5 downto 1 do
    s := s + IntToStr(i);
  WriteLn('down: ' + s);
  x := 1;
  while x < 50 do
    x := x * 2;
  WriteLn('while: ' + IntToStr(x));
  n := 0;
  repeat
    n := n + 1;
  until n * n > 10;
  WriteLn('repeat: ' + IntToStr(n));
  s := '';
  for i := 1 to 10 do
  begin
    if i mod 2 = 0 then
      continue;
    if i > 5 then
      break;
    s := s + IntToStr(i);
  end;
  WriteLn('skip: ' + s);
  n := 0;
  for i := 1 to 3 do
    for j := 1 to 3 do
      n := n + 1;
  WriteLn('nested: ' + IntToStr(n));
  case n of
    1..8: WriteLn('case: small');
    9, 10: WriteLn('case: nine or ten');
  else
    WriteLn('case: large');
  end;
end.
