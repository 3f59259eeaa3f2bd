var
  s, t: String;
  i: Integer;
begin
  s := 'Привет' + ', ' + 'мир!';
  WriteLn(s);
  WriteLn(IntToStr(Length(s)));
  WriteLn(Copy(s, 9, 3));
  WriteLn(IntToStr(Pos('мир', s)));
  WriteLn(UpperCase('Привет') + ' ' + LowerCase('МИР'));
  WriteLn(NameCase('нОВЫЙ оТЧЁТ'));
  WriteLn(s[1] + s[12]);
  t := '';
  for i := Length(s) downto 1 do
    t := t + s[i];
  WriteLn(t);
  if 'абв' < 'абг' then
    WriteLn('less');
  WriteLn('кавычка '' внутри');
end.
