// Procedure calls under recursion: what each activation sees of its
// parameters, locals and Result, and what the caller finds afterwards.
#include <gtest/gtest.h>

#include "tests/script/script_runner.h"

namespace fr {
namespace {

// One recursion or operand case: a PascalScript source run through runScript and the exact text it
// should print.
struct CallCase {
  const char* name;
  const char* source;
  const char* want;
};

// Each case prints the right text only if every activation keeps its own copy of what it writes.
// For example, Count(3, t) with t = 100 adds the locals 0, 1, 2 and 3 on the way back up, giving
// 106. Find(0) gets 2 from the third level by exit, which skips that level's * 10, then becomes 20
// and 200 above it. Deep(1) catches the error raised at level 3 and must still see its own mine =
// 100.
TEST(ScriptCalls, RecursionKeepsEachActivation) {
  // In the unset-local case, P(2) writes seen before assigning it: 0 at the top, then 2 and 1
  // carried down from each caller, then 0, 1 and 2 as restored values on the way out, giving
  // 021012. Mix('top', 3) calls Mix('s3', 2, '/'), then Mix(2, 1), then Mix('s1', 0, '/'), and
  // writes keep and sep innermost first: s1/2|s3/top|. Depth's Tagged must read tag as restored to
  // the current n after each deeper call returns, giving 0123.
  const CallCase cases[] = {
      {"string locals and parameters survive deeper calls",
       "function Rev(s: String): String; var head: String;\n"
       "begin if Length(s) <= 1 then Result := s else begin head := Copy(s, 1, 1);\n"
       "  Result := Rev(Copy(s, 2, Length(s) - 1)) + head; end; end;\n"
       "begin WriteLn(Rev('абвгд')); end.",
       "дгвба\n"},
      {"Result set before the recursive call is kept",
       "function F(n: Integer): Integer; begin Result := n; if n > 0 then Result := Result + F(n - 1); end;\n"
       "begin WriteLn(F(4)); end.",
       "10\n"},
      {"var parameter threaded through the recursion",
       "procedure Count(n: Integer; var total: Integer); var own: Integer;\n"
       "begin own := n; if n > 0 then Count(n - 1, total); total := total + own; end;\n"
       "var t: Integer; begin t := 100; Count(3, t); WriteLn(t); end.",
       "106\n"},
      {"default parameter in recursive calls",
       "function Sum(n: Integer; step: Integer = 1): Integer;\n"
       "begin if n <= 0 then Result := 0 else Result := Sum(n - step) + step * 10; end;\n"
       "begin WriteLn(Sum(4)); WriteLn(Sum(6, 2)); end.",
       "40\n60\n"},
      {"a local left unset starts with the caller's value",
       "procedure P(n: Integer); var seen: Integer;\n"
       "begin Write(seen); seen := n; if n > 0 then P(n - 1); Write(seen); end;\n"
       "begin P(2); end.",
       "021012"},
      {"mutual recursion",
       "function IsEven(n: Integer): Boolean; var k: Integer;\n"
       "begin k := n; if n = 0 then Result := True else Result := IsOdd(n - 1); if k <> n then Result := False; end;\n"
       "function IsOdd(n: Integer): Boolean; begin if n = 0 then Result := False else Result := IsEven(n - 1); end;\n"
       "begin WriteLn(IsEven(10)); WriteLn(IsEven(7)); end.",
       "True\nFalse\n"},
      {"nested procedure sees the innermost activation of its parent",
       "function Depth(n: Integer): String; var tag: String;\n"
       "  function Tagged: String; begin Result := tag; end;\n"
       "begin tag := IntToStr(n); if n > 0 then Result := Depth(n - 1) + Tagged else Result := Tagged; end;\n"
       "begin WriteLn(Depth(3)); end.",
       "0123\n"},
      {"exit in the middle of a recursion",
       "function Find(n: Integer): Integer; begin Result := -1; if n = 2 then begin Result := n; exit; end;\n"
       "  if n < 5 then Result := Find(n + 1); Result := Result * 10; end;\n"
       "begin WriteLn(Find(0)); end.",
       "200\n"},
      {"an exception caught halfway up restores the catcher's locals",
       "function Deep(n: Integer): Integer; var mine: Integer;\n"
       "begin mine := n * 100; if n = 3 then RaiseException('bottom');\n"
       "  if n = 1 then begin try Result := Deep(n + 1); except Result := mine; end; end\n"
       "  else Result := Deep(n + 1); end;\n"
       "begin WriteLn(Deep(0)); end.",
       "100\n"},
      {"arrays in locals are saved whole",
       "procedure Fill(n: Integer); var a: array[0..1] of Integer;\n"
       "begin a[0] := n; a[1] := n * 2; if n > 0 then Fill(n - 1); Write(a[0] + a[1]); Write(' '); end;\n"
       "begin Fill(2); end.",
       "0 3 6 "},
      {"a value changes kind between activations",
       "procedure Mix(v: Variant; n: Integer; sep: String = '|'); var keep: Variant;\n"
       "begin keep := v; if n > 0 then begin if n mod 2 = 0 then Mix(n, n - 1) else Mix('s' + IntToStr(n), n - 1, '/');\n"
       "  end; Write(keep); Write(sep); end;\n"
       "begin Mix('top', 3); end.",
       "s1/2|s3/top|"},
      {"many arguments while recursing",
       "function Spread(a, b, c, d, e, f, g: Integer): Integer;\n"
       "begin if a = 0 then Result := b + c + d + e + f + g else Result := Spread(a - 1, b, c, d, e, f, g + a) * 2; end;\n"
       "function Four(a: Integer; b, c, d: String): String;\n"
       "begin if a = 0 then Result := b + c + d else Result := Four(a - 1, c, d, b) + IntToStr(a); end;\n"
       "begin WriteLn(Spread(3, 1, 1, 1, 1, 1, 0)); WriteLn(Four(2, 'x', 'y', 'z')); end.",
       "88\nzxy12\n"},
      {"deep recursion well inside the call limit",
       "function Down(n: Integer): Integer; begin if n = 0 then Result := 0 else Result := Down(n - 1) + 1; end;\n"
       "begin WriteLn(Down(300)); end.",
       "300\n"},
  };
  // Spread's base level gives 1 * 5 + 6 = 11, then doubles through three levels to 22, 44 and 88.
  // Four rotates its strings twice, reaching zxy, then appends 1 and then 2.
  for (const CallCase& c : cases) EXPECT_EQ(runScript(c.source), c.want) << "case " << c.name;
}

// Traced: 2147483647 + 1 is 2147483648 and 2147483647 * 2 is 4294967294, both past the 32-bit
// range, so the expected text shows the value widened instead of wrapping.
TEST(ScriptCalls, OperandsKeepTheirMeaning) {
  // Operators and conditions read variables and constants in place; the
  // result must be what the general Variant operations give.
  const CallCase cases[] = {
      {"integer overflow widens",
       "var i: Variant; begin i := 2147483647; WriteLn(i + 1); WriteLn(i * 2); i := -2147483647; WriteLn(i - 2); end.",
       "2147483648\n4294967294\n-2147483649\n"},
      {"condition on a Variant holding text", "var v: Variant; begin v := '5'; if v > 3 then WriteLn('yes'); end.",
       "yes\n"},
      {"condition on a non-Boolean value", "var v: Variant; begin v := 1; if v then WriteLn('one'); end.", "one\n"},
      {"parameter given text through a Variant",
       "function Less(n: Integer): Boolean; begin Result := n < 2; end;\n"
       "var v: Variant; begin v := '1'; WriteLn(Less(v)); end.",
       "True\n"},
      {"assignment converts to the target's kind",
       "var v, w: Variant; i: Integer; s: String; begin v := '12'; i := v; w := 7; s := w; WriteLn(i + 1);\n"
       "WriteLn(s + '!'); s := w + 1; WriteLn(s + '!'); end.",
       "13\n7!\n8!\n"},
      {"break in the last statement of an inner block ends the loop body",
       "var i: Integer; begin for i := 1 to 5 do begin begin Write(i); if i = 2 then break; end; Write('-'); end;\n"
       "WriteLn; i := 0; while i < 3 do begin i := i + 1; begin if i = 2 then continue; end; Write(i); end; WriteLn; end.",
       "1-2\n13\n"},
      {"while and repeat conditions",
       "var i: Integer; begin i := 0; while i < 3 do i := i + 1; repeat i := i - 1 until i <= 1; WriteLn(i); end.",
       "1\n"},
  };
  // In the break case the loop prints 1-, then 2, and breaks before the second dash; in the
  // continue case i = 2 skips its Write, leaving 13.
  for (const CallCase& c : cases) EXPECT_EQ(runScript(c.source), c.want) << "case " << c.name;
}

TEST(ScriptCalls, HostsSeeVariablesLinesAndValues) {
  TfsScript s;
  s.AddRTTI();
  int lines = 0;
  int hostValue = 5;
  // The handler answers only for Limit, with whatever hostValue holds when the script reads it.
  // Limit was registered with 0, so r = Fib(5) = 5 shows the handler's value was the one used.
  s.OnGetVarValue = [&](const std::string& name, TfsVarType, const Variant&) {
    return name == "Limit" ? Variant(hostValue) : Variant::Null();
  };
  s.AddVariable("Limit", "Integer", Variant(0));
  s.Lines =
      "var r: Integer;\n"
      "function Fib(n: Integer): Integer;\n"
      "begin\n"
      "  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);\n"
      "end;\n"
      "begin\n"
      "  if Limit > 3 then r := Fib(Limit);\n"
      "end.";
  ASSERT_TRUE(s.Compile()) << s.ErrorMsg;
  s.Execute();
  EXPECT_EQ(s.Find("r")->Value.toInt(), 5) << "the host's value is used in conditions and arguments";

  // A line handler installed afterwards is called for every statement and
  // statement list, inside the procedure too: 3 in the main block; each of
  // the 15 calls of Fib(5) runs its body, the if and an assignment, and the
  // 7 that recurse an else list besides.
  s.OnRunLine = [&](TfsScript&, const std::string&, const std::string&) { ++lines; };
  // The handler is installed after Compile, so it must take effect for later runs without
  // recompiling.
  s.Execute();
  EXPECT_EQ(lines, 3 + 15 * 3 + 7);
  lines = 0;
  s.OnRunLine = nullptr;
  // With the handler removed, no lines are counted; setting hostValue to 6 without recompiling
  // gives Fib(6) = 8.
  hostValue = 6;
  s.Execute();
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(s.Find("r")->Value.toInt(), 8);

  // Called by the host, with a var parameter written back into the array.
  TfsScript c;
  c.AddRTTI();
  c.Lines =
      "procedure Acc(n: Integer; var total: Integer); begin if n > 0 then Acc(n - 1, total); total := total + n; end;\n"
      "begin end.";
  ASSERT_TRUE(c.Compile()) << c.ErrorMsg;
  // Element 0 is n and element 1 is total. Acc(4) adds 1 + 2 + 3 + 4 on the way out, so element 1
  // should read 10 after the call.
  Variant params = Variant::ArrayOf({Variant(4), Variant(0)});
  c.CallFunction1("Acc", params, true);
  EXPECT_EQ(params.element({1}).toInt(), 10);
}

}  // namespace
}  // namespace fr
