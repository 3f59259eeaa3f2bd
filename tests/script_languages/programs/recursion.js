function Fact(n) {
  if (n <= 1) return 1;
  return n * Fact(n - 1);
}

function Fib(n) {
  if (n < 2) return n;
  return Fib(n - 1) + Fib(n - 2);
}

function Countdown(n, &s) {
  if (n == 0) return;
  s = s + IntToStr(n);
  Countdown(n - 1, s);
  s = s + ".";
}

var s = "";
WriteLn(IntToStr(Fact(10)));
WriteLn(IntToStr(Fib(15)));
Countdown(4, s);
WriteLn(s);
