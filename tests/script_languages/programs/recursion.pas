function Fact(n: Integer): Integer;
begin
  if n <= 1 then
    Result := 1
  else
    Result := n * Fact(n - 1);
end;

function Fib(n: Integer): Integer;
begin
  if n < 2 then
    Result := n
  else
    Result := Fib(n - 1) + Fib(n - 2);
end;

procedure Countdown(n: Integer; var s: String);
begin
  if n = 0 then
    exit;
  s := s + IntToStr(n);
  Countdown(n - 1, s);
  s := s + '.';
end;

var
  s: String;
begin
  WriteLn(IntToStr(Fact(10)));
  WriteLn(IntToStr(Fib(15)));
  s := '';
  Countdown(4, s);
  WriteLn(s);
end.
