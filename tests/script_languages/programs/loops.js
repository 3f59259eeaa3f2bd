var i, j, n, x, sum, s;
sum = 0;
for (i = 1; i <= 5; i++) sum += i;
WriteLn("for: " + IntToStr(sum));
s = "";
for (i = 5; i >= 1; i--) s = s + IntToStr(i);
WriteLn("down: " + s);
x = 1;
while (x < 50) x *= 2;
WriteLn("while: " + IntToStr(x));
n = 0;
do n++; while (n * n <= 10);
WriteLn("repeat: " + IntToStr(n));
s = "";
for (i = 1; i <= 10; i++) {
  if (i % 2 == 0) continue;
  if (i > 5) break;
  s = s + IntToStr(i);
}
WriteLn("skip: " + s);
n = 0;
for (i = 1; i <= 3; i++)
  for (j = 1; j <= 3; j++)
    n++;
WriteLn("nested: " + IntToStr(n));
switch (n) {
  case 1..8: WriteLn("case: small");
  case 9, 10: WriteLn("case: nine or ten");
  default: WriteLn("case: large");
}
