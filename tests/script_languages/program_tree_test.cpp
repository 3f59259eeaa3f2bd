// Small programs in each language against the program tree they must give,
// and broken ones against the first syntax error and where it is reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/il_parser.h"
#include "tests/script_languages/tree_text.h"

namespace fr {
namespace {

using tree_text::Crlf;
using tree_text::ParseIn;

// Each constant names a grammar for ParseIn and SelectLanguage.
const std::string kCpp = "D++Uvodur";
const std::string kBasic = "VivovEduvid";
const std::string kJs = "JScript";

// One parse that must succeed. what names the case in failure traces, src is the program text, and
// tree is the expected program tree as one string. In that string a node lists its children in
// parentheses, and a leaf appears as name=value.
struct TreeCase {
  std::string what;
  std::string language;
  std::string src;
  // Compared as one whole string, so spacing, order and nesting must all match exactly.
  std::string tree;
};

void ExpectTrees(const std::vector<TreeCase>& cases) {
  for (const TreeCase& c : cases) {
    // The trace includes the source itself, so a multi-line case shows its full text in every
    // failure message.
    SCOPED_TRACE(c.language + ": " + c.what + "\n" + c.src);
    // The result carries Ok, Tree, ErrorMsg, ErrorPos and Types, which are the only fields this
    // file reads.
    const auto r = ParseIn(c.language, c.src);
    // The tree is still compared after a failed parse, so both the first error and what was built
    // are shown.
    EXPECT_TRUE(r.Ok) << r.ErrorMsg << " at " << r.ErrorPos;
    EXPECT_EQ(r.Tree, c.tree);
  }
}

// One parse that must fail. msg is compared as the exact full message. pos is line:column, both
// counted from 1.
struct ErrorCase {
  std::string what;
  std::string language;
  std::string src;
  std::string msg;
  std::string pos;  // empty: not checked
};

void ExpectErrors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.language + ": " + c.what + "\n" + c.src);
    const auto r = ParseIn(c.language, c.src);
    // The tree is printed so that an unexpected success shows what the parser built.
    EXPECT_FALSE(r.Ok) << r.Tree;
    EXPECT_EQ(r.ErrorMsg, c.msg);
    // An empty pos skips only the position check. The message is always compared.
    if (!c.pos.empty()) {
      EXPECT_EQ(r.ErrorPos, c.pos);
    }
  }
}

// Operators come out under word names: && as and, || as or, ! as not, != as <>, == as =, % as mod,
// << as shl, >> as shr, and ^ as xor. 0xFF becomes $FF. A parenthesised group keeps op=( and op=)
// around a nested expr, and a leading minus becomes unminus.
TEST(CppTree, Statements) {
  // Compound assignments keep the target and add a modificator, and a bare ++ or -- becomes a
  // callstmt. A for loop gives cppforstmt with its start and step parts each wrapped in
  // compoundstmt, and an empty part becomes compoundstmt(empty). do-while gives repeatstmt with a
  // trailing inverse. In switch, case values form a set, 3..5 adds range=. between two exprs, and
  // default leaves its statement bare. A field reference <ds."F"> turns into a Get call with the
  // quoted text as its string argument.
  ExpectTrees({
      {"hex literal", kCpp, "{ x = 0xFF; }", "compoundstmt(assignstmt(dsgn(node=x) expr(number=$FF)))"},
      {"logical operators", kCpp, "{ y = a && b || !c; }",
       "compoundstmt(assignstmt(dsgn(node=y) expr(dsgn(node=a) op=and dsgn(node=b) op=or op=not dsgn(node=c))))"},
      {"comparisons", kCpp, "{ z = a != b; w = a == 1; v = a <= b; }",
       "compoundstmt(assignstmt(dsgn(node=z) expr(dsgn(node=a) op=<> dsgn(node=b)))"
       " assignstmt(dsgn(node=w) expr(dsgn(node=a) op== number=1))"
       " assignstmt(dsgn(node=v) expr(dsgn(node=a) op=<= dsgn(node=b))))"},
      {"mod, shifts and xor", kCpp, "{ z = a % b << 1 >> 2 ^ c; }",
       "compoundstmt(assignstmt(dsgn(node=z) expr(dsgn(node=a) op=mod dsgn(node=b) op=shl number=1 op=shr number=2"
       " op=xor dsgn(node=c))))"},
      {"unary minus and parentheses", kCpp, "{ x = -(a + 1) * 2; }",
       "compoundstmt(assignstmt(dsgn(node=x) expr(op=unminus op=( expr(dsgn(node=a) op=+ number=1) op=) op=* number=2)))"},
      {"compound assignment and increments", kCpp, "{ x += 2; x -= 1; x *= 3; x /= 4; i++; j--; }",
       "compoundstmt(assignstmt(dsgn(node=x) modificator=+ expr(number=2))"
       " assignstmt(dsgn(node=x) modificator=- expr(number=1))"
       " assignstmt(dsgn(node=x) modificator=* expr(number=3))"
       " assignstmt(dsgn(node=x) modificator=/ expr(number=4))"
       " callstmt(dsgn(node=i) modificator=+) callstmt(dsgn(node=j) modificator=-))"},
      {"for loop", kCpp, "{ for (i = 0; i < 3; i++) s += i; }",
       "compoundstmt(cppforstmt(compoundstmt(assignstmt(dsgn(node=i) expr(number=0)))"
       " expr(dsgn(node=i) op=< number=3) compoundstmt(callstmt(dsgn(node=i) modificator=+))"
       " assignstmt(dsgn(node=s) modificator=+ expr(dsgn(node=i)))))"},
      {"for loop with a declaration and two steps", kCpp, "{ for (int i = 0; i < 3; i++, j--) {} }",
       "compoundstmt(cppforstmt(compoundstmt(var(type=int ident=i init(expr(number=0))))"
       " expr(dsgn(node=i) op=< number=3)"
       " compoundstmt(callstmt(dsgn(node=i) modificator=+) callstmt(dsgn(node=j) modificator=-)) compoundstmt))"},
      {"for loop with empty parts", kCpp, "{ for (; x; ) break; }",
       "compoundstmt(cppforstmt(compoundstmt(empty) expr(dsgn(node=x)) compoundstmt(empty) break))"},
      {"do while", kCpp, "{ do x++; while (x < 5); }",
       "compoundstmt(repeatstmt(callstmt(dsgn(node=x) modificator=+) expr(dsgn(node=x) op=< number=5) inverse))"},
      {"while", kCpp, "{ while (i < 3) { i++; } }",
       "compoundstmt(whilestmt(expr(dsgn(node=i) op=< number=3) compoundstmt(callstmt(dsgn(node=i) modificator=+))))"},
      {"if else", kCpp, "{ if (a) b(); else { c = 1; } }",
       "compoundstmt(ifstmt(expr(dsgn(node=a)) thenstmt(callstmt(dsgn(node=b)))"
       " elsestmt(compoundstmt(assignstmt(dsgn(node=c) expr(number=1))))))"},
      {"switch", kCpp, "{ switch (x) { case 1: y = 1; case 2, 3: y = 2; default: y = 0; } }",
       "compoundstmt(casestmt(expr(dsgn(node=x)) caseselector(set(expr(number=1)) assignstmt(dsgn(node=y) expr(number=1)))"
       " caseselector(set(expr(number=2) expr(number=3)) assignstmt(dsgn(node=y) expr(number=2)))"
       " assignstmt(dsgn(node=y) expr(number=0))))"},
      {"set with a range", kCpp, "{ if (x in [1, 3..5]) y(); }",
       "compoundstmt(ifstmt(expr(dsgn(node=x) op=in set(expr(number=1) expr(number=3) range=. expr(number=5)))"
       " thenstmt(callstmt(dsgn(node=y)))))"},
      {"try except and try finally", kCpp, "{ try { x = 1; } except { x = 2; } try { } finally { } }",
       "compoundstmt(trystmt(compoundstmt(assignstmt(dsgn(node=x) expr(number=1)))"
       " exceptstmt(compoundstmt(assignstmt(dsgn(node=x) expr(number=2)))))"
       " trystmt(compoundstmt finallystmt(compoundstmt)))"},
      {"new and delete", kCpp, "{ o = new TList; delete o; }",
       "compoundstmt(assignstmt(dsgn(node=o) expr(new(dsgn(node=TList)))) delete(dsgn(node=o)))"},
      {"break, continue, exit and return", kCpp, "{ break; continue; exit; return; }",
       "compoundstmt(break continue exit return)"},
      {"members, calls and indices", kCpp, "{ o.Items.Add(1); a[1][2] = a[0, 1]; p = &f; }",
       "compoundstmt(callstmt(dsgn(node=o node=Items node=Add expr(number=1)))"
       " assignstmt(dsgn(node=a node=[ expr(number=1) expr(number=2)) expr(dsgn(node=a node=[ expr(number=0) expr(number=1))))"
       " assignstmt(dsgn(node=p) expr(dsgn(addr=& node=f))))"},
      {"report field reference", kCpp, "{ v = <ds.\"F\">; }",
       "compoundstmt(assignstmt(dsgn(node=v) expr(dsgn(node=Get expr(string='ds.\"F\"')))))"},
      {"empty statements and comments", kCpp, "{ ; /* block */ x = 1; // to the end\n }",
       "compoundstmt(empty assignstmt(dsgn(node=x) expr(number=1)))"},
      {"backslash escapes", kCpp, "{ s = \"a\\\"b\\x41\\n\"; }",
       "compoundstmt(assignstmt(dsgn(node=s) expr(string='a\"bA\n')))"},
      {"Cyrillic text and names", kCpp, "{ Имя = \"Привет, мир\"; }",
       "compoundstmt(assignstmt(dsgn(node=Имя) expr(string='Привет, мир')))"},
      {"capitalised keyword is a plain name", kCpp, "{ While(x); }",
       "compoundstmt(callstmt(dsgn(node=While expr(dsgn(node=x)))))"},
  });
}

// Declarations before the main block come before its compoundstmt in the tree. Each array
// dimension is a dim node, a reference parameter carries varparam=& and its default an init, and
// #define N 10 gives a const node.
TEST(CppTree, Declarations) {
  ExpectTrees({
      {"variables with arrays and initial values", kCpp, "int a = 1, b[3]; {}",
       "var(type=int ident=a init(expr(number=1)) ident=b array(dim(expr(number=3)))) compoundstmt"},
      {"two-dimensional array", kCpp, "int m[2][3]; {}",
       "var(type=int ident=m array(dim(expr(number=2)) dim(expr(number=3)))) compoundstmt"},
      {"function with a reference and a defaulted parameter", kCpp,
       "float f(int x, int &y = 2) { return x * y; } { a = f(a, b); }",
       "function(type=float name=f parameters(var(type=int ident=x) var(type=int varparam=& ident=y init(expr(number=2))))"
       " compoundstmt(return(expr(dsgn(node=x) op=* dsgn(node=y)))))"
       " compoundstmt(assignstmt(dsgn(node=a) expr(dsgn(node=f expr(dsgn(node=a)) expr(dsgn(node=b))))))"},
      {"define", kCpp, "#define N 10\n{ x = N; }",
       "const(ident=N expr(number=10)) compoundstmt(assignstmt(dsgn(node=x) expr(dsgn(node=N))))"},
      {"local declaration statement", kCpp, "{ int i = 0; }",
       "compoundstmt(var(type=int ident=i init(expr(number=0))))"},
  });
}

// Positions point at the token where parsing stopped. In "{ If (a) b(); }" the capitalised If is
// read as a call, so column 10, the b after If (a), is where ';' is missing. In the Cyrillic case
// each of the six letters counts once, which puts the + at column 16 rather than 22 bytes in.
TEST(CppTree, SyntaxErrors) {
  // Messages spell keywords in capitals, as in 'WHILE' expected, while this grammar's source
  // spells them in lower case.
  ExpectErrors({
      {"missing expression", kCpp, "{ x = ; }", "Expression expected", "1:7"},
      {"keywords are lower case only", kCpp, "{ If (a) b(); }", "';' expected", "1:10"},
      {"missing semicolon", kCpp, "{ x = 1 }", "';' expected", "1:9"},
      {"unclosed block", kCpp, "{ x = 1;", "'}' expected", ""},
      {"no main block", kCpp, "x = 1;", "'{' expected", "1:1"},
      {"if without parenthesis", kCpp, "{ if a) b(); }", "'(' expected", "1:6"},
      {"do without while", kCpp, "{ do x++; until (x); }", "'WHILE' expected", "1:11"},
      {"try without handler", kCpp, "{ try { } }", "'FINALLY' or 'EXCEPT' expected", "1:11"},
      {"misspelt directive", kCpp, "#inclde \"a\"\n{ }", "'DEFINE' expected", "1:2"},
      {"unclosed condition", kCpp, "{ while (x y(); }", "')' expected", ""},
      {"unclosed call", kCpp, "{ f(1; }", "')' expected", ""},
      {"switch without block", kCpp, "{ switch (x) case 1: ; }", "'{' expected", ""},
      {"case without colon", kCpp, "{ switch (x) { case 1 y(); } }", "':' expected", ""},
      {"unclosed index", kCpp, "{ a[1 = 2; }", "']' expected", ""},
      {"unclosed field reference", kCpp, "{ v = <ds.\"F\"; }", "'>' expected", ""},
      {"parameter without name", kCpp, "int f(int ) { } { }", "Identifier expected", ""},
      {"unterminated string", kCpp, "{ s = \"abc; }", "Expression expected", "1:7"},
      {"columns count letters, not bytes", kCpp, "{ s = \"Привет\" + ; }", "';' expected", "1:16"},
      {"error position on a later line", kCpp, "{\n  x = 1;\n  y = ;\n}", "Expression expected", "3:7"},
      // Code after the main block is reported, not dropped.
      {"spare closing brace", kCpp, "{ x = 1; }\n}", "Statement expected", "2:1"},
      {"statement after the main block", kCpp, "{ x = 1; }\ny = 2;", "Statement expected", "2:1"},
  });
}

TEST(BasicTree, Statements) {
  // ElseIf nests a further ifstmt inside elsestmt. For with Step gives vbforstmt with the
  // variable, start, end and step. Loop Until gives repeatstmt without inverse, and Loop While
  // gives it with inverse. Case Else leaves a bare compoundstmt. Function and Sub bodies are
  // followed by an added exit, and ByRef adds a varparams marker. & maps to strcat, the backslash
  // operator to div, and a doubled quote to one quote.
  ExpectTrees({
      {"last line without a line end", kBasic, "WriteLn(1)",
       "compoundstmt(callstmt(dsgn(node=WriteLn expr(number=1))))"},
      {"block ending on the last line without a line end", kBasic, Crlf("If x Then\n  y = 1\nEnd If"),
       "compoundstmt(ifstmt(expr(dsgn(node=x)) thenstmt(compoundstmt(assignstmt(dsgn(node=y) expr(number=1))))))"},
      {"comment on the last line without a line end", kBasic, Crlf("x = 1\ny = 2 ' tail"),
       "compoundstmt(assignstmt(dsgn(node=x) expr(number=1)) assignstmt(dsgn(node=y) expr(number=2)))"},
      {"names beginning with the comment word", kBasic, Crlf("remaining = 1\nx = remainder\n"),
       "compoundstmt(assignstmt(dsgn(node=remaining) expr(number=1)) assignstmt(dsgn(node=x) expr(dsgn(node=remainder))))"},
      {"hex literal", kBasic, Crlf("x = 0x1F\n"), "compoundstmt(assignstmt(dsgn(node=x) expr(number=$1F)))"},
      {"colon separator and line continuation", kBasic, Crlf("a = 1 : b = 2\nc = 1 + _\n  2\n"),
       "compoundstmt(assignstmt(dsgn(node=a) expr(number=1)) assignstmt(dsgn(node=b) expr(number=2))"
       " assignstmt(dsgn(node=c) expr(number=1 op=+ number=2)))"},
      {"comments of both kinds", kBasic, Crlf("' first\nx = 1 ' tail\nrem second\ny = 2\n"),
       "compoundstmt(assignstmt(dsgn(node=x) expr(number=1)) assignstmt(dsgn(node=y) expr(number=2)))"},
      {"comment lines between select and its first case", kBasic,
       Crlf("Select Case x ' the selector\n' first\nrem second\nCase 1:\n  y = 1\nEnd Select\n"),
       "compoundstmt(casestmt(expr(dsgn(node=x))"
       " caseselector(set(expr(number=1)) compoundstmt(assignstmt(dsgn(node=y) expr(number=1))))))"},
      {"block comment", kBasic, Crlf("x = /\\ note /\\ 1\n"),
       "compoundstmt(assignstmt(dsgn(node=x) expr(number=1)))"},
      {"bare line feeds end statements too", kBasic, "x = 1\ny = 2\n",
       "compoundstmt(assignstmt(dsgn(node=x) expr(number=1)) assignstmt(dsgn(node=y) expr(number=2)))"},
      {"blank lines", kBasic, Crlf("\n\nx = 1\n\n"), "compoundstmt(assignstmt(dsgn(node=x) expr(number=1)))"},
      {"dim", kBasic, Crlf("Dim a As Integer = 5, b[3]\nDim c\n"),
       "compoundstmt(var(ident=a type=Integer init(expr(number=5))) var(ident=b array(dim(expr(number=3)))) var(ident=c))"},
      {"one-line if", kBasic, Crlf("If x > 1 Then y = 2 : z = 3\n"),
       "compoundstmt(ifstmt(expr(dsgn(node=x) op=> number=1)"
       " thenstmt(assignstmt(dsgn(node=y) expr(number=2)) assignstmt(dsgn(node=z) expr(number=3)))))"},
      {"block if with elseif and else", kBasic,
       Crlf("If x = 1 Then\n  y = 1\nElseIf x <> 2 Then\n  y = 2\nElse\n  y = 3\nEnd If\n"),
       "compoundstmt(ifstmt(expr(dsgn(node=x) op== number=1) thenstmt(compoundstmt(assignstmt(dsgn(node=y) expr(number=1))))"
       " elsestmt(ifstmt(expr(dsgn(node=x) op=<> number=2) thenstmt(compoundstmt(assignstmt(dsgn(node=y) expr(number=2))))"
       " elsestmt(compoundstmt(assignstmt(dsgn(node=y) expr(number=3))))))))"},
      {"for next with step", kBasic, Crlf("For i = 1 To 10 Step 2\n  s = s + i\nNext\n"),
       "compoundstmt(vbforstmt(ident=i expr(number=1) expr(number=10) expr(number=2)"
       " compoundstmt(assignstmt(dsgn(node=s) expr(dsgn(node=s) op=+ dsgn(node=i))))))"},
      {"do loop until and do loop while", kBasic,
       Crlf("Do\n  i = i + 1\nLoop Until i > 3\nDo\n  i = i - 1\nLoop While i > 0\n"),
       "compoundstmt(repeatstmt(compoundstmt(assignstmt(dsgn(node=i) expr(dsgn(node=i) op=+ number=1)))"
       " expr(dsgn(node=i) op=> number=3))"
       " repeatstmt(compoundstmt(assignstmt(dsgn(node=i) expr(dsgn(node=i) op=- number=1)))"
       " expr(dsgn(node=i) op=> number=0) inverse))"},
      {"while wend with break and continue", kBasic, Crlf("While i < 3\n  Break\n  Continue\nWend\n"),
       "compoundstmt(whilestmt(expr(dsgn(node=i) op=< number=3) compoundstmt(break continue)))"},
      {"select case", kBasic,
       Crlf("Select Case x\nCase 1, 2:\n  y = 1\nCase 3..5:\n  y = 2\nCase Else:\n  y = 0\nEnd Select\n"),
       "compoundstmt(casestmt(expr(dsgn(node=x))"
       " caseselector(set(expr(number=1) expr(number=2)) compoundstmt(assignstmt(dsgn(node=y) expr(number=1))))"
       " caseselector(set(expr(number=3) range=. expr(number=5)) compoundstmt(assignstmt(dsgn(node=y) expr(number=2))))"
       " compoundstmt(assignstmt(dsgn(node=y) expr(number=0)))))"},
      {"try catch and try finally", kBasic,
       Crlf("Try\n  x = 1\nCatch\n  x = 2\nEnd Try\nTry\n  x = 3\nFinally\n  x = 4\nEnd Try\n"),
       "compoundstmt(trystmt(compoundstmt(assignstmt(dsgn(node=x) expr(number=1)))"
       " exceptstmt(compoundstmt(assignstmt(dsgn(node=x) expr(number=2)))))"
       " trystmt(compoundstmt(assignstmt(dsgn(node=x) expr(number=3)))"
       " finallystmt(compoundstmt(assignstmt(dsgn(node=x) expr(number=4))))))"},
      {"function and sub", kBasic,
       Crlf("Function Sq(x As Integer) As Integer\n  Return x * x\nEnd Function\n"
            "Sub Swap(ByRef a, ByVal b)\n  a = b\nEnd Sub\n"),
       "compoundstmt(function(name=Sq parameters(var(ident=x type=Integer)) type=Integer"
       " compoundstmt(return(expr(dsgn(node=x) op=* dsgn(node=x)))) exit)"
       " procedure(name=Swap parameters(varparams var(ident=a) var(ident=b))"
       " compoundstmt(assignstmt(dsgn(node=a) expr(dsgn(node=b)))) exit))"},
      {"string concatenation, integer division and mod", kBasic,
       Crlf("s = \"Привет, \" & name\nq = 7 \\ 2 Mod 3\n"),
       "compoundstmt(assignstmt(dsgn(node=s) expr(string='Привет, ' op=strcat dsgn(node=name)))"
       " assignstmt(dsgn(node=q) expr(number=7 op=div number=2 op=mod number=3)))"},
      {"doubled quote in a string", kBasic, Crlf("s = \"a\"\"b\"\n"),
       "compoundstmt(assignstmt(dsgn(node=s) expr(string='a\"b')))"},
      {"logical operators", kBasic, Crlf("b = Not a And c Or d Xor e\n"),
       "compoundstmt(assignstmt(dsgn(node=b) expr(op=not dsgn(node=a) op=and dsgn(node=c) op=or dsgn(node=d)"
       " op=xor dsgn(node=e))))"},
      {"with", kBasic, Crlf("With o\n  x = 1\nEnd With\n"),
       "compoundstmt(with(dsgn(node=o) compoundstmt(assignstmt(dsgn(node=x) expr(number=1)))))"},
      {"new, delete and compound assignment", kBasic, Crlf("o = New TList\nDelete o\nx += 1\ni++\n"),
       "compoundstmt(assignstmt(dsgn(node=o) expr(new(dsgn(node=TList)))) delete(dsgn(node=o))"
       " assignstmt(dsgn(node=x) modificator=+ expr(number=1)) callstmt(dsgn(node=i) modificator=+))"},
      {"set gives a plain assignment", kBasic, Crlf("Set o = New TList\n"),
       "compoundstmt(assignstmt(dsgn(node=o) expr(new(dsgn(node=TList)))))"},
      {"Cyrillic names", kBasic, Crlf("Имя = \"Иван\"\n"),
       "compoundstmt(assignstmt(dsgn(node=Имя) expr(string='Иван')))"},
  });
}

// "x = 1 y = 2" stops at column 7, the y, because only a line end or ':' may follow a statement.
// For a bare End the error sits at 3:4, just after End, where the closing word is missing.
// Mismatched closers name the word that was expected, such as 'SUB' for a Sub closed by End
// Function.
TEST(BasicTree, SyntaxErrors) {
  // Try with no handler fails at 3:1, the End Try line, and the message names both accepted
  // handlers. In this grammar the second one is CATCH, not EXCEPT.
  ExpectErrors({
      {"two statements on a line", kBasic, Crlf("x = 1 y = 2\n"), "End of line expected", "1:7"},
      {"block if without end", kBasic, Crlf("If x Then\n  y = 1\n"), "'END' expected", ""},
      {"end without if", kBasic, Crlf("If x Then\n  y = 1\nEnd\n"), "'IF' expected", "3:4"},
      {"if without then", kBasic, Crlf("If x y = 1\n"), "'THEN' expected", "1:6"},
      {"for without to", kBasic, Crlf("For i = 1 10\nNext\n"), "'TO' expected", "1:11"},
      {"for without equals", kBasic, Crlf("For i 1 To 2\nNext\n"), "'=' expected", "1:7"},
      {"for without next", kBasic, Crlf("For i = 1 To 3\n  x = i\n"), "'NEXT' expected", ""},
      {"while without wend", kBasic, Crlf("While x\n  y = 1\n"), "'WEND' expected", ""},
      {"loop without condition keyword", kBasic, Crlf("Do\n  x = 1\nLoop x\n"), "'WHILE' expected", "3:6"},
      {"select without case", kBasic, Crlf("Select x\nEnd Select\n"), "'CASE' expected", "1:8"},
      {"case without colon", kBasic, Crlf("Select Case x\nCase 1\n  y = 1\nEnd Select\n"), "':' expected", ""},
      {"case without else", kBasic, Crlf("Select Case x\nCase 1:\n  y = 1\nCase :\n  y = 2\nEnd Select\n"),
       "'ELSE' expected", ""},
      {"select ended by another word", kBasic, Crlf("Select Case x\nCase 1:\n  y = 1\nEnd Sub\n"), "'SELECT' expected",
       ""},
      {"sub ended as function", kBasic, Crlf("Sub P\nEnd Function\n"), "'SUB' expected", "2:5"},
      {"function ended as sub", kBasic, Crlf("Function F\nEnd Sub\n"), "'FUNCTION' expected", "2:5"},
      {"try without handler", kBasic, Crlf("Try\n  x = 1\nEnd Try\n"), "'FINALLY' or 'CATCH' expected", "3:1"},
      {"try ended by end alone", kBasic, Crlf("Try\n  x = 1\nFinally\n  x = 2\nEnd\n"), "'TRY' expected", ""},
      {"with ended by end alone", kBasic, Crlf("With o\n  x = 1\nEnd\n"), "'WITH' expected", ""},
      {"dim without name", kBasic, Crlf("Dim 5\n"), "Identifier expected", "1:5"},
      {"unclosed parenthesis", kBasic, Crlf("x = (1 + 2\n"), "')' expected", ""},
      {"unclosed index", kBasic, Crlf("a[1 = 2\n"), "']' expected", ""},
      // Code the program cannot take is reported, not dropped.
      {"next without for", kBasic, Crlf("x = 1\nNext\ny = 2\n"), "Syntax error", "2:1"},
      {"stray parenthesis", kBasic, Crlf("x = 1\n)\n"), "Syntax error", "2:1"},
  });
}

// JScript text needs no main block: top-level statements go straight into one compoundstmt, and a
// line end can stand in for a semicolon. Unlike kCpp, the for loop's start and step parts are not
// wrapped in compoundstmt, and an empty part is a plain empty. Keywords match in any case, so IF
// and Else are keywords while B and C keep their spelling as names.
TEST(JsTree, Statements) {
  // Statements after a function declaration follow it in the same compoundstmt. A parameter
  // written &b gives varparam=&, and try and finally each take a single statement without braces.
  ExpectTrees({
      {"var with array, hex and escapes", kJs, "var x = 0x10, a[2];\ns = \"tab\\x41\\n\";",
       "compoundstmt(var(ident=x init(expr(number=$10))) var(ident=a array(dim(expr(number=2))))"
       " assignstmt(dsgn(node=s) expr(string='tabA\n')))"},
      {"semicolons are optional", kJs, "x = 1\ny = 2",
       "compoundstmt(assignstmt(dsgn(node=x) expr(number=1)) assignstmt(dsgn(node=y) expr(number=2)))"},
      {"function with a reference parameter", kJs, "function add(a, &b) { return a + b; }\nr = add(1, 2);",
       "compoundstmt(function(name=add parameters(var(ident=a) var(varparam=& ident=b))"
       " compoundstmt(return(expr(dsgn(node=a) op=+ dsgn(node=b)))))"
       " assignstmt(dsgn(node=r) expr(dsgn(node=add expr(number=1) expr(number=2)))))"},
      {"for loop", kJs, "for (i = 0; i < 3; i++) s += i;",
       "compoundstmt(cppforstmt(assignstmt(dsgn(node=i) expr(number=0)) expr(dsgn(node=i) op=< number=3)"
       " callstmt(dsgn(node=i) modificator=+) assignstmt(dsgn(node=s) modificator=+ expr(dsgn(node=i)))))"},
      {"for loop declaring its variable", kJs, "for (var j = 0; j < 2; j++) {}",
       "compoundstmt(cppforstmt(var(ident=j init(expr(number=0))) expr(dsgn(node=j) op=< number=2)"
       " callstmt(dsgn(node=j) modificator=+) compoundstmt))"},
      {"for loop with empty parts", kJs, "for (; x; ) break;",
       "compoundstmt(cppforstmt(empty expr(dsgn(node=x)) empty break))"},
      {"do while", kJs, "do { i++; } while (i < 3);",
       "compoundstmt(repeatstmt(compoundstmt(callstmt(dsgn(node=i) modificator=+)) expr(dsgn(node=i) op=< number=3)"
       " inverse))"},
      {"while with if else", kJs, "while (i > 0) if (i == 2) break; else i--;",
       "compoundstmt(whilestmt(expr(dsgn(node=i) op=> number=0) ifstmt(expr(dsgn(node=i) op== number=2)"
       " thenstmt(break) elsestmt(callstmt(dsgn(node=i) modificator=-)))))"},
      {"switch", kJs, "switch (x) { case 1: y = 1; case \"a\": y = 2; default: y = 0; }",
       "compoundstmt(casestmt(expr(dsgn(node=x)) caseselector(set(expr(number=1)) assignstmt(dsgn(node=y) expr(number=1)))"
       " caseselector(set(expr(string='a')) assignstmt(dsgn(node=y) expr(number=2)))"
       " assignstmt(dsgn(node=y) expr(number=0))))"},
      {"try except and try finally", kJs, "try { x = 1; } except { x = 2; }\ntry x = 3; finally x = 4;",
       "compoundstmt(trystmt(compoundstmt(assignstmt(dsgn(node=x) expr(number=1)))"
       " exceptstmt(compoundstmt(assignstmt(dsgn(node=x) expr(number=2)))))"
       " trystmt(assignstmt(dsgn(node=x) expr(number=3)) finallystmt(assignstmt(dsgn(node=x) expr(number=4)))))"},
      {"with, new and delete", kJs, "with (o) x = 1;\no = new TList;\ndelete o;",
       "compoundstmt(with(dsgn(node=o) assignstmt(dsgn(node=x) expr(number=1)))"
       " assignstmt(dsgn(node=o) expr(new(dsgn(node=TList)))) delete(dsgn(node=o)))"},
      {"operators", kJs, "b = !a && c || d ^ e; c = a != b; d = a % 2 << 1;",
       "compoundstmt(assignstmt(dsgn(node=b) expr(op=not dsgn(node=a) op=and dsgn(node=c) op=or dsgn(node=d)"
       " op=xor dsgn(node=e)))"
       " assignstmt(dsgn(node=c) expr(dsgn(node=a) op=<> dsgn(node=b)))"
       " assignstmt(dsgn(node=d) expr(dsgn(node=a) op=mod number=2 op=shl number=1)))"},
      {"keywords in any case", kJs, "IF (a) B(); Else C();",
       "compoundstmt(ifstmt(expr(dsgn(node=a)) thenstmt(callstmt(dsgn(node=B))) elsestmt(callstmt(dsgn(node=C)))))"},
      {"comments and a report field", kJs, "/* a\n b */ v = <ds.\"F\">; // end",
       "compoundstmt(assignstmt(dsgn(node=v) expr(dsgn(node=Get expr(string='ds.\"F\"')))))"},
      {"Cyrillic text and names", kJs, "var Имя = \"Привет\";",
       "compoundstmt(var(ident=Имя init(expr(string='Привет'))))"},
  });
}

// "function (a) { }" fails at column 10, the opening parenthesis, with Expression expected. "do
// x++; (x);" fails at column 9, where while is missing. A spare } or an else with no if gives
// Statement expected where it stands, at 2:1 and 1:8.
TEST(JsTree, SyntaxErrors) {
  // When the error comes only at the end of the text, as with a missing ';' after do-while, the
  // position is left unchecked.
  ExpectErrors({
      {"if without parenthesis", kJs, "if x) y();", "'(' expected", "1:4"},
      {"function without name", kJs, "function (a) { }", "Expression expected", "1:10"},
      {"unclosed block", kJs, "{ x = 1;", "'}' expected", ""},
      {"switch without block", kJs, "switch (x) case 1: y();", "'{' expected", "1:12"},
      {"case without colon", kJs, "switch (x) { case 1 y(); }", "':' expected", ""},
      {"do without while", kJs, "do x++; (x);", "'WHILE' expected", "1:9"},
      {"do while without semicolon", kJs, "do x++; while (x)", "';' expected", ""},
      {"try without handler", kJs, "try x = 1;", "'FINALLY' or 'EXCEPT' expected", ""},
      {"unclosed condition", kJs, "while (x y();", "')' expected", ""},
      {"missing expression", kJs, "x = ;", "Expression expected", "1:5"},
      {"for without semicolon", kJs, "for (i = 0 i < 3; i++) ;", "';' expected", "1:12"},
      {"unclosed index", kJs, "a[1 = 2;", "']' expected", ""},
      {"unclosed field reference", kJs, "v = <ds.\"F\";", "'>' expected", ""},
      // Code the program cannot take is reported, not dropped.
      {"spare closing brace", kJs, "x = 1;\n}\ny = 2;", "Statement expected", "2:1"},
      {"else without if", kJs, "x = 1; else y = 2;", "Statement expected", "1:8"},
  });
}

// A first line of #language and a language name switches the grammar for the rest of the text,
// whatever grammar ParseIn selected. The directive line leaves no node in the tree.
TEST(LanguageLine, OverridesTheSelectedLanguage) {
  // Each case starts from a different selected grammar, so every one of the three is shown to be
  // overridden.
  ExpectTrees({
      {"Basic text while the C-like language is selected", kCpp, Crlf("#language VivovEduvid\nx = 1\n"),
       "compoundstmt(assignstmt(dsgn(node=x) expr(number=1)))"},
      {"JScript text while Basic is selected", kBasic, Crlf("#language JScript\nvar x = 1;"),
       "compoundstmt(var(ident=x init(expr(number=1))))"},
      {"C-like text while JScript is selected", kJs, Crlf("#language D++Uvodur\n{ x = 1; }"),
       "compoundstmt(assignstmt(dsgn(node=x) expr(number=1)))"},
  });
}

// A language chosen by the first line is selected on the same scanner; it
// must not inherit the previous language's letter case or comment openers.
TEST(LanguageLine, LeavesNothingOfThePreviousLanguage) {
  // IF and THEN must match even though the selected kCpp grammar matches keywords only in lower
  // case. remaining and rem must stay names even though kBasic reads rem as a comment opener.
  ExpectTrees({
      {"JScript keywords in any case after the case-sensitive language", kCpp,
       Crlf("#language JScript\nIF (a) B(); Else C();"),
       "compoundstmt(ifstmt(expr(dsgn(node=a)) thenstmt(callstmt(dsgn(node=B))) elsestmt(callstmt(dsgn(node=C)))))"},
      {"Basic keywords in any case after the case-sensitive language", kCpp,
       Crlf("#language VivovEduvid\nIF x THEN y = 1\n"),
       "compoundstmt(ifstmt(expr(dsgn(node=x)) thenstmt(assignstmt(dsgn(node=y) expr(number=1)))))"},
      {"rem is no comment in JScript after Basic", kBasic, Crlf("#language JScript\nremaining = 1;"),
       "compoundstmt(assignstmt(dsgn(node=remaining) expr(number=1)))"},
      {"rem is no comment in the C-like language after Basic", kBasic,
       Crlf("#language D++Uvodur\n{ remaining = 1; }"),
       "compoundstmt(assignstmt(dsgn(node=remaining) expr(number=1)))"},
      {"a rem line is code in PascalScript after Basic", kBasic, Crlf("#language PascalScript\nbegin\nrem := 1\nend."),
       "compoundstmt(assignstmt(dsgn(node=rem) expr(number=1)))"},
  });
}

// Types is the grammar's type aliases as space-separated name=type pairs. kJs has none, and its
// empty source still parses with Ok set.
TEST(TypeAliases, AreCopiedIntoTheProgramTree) {
  const struct {
    std::string language, src, types;
  } cases[] = {
      {kCpp, "{}", "int=integer long=integer void=integer bool=boolean float=extended"},
      {kBasic, Crlf("x = 1\n"), "decimal=extended"},
      {kJs, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Only success and the alias text are compared; the tree is not.
    const auto r = ParseIn(c.language, c.src);
    EXPECT_TRUE(r.Ok) << r.ErrorMsg;
    EXPECT_EQ(r.Types, c.types);
  }
}

// Each source names the unit lib twice in one list, and the built tree must hold the unit's
// declaration only once. Each language uses its own include syntax: #include, Imports and import.
TEST(Units, AreIncludedOnceInEveryLanguage) {
  const struct {
    // src names lib twice, unit is the text supplied for lib, and fragment is the node that the
    // unit's declaration yields.
    std::string language, src, unit, fragment;
  } cases[] = {
      {kCpp, "#include \"lib\", \"lib\"\n{ x = K; }", "#define K 1\n{ }", "const(ident=K expr(number=1))"},
      {kBasic, Crlf("Imports \"lib\", \"lib\"\nx = K\n"), Crlf("K = 1\n"), "assignstmt(dsgn(node=K) expr(number=1))"},
      {kJs, "import \"lib\", \"lib\";\nx = K;", "var K = 1;", "var(ident=K init(expr(number=1)))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    TfsSimpleParseHost host;
    host.UseUnitTexts = true;
    // Maps the name used in the include list to the unit's source text.
    host.UnitTexts = {{"lib", c.unit}};
    TfsILParser parser(host);
    // The language is chosen before MakeILScript. Errors are then read from the host, not from the
    // parser.
    parser.SelectLanguage(c.language);
    // A failed ASSERT returns from the whole test, so later languages are not tried.
    ASSERT_TRUE(parser.MakeILScript(c.src)) << host.ErrorMsg << " at " << host.ErrorPos;
    // TreeText renders the built program's root in the same notation that the other tests compare.
    const std::string tree = tree_text::TreeText(parser.ILScript().Root());
    const size_t first = tree.find(c.fragment);
    ASSERT_NE(first, std::string::npos) << tree;
    // The search restarts one past the first match, so a second copy anywhere later counts as a
    // double inclusion.
    EXPECT_EQ(tree.find(c.fragment, first + 1), std::string::npos) << "included twice: " << tree;
  }
}

}  // namespace
}  // namespace fr
