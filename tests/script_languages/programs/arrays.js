var a[5], m[3, 3], names[3], i, j, sum, s;
for (i = 0; i < 5; i++) a[i] = i * i;
sum = 0;
for (i = 0; i < 5; i++) sum += a[i];
WriteLn(IntToStr(sum));
for (i = 0; i < 3; i++)
  for (j = 0; j < 3; j++)
    m[i, j] = i * 3 + j;
WriteLn(IntToStr(m[2, 1]) + " " + IntToStr(m[1, 2]));
WriteLn(IntToStr(Length(a)));
names[0] = "Анна";
names[1] = "Борис";
names[2] = "Вера";
s = names[0];
for (i = 1; i < 3; i++) s = s + "-" + names[i];
WriteLn(s);
