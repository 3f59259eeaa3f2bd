// Small scripts with their expected output, compile error or exception.
#include <gtest/gtest.h>

#include "tests/script/script_runner.h"

namespace fr {
namespace {

// One PascalScript case; want takes one of runScript's three result shapes.
struct ScriptCase {
  const char* name;
  const char* source;
  const char* want;  // output; "error L:C: message"; or output + "exception: message"
};

// Runs every case through runScript in one language. EXPECT_EQ carries on after a mismatch, so all
// failing cases are reported, each tagged with its name.
void runCases(const std::vector<ScriptCase>& cases, const std::string& language = "PascalScript") {
  for (const ScriptCase& c : cases) EXPECT_EQ(runScript(c.source, language), c.want) << "case " << c.name;
}

// Control flow, scopes, parameters, arrays, strings and exceptions in PascalScript, each checked
// against the exact printed text.
TEST(ScriptInterpreter, StatementsAndScopes) {
  // Traces worth knowing: after for i := 1 to 3 the variable holds 3, not 4. Repeat with i = 10
  // runs once, reaching 11 before checking i > 5. The case statement prints aabbcc for 1 to 6,
  // since 5 and 6 fall to else. An array[3] has no index 3, so a[3] raises. Length('Привет') is 6,
  // counting characters. Endless recursion becomes a catchable script exception with the text
  // Stack overflow. In the constant case, column 20 is the assigned c.
  runCases({
      {"empty program", "begin end.", ""},
      {"text after the final dot is ignored", "begin WriteLn(1) end. garbage (", "1\n"},
      {"recursion restores locals",
       "function F(n: Integer): Integer; var t: Integer; begin t := n; if n > 0 then F(n - 1); Result := t; end;\n"
       "begin WriteLn(F(5)); end.",
       "5\n"},
      {"for with an empty range runs no pass",
       "var i, n: Integer; begin n := 0; for i := 5 to 1 do n := n + 1; WriteLn(n); end.", "0\n"},
      {"for leaves the variable at the end value",
       "var i: Integer; begin for i := 1 to 3 do ; WriteLn(i); end.", "3\n"},
      {"downto", "var i: Integer; begin for i := 3 downto 1 do Write(i); end.", "321"},
      {"exit ends only the procedure",
       "procedure P; begin Write('a'); exit; Write('b'); end; begin P; WriteLn('c'); end.", "ac\n"},
      {"break in an if ends the loop",
       "var i: Integer; begin for i := 1 to 10 do begin if i = 3 then break; Write(i); end; WriteLn(''); end.",
       "12\n"},
      {"continue skips the rest of the pass",
       "var i: Integer; begin i := 0; while i < 5 do begin i := i + 1; if i mod 2 = 0 then continue; Write(i); end; end.",
       "135"},
      {"repeat runs at least once", "var i: Integer; begin i := 10; repeat i := i + 1; until i > 5; WriteLn(i); end.",
       "11\n"},
      {"procedure called above its declaration",
       "procedure A; begin B; end; procedure B; begin WriteLn('b'); end; begin A; end.", "b\n"},
      {"local hides global",
       "var x: Integer; procedure P; var x: String; begin x := 'in'; WriteLn(x); end; begin x := 1; P; WriteLn(x); end.",
       "in\n1\n"},
      {"var parameters", "procedure Swap(var a, b: Integer); var t: Integer; begin t := a; a := b; b := t; end;\n"
                         "var x, y: Integer; begin x := 1; y := 2; Swap(x, y); WriteLn(x); WriteLn(y); end.",
       "2\n1\n"},
      {"default parameter", "function F(a: Integer; b: Integer = 10): Integer; begin Result := a + b; end;\n"
                            "begin WriteLn(F(1)); WriteLn(F(1, 2)); end.",
       "11\n3\n"},
      {"case with lists, ranges and else",
       "var i: Integer; begin for i := 1 to 6 do case i of 1, 2: Write('a'); 3..4: Write('b'); else Write('c'); end; end.",
       "aabbcc"},
      {"case on strings", "var s: String; begin s := 'y'; case s of 'x': Write(1); 'y': Write(2); end; end.", "2"},
      {"nested functions see the enclosing scope",
       "var g: Integer; procedure Outer; procedure Inner; begin g := g + 1; end; begin Inner; Inner; end;\n"
       "begin g := 0; Outer; WriteLn(g); end.",
       "2\n"},
      {"arrays with bounds",
       "var a: array[1..3] of Integer; i, s: Integer; begin for i := 1 to 3 do a[i] := i * 10;\n"
       "s := 0; for i := 1 to 3 do s := s + a[i]; WriteLn(s); WriteLn(Length(a)); end.",
       "60\n3\n"},
      {"two-dimensional array",
       "var m: array[0..1, 0..1] of Integer; begin m[1, 0] := 7; WriteLn(m[1, 0]); end.", "7\n"},
      {"array index out of bounds", "var a: array[3] of Integer; begin a[3] := 1; end.",
       "exception: Variant array index out of bounds"},
      {"string characters are counted as characters",
       "var s: String; begin s := 'Привет'; WriteLn(Length(s)); WriteLn(s[2]); s[1] := 'п'; WriteLn(s); end.",
       "6\nр\nпривет\n"},
      {"with-less assignments of constants fail", "const c = 5; begin c := 1; end.",
       "error 1:20: Left side cannot be assigned to"},
      {"try except keeps going",
       "begin try RaiseException('boom'); WriteLn('not here'); except WriteLn(ExceptionMessage); end; WriteLn('after'); end.",
       "boom\nafter\n"},
      {"try finally runs and re-raises",
       "begin try try RaiseException('x'); finally WriteLn('cleanup'); end; except WriteLn('outer ' + ExceptionMessage); end; end.",
       "cleanup\nouter x\n"},
      {"finally runs on exit",
       "procedure P; begin try exit; finally WriteLn('f'); end; WriteLn('never'); end; begin P; end.", "f\n"},
      {"uncaught exception stops the program", "begin WriteLn('a'); RaiseException('stop'); WriteLn('b'); end.",
       "a\nexception: stop"},
      {"conversion error in the script", "begin WriteLn(StrToInt('12x')); end.",
       "exception: '12x' is not a valid integer value"},
      {"exception class name",
       "begin try WriteLn(StrToInt('q')); except WriteLn(ExceptionClassName); end; end.", "EConvertError\n"},
      {"runaway recursion is a script error", "procedure P; begin P; end; begin P; end.",
       "exception: Stack overflow"},
      {"recursion can be caught", "procedure P; begin P; end; begin try P; except WriteLn(ExceptionMessage); end; end.",
       "Stack overflow\n"},
      {"address of a procedure is its name", "procedure P; begin end; begin WriteLn(@P); end.", "P\n"},
  });
}

// Operator priority, short-circuit evaluation, numeric kinds and compile-time type checks.
TEST(ScriptInterpreter, Expressions) {
  // 1 + 2 * 3 is 7 and -2 * 3 is -6. not a = b reads as (not a) = b, which is True = True. True or
  // False and False is True because and binds first. In the short-circuit case F runs only for
  // True and F, so called is printed once, just before the third True. The two VarType literals
  // give different kinds: one is past the 32-bit range and one is at its top. Wrong mixes of
  // strings, numbers and Booleans are rejected when compiling, not at run time.
  runCases({
      {"priorities", "begin WriteLn(1 + 2 * 3); WriteLn((1 + 2) * 3); WriteLn(2 * 3 + 1); WriteLn(-2 * 3); end.",
       "7\n9\n7\n-6\n"},
      {"not binds before comparison", "var a, b: Boolean; begin a := False; b := True; WriteLn(not a = b); end.",
       "True\n"},
      {"and before or", "begin WriteLn(True or False and False); end.", "True\n"},
      {"division kinds", "begin WriteLn(7 / 2); WriteLn(7 div 2); WriteLn(7 mod 2); end.", "3.5\n3\n1\n"},
      {"integer division by zero", "begin WriteLn(1 div 0); end.", "exception: Division by zero"},
      {"short circuit with Booleans",
       "function F: Boolean; begin WriteLn('called'); Result := True; end;\n"
       "begin WriteLn(False and F); WriteLn(True or F); WriteLn(True and F); end.",
       "False\nTrue\ncalled\nTrue\n"},
      {"set membership", "var x: Integer; begin x := 4; WriteLn(x in [1, 3..5]); x := 2; WriteLn(x in [1, 3..5]); end.",
       "True\nFalse\n"},
      {"literal kinds", "begin WriteLn(VarType(3000000000)); WriteLn(VarType(2147483647)); WriteLn($FF); end.",
       "20\n3\n255\n"},
      {"string concatenation", "var s: String; begin s := 'a'; s := s + 'b' + 'c'; WriteLn(s); end.", "abc\n"},
      {"prefix concatenation", "var s: String; begin s := 'b'; s := 'a' + s; WriteLn(s); end.", "ab\n"},
      {"variant defers checks to run time", "var v: Variant; begin v := 1; WriteLn(v + 2); v := 'a'; WriteLn(v + 'b'); end.",
       "3\nab\n"},
      {"float arithmetic stays float", "var f: Extended; begin f := 1; f := f / 4; WriteLn(f); f := f * 2; WriteLn(f); end.",
       "0.25\n0.5\n"},
      {"integer overflow widens", "var v: Variant; begin v := 2147483647; v := v + 1; WriteLn(v); end.", "2147483648\n"},
      {"self increment in place", "var i: Integer; begin i := 1; i := i + i; i := 3 * i; WriteLn(i); end.", "6\n"},
      {"string minus string fails", "begin WriteLn('a' - 'b'); end.", "error 1:20: Incompatible types"},
      {"number plus string fails", "begin WriteLn(1 + 'x'); end.", "error 1:18: Incompatible types"},
      {"float into integer fails", "var i: Integer; begin i := 1.5; end.",
       "error 1:23: Incompatible types: 'Integer', 'Extended'"},
      {"boolean arithmetic fails", "begin WriteLn(True + 1); end.", "error 1:21: Incompatible types"},
      {"deep nesting is fine", "begin WriteLn(((((((((((1))))))))))); end.", "1\n"},
  });
}

// Compile errors carry 1-based line:column positions. In 'begin x := 1; end.' column 7 is the x,
// and in the redeclared case column 17 is the second i.
TEST(ScriptInterpreter, CompileErrors) {
  // Parameter counts and kinds for script procedures are checked when compiling, before anything
  // runs.
  runCases({
      {"undeclared", "begin x := 1; end.", "error 1:7: Undeclared identifier: 'x'"},
      {"redeclared", "var i: Integer; i: String; begin end.", "error 1:17: Identifier redeclared: 'i'"},
      {"unknown type", "var i: Foo; begin end.", "error 1:5: Unknown type: 'Foo'"},
      {"not enough parameters", "function F(a, b: Integer): Integer; begin end; begin F(1); end.",
       "error 1:55: Not enough actual parameters"},
      {"too many parameters", "procedure P(a: Integer); begin end; begin P(1, 2); end.",
       "error 1:44: Too many actual parameters"},
      {"argument kind", "procedure P(a: Integer); begin end; begin P('x'); end.",
       "error 1:44: Incompatible types: 'Integer', 'String'"},
      {"string members", "var s: String; begin s.Foo; end.", "error 1:27: Strings doesn't have properties or methods"},
      {"index on a number", "var i: Integer; begin i[1] := 2; end.", "error 1:25: Array type required"},
      {"for over a string", "var s: String; begin for s := 1 to 2 do ; end.",
       "error 1:22: For loop variable must be numeric variable"},
      {"syntax error from the parser", "begin x := ; end.", "error 1:12: Expression expected"},
  });
}

// The built-in library as scripts see it, with its exact text results and exception messages.
TEST(ScriptInterpreter, BuiltInFunctions) {
  // Round(2.5) is 2 and Round(3.5) is 4, so halves go to the even neighbour; Trunc and Int both
  // cut -1.7 to -1. Pos and Length count characters, so Pos('я', 'мя') is 2, and Length(12345) is
  // 5, the digits of the number. BoolToStr(True) gives -1. Format's %.2f turns 1.005 into 1.01,
  // and %5s pads x to five columns. Sqrt(-1) and a %d given text end as exceptions, not values.
  runCases({
      {"rounding", "begin WriteLn(Round(2.5)); WriteLn(Round(3.5)); WriteLn(Trunc(-1.7)); WriteLn(Int(-1.7)); end.",
       "2\n4\n-1\n-1\n"},
      {"name case", "begin WriteLn(NameCase('нОВЫЙ оТЧЁТ')); end.", "Новый Отчёт\n"},
      {"length of array and number",
       "var a: Variant; begin a := VarArrayCreate([0, 2], varVariant); WriteLn(Length(a)); WriteLn(Length(12345)); end.",
       "3\n5\n"},
      {"days in month", "begin WriteLn(DaysInMonth(2024, 2)); WriteLn(DaysInMonth(2023, 2)); end.", "29\n28\n"},
      {"copy and pos", "begin WriteLn(Copy('abcdef', 2, 3)); WriteLn(Pos('cd', 'abcdef')); WriteLn(Pos('я', 'мя')); end.",
       "bcd\n3\n2\n"},
      {"delete and insert",
       "var s: String; begin s := 'abcdef'; Delete(s, 2, 2); WriteLn(s); Insert('XY', s, 2); WriteLn(s); end.",
       "adef\naXYdef\n"},
      {"inc and dec", "var i: Integer; begin i := 5; Inc(i); Inc(i, 10); Dec(i); WriteLn(i); end.", "15\n"},
      {"case conversion", "begin WriteLn(Uppercase('abcЖё')); WriteLn(Lowercase('ABCЖЁ')); end.", "ABCЖЁ\nabcжё\n"},
      {"trim and compare", "begin WriteLn('[' + Trim('  x  ') + ']'); WriteLn(CompareText('abc', 'ABC')); end.",
       "[x]\n0\n"},
      {"chr and ord", "begin WriteLn(Chr(1046)); WriteLn(Ord('Ж')); end.", "Ж\n1046\n"},
      {"conversions", "begin WriteLn(IntToStr(42) + '!'); WriteLn(StrToInt('$10')); WriteLn(BoolToStr(True)); end.",
       "42!\n16\n-1\n"},
      {"format", "begin WriteLn(Format('%d|%s|%.2f|%5s', [7, 'ab', 1.005, 'x'])); end.", "7|ab|1.01|    x\n"},
      {"format float", "begin WriteLn(FormatFloat('#,##0.00', 1234.5)); end.", "1,234.50\n"},
      {"dates", "var y, m, d: Word; begin DecodeDate(EncodeDate(2024, 3, 5), y, m, d); WriteLn(y); WriteLn(m); WriteLn(d);\n"
                "WriteLn(FormatDateTime('dd.mm.yyyy', EncodeDate(2024, 3, 5))); WriteLn(DayOfWeek(EncodeDate(2024, 3, 5))); end.",
       "2024\n3\n5\n05.03.2024\n3\n"},
      {"validity checks", "begin WriteLn(ValidInt('12')); WriteLn(ValidInt('1.5')); WriteLn(ValidFloat('1.5')); end.",
       "True\nFalse\nTrue\n"},
      {"extract file path", "begin WriteLn(ExtractFilePath('/a/b/c.txt')); end.", "/a/b/\n"},
      {"set length", "var s: Variant; begin s := 'abcdef'; SetLength(s, 2); WriteLn(s); end.", "ab\n"},
      {"sqrt of a negative number", "begin WriteLn(Sqrt(-1)); end.", "exception: Invalid floating point operation"},
      {"format mismatch", "begin WriteLn(Format('%d', ['x'])); end.",
       "exception: Format '%d' invalid or incompatible with argument"},
  });
}

// The same kinds of program in the other syntaxes, each selected by its SyntaxType name.
TEST(ScriptInterpreter, OtherLanguages) {
  // The expected 10 is 0 + 1 + 2 + 3 + 4, and 55 is f(10) by doubly recursive Fibonacci. The 2
  // shows sw swapped x and y through its & parameters, and 0 is where the do-while stops counting
  // x down from 1.
  EXPECT_EQ(runScript("int f(int n) { if (n < 2) return n; return f(n - 1) + f(n - 2); }\n"
                      "void sw(int &a, int &b) { int t = a; a = b; b = t; }\n"
                      "{ int i, s = 0; for (i = 0; i < 5; i++) { s += i; } WriteLn(s); WriteLn(f(10));\n"
                      "  int x = 1, y = 2; sw(x, y); WriteLn(x);\n"
                      "  do { x--; } while (x > 0); WriteLn(x); }",
                      "D++Uvodur"),
            "10\n55\n2\n0\n");
  // x counts down from 5, and break leaves the loop when x reaches 2, so the last line is 2.
  EXPECT_EQ(runScript("function f(n) { if (n < 2) return n; return f(n - 1) + f(n - 2); }\n"
                      "var s = 0; for (var i = 0; i < 5; i++) s += i; WriteLn(s); WriteLn(f(10));\n"
                      "x = 5; while (x > 0) { x--; if (x == 2) break; } WriteLn(x);",
                      "JScript"),
            "10\n55\n2\n");
  // For 1 To 10 Step 2 adds 1, 3, 5, 7 and 9 for 25, Fib(10) is 55, and & joins the two strings.
  EXPECT_EQ(runScript("Function Fib(n)\n  If n < 2 Then\n    Return n\n  End If\n  Return Fib(n - 1) + Fib(n - 2)\n"
                      "End Function\nDim s = 0\nFor i = 1 To 10 Step 2\n  s = s + i\nNext\nWriteLn(s)\nWriteLn(Fib(10))\n"
                      "WriteLn(\"a\" & \"b\")\n",
                      "VivovEduvid"),
            "25\n55\nab\n");
  // runScript is called with the default PascalScript, and the #language line at the top switches
  // the script to JScript.
  EXPECT_EQ(runScript("#language JScript\nWriteLn(\"switched\");"), "switched\n");
}

}  // namespace
}  // namespace fr

namespace fr {
namespace {

// Very deep nesting of sums, brackets and blocks must come back as a compile error in runScript's
// text rather than ending the process.
TEST(ScriptInterpreter, DeepNestingEndsWithAnErrorNotACrash) {
  std::string longSum = "begin WriteLn(1";
  for (int i = 0; i < 5000; ++i) longSum += " + 1";
  longSum += "); end.";
  // rfind with position 0 can only match at the start, so this checks that the result begins with
  // "error ".
  EXPECT_EQ(runScript(longSum).rfind("error ", 0), 0u) << "a 5000-term sum";
  // runScript is run a second time here, and the message must say Expression too complex.
  EXPECT_NE(runScript(longSum).find("Expression too complex"), std::string::npos);

  std::string shortSum = "begin WriteLn(1";
  for (int i = 0; i < 500; ++i) shortSum += " + 1";
  shortSum += "); end.";
  // 1 plus 500 more ones is 501, so this depth must still compile and run.
  EXPECT_EQ(runScript(shortSum), "501\n");

  // 3000 opening brackets around one literal, closed by 3000 more.
  std::string parens = "begin WriteLn(" + std::string(3000, '(') + "1" + std::string(3000, ')') + "); end.";
  EXPECT_EQ(runScript(parens).rfind("error ", 0), 0u) << "3000 nested brackets";

  std::string blocks = "begin ";
  for (int i = 0; i < 3000; ++i) blocks += "begin ";
  for (int i = 0; i < 3000; ++i) blocks += "end; ";
  blocks += "end.";
  // 3000 begin/end pairs inside the outer block, all expected to be refused when compiling.
  EXPECT_EQ(runScript(blocks).rfind("error ", 0), 0u) << "3000 nested blocks";
}

}  // namespace
}  // namespace fr

namespace fr {
namespace {

// Like runCases, but each case names its own language.
void runLanguageCases(const std::vector<LanguageCase>& cases) {
  for (const LanguageCase& c : cases) EXPECT_EQ(runScript(c.source, c.language), c.want) << "case " << c.name;
}

// Null on either side of any arithmetic operator gives Null, shown by VarType printing 1 in every
// language. Assigning such a result to a String variable makes it print as empty. VivovEduvid's &
// instead reads Null as empty text, giving xy.
TEST(ScriptInterpreter, NullWithAnyOperandIsNull) {
  runLanguageCases({
      {"string plus Null", "PascalScript", "begin WriteLn(VarType('x' + Null)); WriteLn(VarType(Null + 'x')); end.",
       "1\n1\n"},
      {"every arithmetic operator", "PascalScript",
       "var v: Variant; begin v := 'x'; WriteLn(VarType(v - Null)); WriteLn(VarType(v * Null)); WriteLn(VarType(v / Null));\n"
       "WriteLn(VarType(v div Null)); WriteLn(VarType(v mod Null)); end.",
       "1\n1\n1\n1\n1\n"},
      {"in place on a string variable", "PascalScript",
       "var s: String; begin s := 'abc'; s := s + Null; WriteLn('[' + s + ']'); end.", "[]\n"},
      {"in place on a Variant", "PascalScript", "var v: Variant; begin v := 'abc'; v := v + Null; WriteLn(VarType(v)); end.",
       "1\n"},
      {"Null plus a number", "PascalScript", "begin WriteLn(VarType(Null + 1)); end.", "1\n"},
      {"JScript", "JScript", "WriteLn(VarType(\"x\" + null));", "1\n"},
      {"VivovEduvid", "VivovEduvid", "Dim v = \"x\" + Null\nWriteLn(VarType(v))\n", "1\n"},
      {"concatenation reads Null as empty", "VivovEduvid", "WriteLn(\"x\" & Null & \"y\")\n", "xy\n"},
  });
}

// A minus sign may open any operand, not only the first of an expression,
// and binds tighter than every binary operator.
TEST(ScriptInterpreter, MinusSignAfterAnOperator) {
  // 10 div -3 and VivovEduvid's backslash division both give -3, cutting toward zero. -(4) - -2 *
  // -3 is -4 - 6 = -10. -9223372036854775807 div -1 yields 9223372036854775807, the top of the
  // 64-bit range, without overflow. 1 < -2 is False, showing that the minus after < belongs to the
  // 2.
  runLanguageCases({
      {"PascalScript", "PascalScript",
       "begin WriteLn(5 * -1); WriteLn(5 - -1); WriteLn(2 * -3 + 10); WriteLn(10 div -3); WriteLn(-(4) - -2 * -3);\n"
       "WriteLn(-9223372036854775807 div -1); WriteLn(1 < -2); end.",
       "-5\n6\n4\n-3\n-10\n9223372036854775807\nFalse\n"},
      {"JScript", "JScript", "WriteLn(5 * -1); WriteLn(5 - -1); WriteLn(2 * -3 + 10); WriteLn(-(4) - -2 * -3);",
       "-5\n6\n4\n-10\n"},
      {"D++Uvodur", "D++Uvodur", "{ WriteLn(5 * -1); WriteLn(2 * -3 + 10); WriteLn(-(4) - -2 * -3); }", "-5\n4\n-10\n"},
      {"VivovEduvid", "VivovEduvid", "WriteLn(5 * -1)\nWriteLn(10 \\ -3)\nWriteLn(-(4) - -2 * -3)\n", "-5\n-3\n-10\n"},
  });
}

// String and Char results start as empty text in every call, so appending to Result works. F(2)
// builds 2, then 1 and 0 from the nested calls, giving 210, and the next call F(1) starts afresh
// with 10. An Integer Result plus 1 prints 1, and a Variant function that sets nothing prints
// VarType 0.
TEST(ScriptInterpreter, StringFunctionResultStartsEmpty) {
  runLanguageCases({
      {"append to Result", "PascalScript",
       "function F: String; begin Result := Result + 'x'; end; begin WriteLn(F + F); end.", "xx\n"},
      {"every call starts afresh", "PascalScript",
       "function F(n: Integer): String; begin Result := Result + IntToStr(n); if n > 0 then Result := Result + F(n - 1); end;\n"
       "begin WriteLn(F(2)); WriteLn(F(1)); end.",
       "210\n10\n"},
      {"Char result", "PascalScript", "function C: Char; begin Result := Result + 'z'; end; begin WriteLn(C); end.", "z\n"},
      {"other kinds start unassigned", "PascalScript",
       "function I: Integer; begin Result := Result + 1; end; function V: Variant; begin end;\n"
       "begin WriteLn(I); WriteLn(VarType(V)); end.",
       "1\n0\n"},
      {"VivovEduvid", "VivovEduvid", "Function F As String\n  Result = Result + \"x\"\nEnd Function\nWriteLn(F() & F())\n",
       "xx\n"},
  });
}

// An open array parameter keeps the bounds of the array passed in: x declared 1..3 gives Low 1 and
// High 3, printing 789 and then length 3. A constructed [4, 5, 6] is indexed from 0, and so is
// array[2] of String. Low and High also take strings, counting characters, so High('абв') is 3,
// while a plain number raises Variant is not an array. In the VivovEduvid case a[2] + Length(a) is
// 5 + 3 = 8.
TEST(ScriptInterpreter, ArrayParametersIndexLikeTheArrayPassedIn) {
  runLanguageCases({
      {"open array with its bounds", "PascalScript",
       "procedure P(a: array of Integer); var i: Integer; begin for i := Low(a) to High(a) do Write(a[i]); WriteLn(Length(a)); end;\n"
       "var x: array[1..3] of Integer; begin x[1] := 7; x[2] := 8; x[3] := 9; P(x); end.",
       "7893\n"},
      {"a constructed array", "PascalScript",
       "function Sum(const a: array of Integer): Integer; var i: Integer; begin Result := 0;\n"
       "for i := 0 to High(a) do Result := Result + a[i]; end; begin WriteLn(Sum([4, 5, 6])); end.",
       "15\n"},
      {"var open array writes back", "PascalScript",
       "procedure Fill(var a: array of String); begin a[0] := 'set'; end;\n"
       "var x: array[2] of String; begin Fill(x); WriteLn(x[0]); end.",
       "set\n"},
      {"out of its bounds", "PascalScript",
       "procedure P(a: array of Integer); begin WriteLn(a[5]); end; var x: array[3] of Integer; begin P(x); end.",
       "exception: Variant array index out of bounds"},
      {"a number is no array", "PascalScript", "procedure P(a: array of Integer); begin end; begin P(5); end.",
       "error 1:53: Incompatible types: 'Array', 'Integer'"},
      {"Low and High of a string", "PascalScript", "begin WriteLn(Low('abc')); WriteLn(High('абв')); end.", "1\n3\n"},
      {"Low of a number", "PascalScript", "begin WriteLn(Low(5)); end.", "exception: Variant is not an array"},
      {"VivovEduvid", "VivovEduvid",
       "Sub P(a[1] As Integer)\n  WriteLn(a[2] + Length(a))\nEnd Sub\nDim x[3] As Integer\nx[2] = 5\nP(x)\n", "8\n"},
  });
}

// FloatToStr writes exponent form with a bare E and no plus sign or padding. 1e20 gives 1E20,
// while 1e15 - 1 stays plain with 15 digits; 0.0001 stays plain, but 0.00001 becomes 1E-5.
// Format's %g gives the same text for the same values.
TEST(ScriptInterpreter, FloatToStrWritesOneExponentForm) {
  runLanguageCases({
      {"large, small and plain", "PascalScript",
       "begin WriteLn(FloatToStr(1e20)); WriteLn(FloatToStr(1.5e-7)); WriteLn(FloatToStr(-2.5e15)); WriteLn(FloatToStr(1e15 - 1));\n"
       "WriteLn(FloatToStr(0.0001)); WriteLn(FloatToStr(0.00001)); WriteLn(FloatToStr(0.5)); end.",
       "1E20\n1.5E-7\n-2.5E15\n999999999999999\n0.0001\n1E-5\n0.5\n"},
      {"Format's %g agrees", "PascalScript", "begin WriteLn(Format('%g|%g', [1e20, -2.5e15])); end.", "1E20|-2.5E15\n"},
      {"JScript", "JScript", "WriteLn(FloatToStr(1e20) + \" \" + FloatToStr(1.5e-7));", "1E20 1.5E-7\n"},
  });
}

// Input meant to break the interpreter: byte-order marks, string indexes out of range, and
// allocations too large to satisfy.
TEST(ScriptInterpreter, HostileInput) {
  // A leading byte-order mark is skipped both for running and for positions, so the undeclared x
  // still reports 1:7, and it may come before a #language line. String indexes run from 1 to the
  // character count: 'abc'[3] is c, while 0, -1 and 4 raise String index out of bounds, catchable
  // as EVariantError. 'жук'[3] is its third letter. Huge SetLength calls and endless doubling
  // raise Out of memory, and the doubling case shows the script keeps running after catching
  // EOutOfMemory.
  runLanguageCases({
      {"byte-order mark", "PascalScript", "\xEF\xBB\xBF" "begin WriteLn('bom'); end.", "bom\n"},
      {"positions after a byte-order mark", "PascalScript", "\xEF\xBB\xBF" "begin x := 1; end.",
       "error 1:7: Undeclared identifier: 'x'"},
      {"byte-order mark before a language line", "PascalScript", "\xEF\xBB\xBF#language JScript\nWriteLn(1);", "1\n"},
      {"string index past the end", "PascalScript", "var s: String; begin s := 'abc'; WriteLn(s[3]); WriteLn(s[4]); end.",
       "c\nexception: String index out of bounds"},
      {"string index zero", "PascalScript", "var s: String; begin s := 'abc'; WriteLn(s[0]); end.",
       "exception: String index out of bounds"},
      {"string index of a Variant", "PascalScript", "var v: Variant; begin v := 'ab'; WriteLn(v[-1]); end.",
       "exception: String index out of bounds"},
      {"writing past the end", "PascalScript", "var s: String; begin s := 'abc'; s[4] := 'x'; end.",
       "exception: String index out of bounds"},
      {"caught like an array index", "PascalScript",
       "var s: String; begin s := ''; try s[1] := 'x'; except WriteLn(ExceptionClassName + ': ' + ExceptionMessage); end; end.",
       "EVariantError: String index out of bounds\n"},
      {"national letters count as characters", "PascalScript", "var s: String; begin s := 'жук'; WriteLn(s[3]); WriteLn(s[4]); end.",
       "к\nexception: String index out of bounds"},
      {"JScript string index", "JScript", "var s = \"abc\"; WriteLn(s[4]);", "exception: String index out of bounds"},
      {"a huge SetLength", "PascalScript", "var s: String; begin SetLength(s, 2000000000); end.", "exception: Out of memory"},
      {"a huge SetLength of an array", "PascalScript",
       "var a: Variant; begin a := VarArrayCreate([0, 1], varVariant); SetLength(a, 100000000); end.",
       "exception: Out of memory"},
      {"a string doubling without end, caught", "PascalScript",
       "var s: String; begin s := 'x'; try while True do s := s + s; except WriteLn(ExceptionClassName); end;\n"
       "s := ''; WriteLn('still running'); end.",
       "EOutOfMemory\nstill running\n"},
  });
}

}  // namespace
}  // namespace fr
