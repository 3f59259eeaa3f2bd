var
  a: array[0..4] of Integer;
  m: array[0..2, 0..2] of Integer;
  names: array[0..2] of String;
  i, j, sum: Integer;
  s: String;
begin
  for i := 0 to 4 do
    a[i] := i * i;
  sum := 0;
  for i := 0 to 4 do
    sum := sum + a[i];
  WriteLn(IntToStr(sum));
  for i := 0 to 2 do
    for j := 0 to 2 do
      m[i, j] := i * 3 + j;
  WriteLn(IntToStr(m[2, 1]) + ' ' + IntToStr(m[1, 2]));
  WriteLn(IntToStr(Length(a)));
  names[0] := 'Анна';
  names[1] := 'Борис';
  names[2] := 'Вера';
  s := names[0];
  for i := 1 to 2 do
    s := s + '-' + names[i];
  WriteLn(s);
end.
