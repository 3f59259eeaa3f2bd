function Check(x) {
  if (x < 0) RaiseException("Отрицательное: " + IntToStr(x));
  WriteLn("ok " + IntToStr(x));
}

var n = 0;
try {
  Check(1);
  Check(-2);
  WriteLn("not reached");
} except {
  WriteLn("caught: " + ExceptionMessage);
}
try {
  try {
    n = StrToInt("abc");
  } finally {
    WriteLn("finally");
  }
} except {
  WriteLn("conversion failed");
}
WriteLn("end " + IntToStr(n));
