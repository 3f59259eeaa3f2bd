/*
 * Tests TfsILParser, which turns script text into an XML program tree using a grammar chosen by
 * language name. The parse helper runs one parse and returns success, the host's error message,
 * position and unit, and the saved tree with the XML header cut off; expectTrees and expectErrors
 * run tables of sources through it. The tests cover the Pascal grammar, units taken from host
 * texts or include directories, the generic matcher driven by small grammars registered with
 * fsRegisterLanguage, and the language registry. The built-in grammar check skips any name
 * starting with "Test", the prefix used for the grammars registered here.
 */
#include "script/il_parser.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace fr {
namespace {

struct ParseResult {
  bool ok = false;
  std::string msg, pos, unit;
  std::string tree;  // compact program tree without the XML header
};

// withHost lets a test preset host options (Extended, unit texts, include directories) and read
// the host afterwards; without it each call gets a fresh local host. rfind at offset 0 is a
// starts-with test, so the header is cut only when the tree begins with it, and expected trees
// start at <program>.
ParseResult parse(const std::string& text, const std::string& language = "PascalScript",
                  TfsSimpleParseHost* withHost = nullptr) {
  TfsSimpleParseHost localHost;
  TfsSimpleParseHost& host = withHost ? *withHost : localHost;
  TfsILParser parser(host);
  parser.SelectLanguage(language);
  ParseResult r;
  r.ok = parser.MakeILScript(text);
  r.msg = host.ErrorMsg;
  r.pos = fsPosText(host.ErrorPos);
  r.unit = host.ErrorUnitName;
  // The tree is saved whether or not the parse succeeded; TextLeftAfterTheProgramIsAnError relies
  // on it being empty after a failure.
  r.tree = parser.ILScript().SaveToString();
  const std::string header = "<?xml version=\"1.0\"?>";
  if (r.tree.rfind(header, 0) == 0) r.tree.erase(0, header.size());
  return r;
}

struct TreeCase {
  std::string source;
  std::vector<std::string> fragments;  // each must appear in the compact tree
};

// Fragments are substring matches, so a case pins only the parts it names. Message and position
// must also be empty, so an error that a loop records and then withdraws must not be left in the
// host.
void expectTrees(const std::vector<TreeCase>& cases, const std::string& language = "PascalScript") {
  for (const auto& c : cases) {
    ParseResult r = parse(c.source, language);
    EXPECT_TRUE(r.ok) << c.source << "\n  error: " << r.msg << " at " << r.pos;
    EXPECT_EQ(r.msg, "") << c.source;
    EXPECT_EQ(r.pos, "") << c.source;
    for (const auto& f : c.fragments)
      EXPECT_NE(r.tree.find(f), std::string::npos) << c.source << "\n  missing: " << f << "\n  tree: " << r.tree;
  }
}

struct ErrorCase {
  std::string source, message, position;
};

// Message and position are both compared exactly; the position is "line:column" text from
// fsPosText.
void expectErrors(const std::vector<ErrorCase>& cases, const std::string& language = "PascalScript") {
  for (const auto& c : cases) {
    ParseResult r = parse(c.source, language);
    EXPECT_FALSE(r.ok) << c.source;
    EXPECT_EQ(r.msg, c.message) << c.source;
    EXPECT_EQ(r.pos, c.position) << c.source;
  }
}

// In these trees a leaf such as node, op or number carries the column just past its token, while
// statements, dsgn and expr carry the column where they start and expr's pos1 is past its last
// token. For example, in "begin a := ..." the a at column 7 gives dsgn 1:7 and node 1:8. The saved
// XML writes < and > in attribute text as &#60; and &#62;, which is why the fragments use those
// forms.
TEST(PascalGrammar, StatementsAndDeclarations) {
  expectTrees({
      {"begin end.", {"<program><compoundstmt pos=\"1:1\"/><types/></program>"}},
      {"begin end. anything (* after the final dot", {"<program><compoundstmt pos=\"1:1\"/><types/></program>"}},
      {"program P; begin end.", {"<program><compoundstmt pos=\"1:12\"/><types/></program>"}},
      {"begin a := -b + 2 * (c - 1) end.",
       {"<assignstmt pos=\"1:7\"><dsgn pos=\"1:7\"><node text=\"a\" pos=\"1:8\"/></dsgn>"
        "<expr pos=\"1:12\" pos1=\"1:28\"><op text=\"unminus\" pos=\"1:13\"/><dsgn pos=\"1:13\"><node text=\"b\" pos=\"1:14\"/></dsgn>"
        "<op text=\"+\" pos=\"1:16\"/><number text=\"2\" pos=\"1:18\"/><op text=\"*\" pos=\"1:20\"/>"
        "<op text=\"(\" pos=\"1:22\"/><expr pos=\"1:22\" pos1=\"1:27\"><dsgn pos=\"1:22\"><node text=\"c\" pos=\"1:23\"/></dsgn>"
        "<op text=\"-\" pos=\"1:25\"/><number text=\"1\" pos=\"1:27\"/></expr><op text=\")\" pos=\"1:28\"/></expr></assignstmt>"}},
      {"begin x := not a and (b <> c) or (d >= 1) end.",
       {"<op text=\"not\" pos=\"1:15\"/>", "<op text=\"and\" pos=\"1:21\"/>", "<op text=\"&#60;&#62;\" pos=\"1:27\"/>",
        "<op text=\"or\" pos=\"1:33\"/>", "<op text=\"&#62;=\" pos=\"1:39\"/>"}},
      {"begin x := a <= b; y := a < b; z := a > b; w := a = b; v := a is T end.",
       {"<op text=\"&#60;=\"", "<op text=\"&#60;\"", "<op text=\"&#62;\"", "<op text=\"=\"", "<op text=\"is\""}},
      {"begin x := a div b mod c shl 1 shr 2 xor d / e end.",
       {"<op text=\"div\"", "<op text=\"mod\"", "<op text=\"shl\"", "<op text=\"shr\"", "<op text=\"xor\"", "<op text=\"/\""}},
      {"var a, b: integer = 5; c: array[1..3, 0..1] of string; begin end.",
       {"<var pos=\"1:5\"><ident text=\"a\" pos=\"1:6\"/><ident text=\"b\" pos=\"1:9\"/><type text=\"integer\" pos=\"1:18\"/>"
        "<init pos=\"1:19\"><expr pos=\"1:21\" pos1=\"1:22\"><number text=\"5\" pos=\"1:22\"/></expr></init></var>",
        "<array pos=\"1:27\"><dim pos=\"1:33\"><expr pos=\"1:33\" pos1=\"1:34\"><number text=\"1\" pos=\"1:34\"/></expr>"
        "<expr pos=\"1:36\" pos1=\"1:37\"><number text=\"3\" pos=\"1:37\"/></expr></dim><dim pos=\"1:39\">",
        "<type text=\"string\" pos=\"1:54\"/></var><compoundstmt pos=\"1:56\"/>"}},
      {"var v: array of integer; begin end.", {"<array pos=\"1:8\"/><type text=\"integer\""}},
      {"const N = 10; S = 'x'; begin end.",
       {"<const pos=\"1:7\"><ident text=\"N\" pos=\"1:8\"/><expr pos=\"1:11\" pos1=\"1:13\"><number text=\"10\" pos=\"1:13\"/></expr></const>",
        "<string text=\"'x'\" pos=\"1:22\"/>"}},
      {"begin if a then b else c end.",
       {"<ifstmt pos=\"1:7\"><expr pos=\"1:10\" pos1=\"1:11\">", "<thenstmt pos=\"1:17\"><callstmt pos=\"1:17\">",
        "<elsestmt pos=\"1:24\"><callstmt pos=\"1:24\">"}},
      {"begin if a then else b end.", {"<thenstmt pos=\"1:17\"/><elsestmt pos=\"1:22\">"}},
      {"begin for i := 10 downto 1 do x := i end.",
       {"<forstmt pos=\"1:7\"><ident text=\"i\" pos=\"1:12\"/><expr pos=\"1:16\" pos1=\"1:18\">",
        "<downto text=\"downto\" pos=\"1:25\"/><expr pos=\"1:26\""}},
      {"begin for i := 1 to 2 do ; end.", {"<forstmt pos=\"1:7\">", "</expr></forstmt>"}},
      {"begin while a < 1 do begin a := a + 1; break; continue; exit end end.",
       {"<whilestmt pos=\"1:7\">", "<compoundstmt pos=\"1:22\">", "<break pos=\"1:40\"/>", "<continue pos=\"1:47\"/>",
        "<exit pos=\"1:57\"/>"}},
      {"begin repeat a := a + 1; b until a > 3 end.", {"<repeatstmt pos=\"1:7\"><assignstmt pos=\"1:14\">", "<callstmt", "<expr pos=\"1:34\""}},
      {"begin try a finally b end; try c except d end end.",
       {"<trystmt pos=\"1:7\"><callstmt pos=\"1:11\">", "<finallystmt pos=\"1:21\"><callstmt pos=\"1:21\">",
        "<exceptstmt pos=\"1:41\">"}},
      {"begin with A.B, C do x := 1 end.",
       {"<with pos=\"1:7\"><dsgn pos=\"1:12\"><node text=\"A\" pos=\"1:13\"/><node text=\"B\" pos=\"1:15\"/></dsgn>"
        "<dsgn pos=\"1:17\"><node text=\"C\" pos=\"1:18\"/></dsgn><assignstmt pos=\"1:22\">"}},
      {"function F(var a, b: integer; const c: string): boolean; begin Result := a in [1, 2..3] end; begin end.",
       {"<function pos=\"1:1\"><name text=\"F\" pos=\"1:11\"/><parameters pos=\"1:11\"><varparams pos=\"1:12\"/>"
        "<var pos=\"1:16\"><ident text=\"a\" pos=\"1:17\"/><ident text=\"b\" pos=\"1:20\"/><type text=\"integer\" pos=\"1:29\"/></var>"
        "<var pos=\"1:37\"><ident text=\"c\" pos=\"1:38\"/><type text=\"string\" pos=\"1:46\"/></var></parameters>"
        "<type text=\"boolean\" pos=\"1:56\"/><compoundstmt pos=\"1:58\">",
        "<op text=\"in\" pos=\"1:78\"/><set pos=\"1:80\"><expr pos=\"1:80\" pos1=\"1:81\"><number text=\"1\" pos=\"1:81\"/></expr>"
        "<expr pos=\"1:83\" pos1=\"1:84\"><number text=\"2\" pos=\"1:84\"/></expr><range text=\".\" pos=\"1:85\"/>"}},
      {"procedure P; var x: integer; begin end; procedure Q(); begin end; begin end.",
       {"<procedure pos=\"1:1\"><name text=\"P\" pos=\"1:12\"/><var pos=\"1:18\">", "<procedure pos=\"1:41\"><name text=\"Q\" pos=\"1:52\"/><parameters pos=\"1:52\"/>"}},
      {"begin x := @F; y := a[1, 2].b(3) end.",
       {"<dsgn pos=\"1:12\"><addr text=\"@\" pos=\"1:13\"/><node text=\"F\" pos=\"1:14\"/></dsgn>",
        "<node text=\"a\" pos=\"1:22\"/><node text=\"[\" pos=\"1:23\"/><expr pos=\"1:23\" pos1=\"1:24\">",
        "<node text=\"b\" pos=\"1:30\"/><expr pos=\"1:31\" pos1=\"1:32\"><number text=\"3\" pos=\"1:32\"/></expr></dsgn>"}},
      {"begin s := 'it''s'#13#10'b' + $FF + 1.5e3 end.",
       {"<string text=\"'it's&#13;&#10;b'\" pos=\"1:28\"/>", "<number text=\"$FF\"", "<number text=\"1.5e3\""}},
      // A keyword after a dot is a member name.
      {"begin x := a.end end.", {"<node text=\"end\" pos=\"1:17\"/>"}},
      // Upper-case keywords match the lower-case grammar words.
      {"BEGIN IF A THEN B END.", {"<ifstmt pos=\"1:7\">"}},
      // Comments anywhere between tokens.
      {"{c}begin (*x*) a {y} := // z\n 1 end.", {"<assignstmt pos=\"1:16\">", "<number text=\"1\" pos=\"2:3\"/>"}},
      // National letters in identifiers; columns count characters.
      {"begin\n  x := Описание + 1\nend.",
       {"<node text=\"Описание\" pos=\"2:16\"/></dsgn><op text=\"+\" pos=\"2:18\"/><number text=\"1\" pos=\"2:20\"/>"}},
  });
}

// A selector's values and ranges are gathered into a set: "2..3, 5" gives expressions 2 and 3
// joined by a range leaf, then 5. The else branch's statement follows the last selector directly,
// here at column 40.
TEST(PascalGrammar, CaseStatements) {
  expectTrees({
      {"begin case x of 1: a; 2..3, 5: b; else c end end.",
       {"<casestmt pos=\"1:7\"><expr pos=\"1:12\" pos1=\"1:13\">",
        "<caseselector pos=\"1:17\"><set pos=\"1:17\"><expr pos=\"1:17\" pos1=\"1:18\"><number text=\"1\" pos=\"1:18\"/></expr></set>"
        "<callstmt pos=\"1:20\">",
        "<caseselector pos=\"1:23\"><set pos=\"1:23\"><expr pos=\"1:23\" pos1=\"1:24\"><number text=\"2\" pos=\"1:24\"/></expr>"
        "<range text=\".\" pos=\"1:25\"/><expr pos=\"1:26\" pos1=\"1:27\"><number text=\"3\" pos=\"1:27\"/></expr>"
        "<expr pos=\"1:29\" pos1=\"1:30\"><number text=\"5\" pos=\"1:30\"/></expr></set>",
        "</caseselector><callstmt pos=\"1:40\">"}},
      // The loop gives back the error of its failed last attempt (skip="1").
      {"begin case x of 1: a; end end.", {"<casestmt pos=\"1:7\">"}},
      {"begin case x of 'a': a; 'b': b; end; end.", {"<string text=\"'b'\""}},
  });
}

TEST(PascalGrammar, SyntaxErrors) {
  expectErrors({
      {"begin a : = 1 end.", "'=' expected", "1:11"},
      {"begin a := 1 end", "'.' expected", "1:17"},
      {"begin a := 1 b := 2 end.", "';' expected", "1:14"},  // a missing END reads as a missing ';'
      {"var a: integer begin end.", "';' expected", "1:16"},
      {"var : integer; begin end.", "Identifier expected", "1:5"},
      {"var a integer; begin end.", "':' expected", "1:7"},
      {"begin if a b end.", "'THEN' expected", "1:12"},
      {"begin if then a end.", "Expression expected", "1:10"},
      {"begin while a a end.", "'DO' expected", "1:15"},
      {"begin for i = 1 to 2 do end.", "':' expected", "1:13"},
      {"begin for i := 1 step 2 do end.", "'TO' or 'DOWNTO' expected", "1:18"},
      {"begin for := 1 to 2 do end.", "Identifier expected", "1:11"},
      {"begin repeat a := 1 end.", "'UNTIL' expected", "1:21"},
      {"begin try a end.", "'FINALLY' or 'EXCEPT' expected", "1:13"},
      {"begin case a 1: b end end.", "'OF' expected", "1:14"},
      {"begin case a of 1: b; 2: c end.", "';' expected", "1:31"},
      {"begin x := (1 + 2 end.", "')' expected", "1:19"},
      {"begin x := a[1 end.", "']' expected", "1:16"},
      {"begin x := f(1 end.", "')' expected", "1:16"},
      {"begin x := <ds.\"f\" end.", "'>' expected", "1:24"},
      {"begin x := [1, 2 end.", "']' expected", "1:18"},
      {"begin x := [1.] end.", "'.' expected", "1:15"},
      {"procedure P begin end; begin end.", "';' expected", "1:13"},
      {"procedure P; begin end begin end.", "';' expected", "1:24"},
      {"function F: ; begin end; begin end.", "Identifier expected", "1:13"},
      {"function F; begin end; begin end.", "':' expected", "1:11"},
      {"procedure P(a: integer; begin end; begin end.", "')' expected", "1:25"},
      {"a := 1.", "'BEGIN' expected", "1:1"},
      {"", "'BEGIN' expected", "1:1"},
      {"uses ; begin end.", "Identifier expected", "1:6"},
      {"uses 'a' begin end.", "';' expected", "1:10"},
      {"const a = ; begin end.", "Expression expected", "1:11"},
      {"const a 1; begin end.", "'=' expected", "1:9"},
      {"var a: array[1..2 of integer; begin end.", "']' expected", "1:19"},
      {"var a: array[1..2] integer; begin end.", "'OF' expected", "1:20"},
      {"begin with do x end.", "Expression expected", "1:12"},
      {"program; begin end.", "Identifier expected", "1:8"},
      {"program P begin end.", "';' expected", "1:11"},
      {"begin x := 'abc\n' end.", "Expression expected", "1:12"},  // a string cut by a line end
      {"begin x := not ; end.", "Expression expected", "1:16"},
      {"begin\r\n  if a then\r\n    b :=\r\nend.", "Expression expected", "4:1"},
      {"begin\n  x := Описание\n  y := 1\nend.", "';' expected", "3:3"},
  });
}

// With Extended off, the national letters are not identifier characters, so nothing at column 7
// can start a statement and the parser reports the ';' it wanted there.
TEST(PascalGrammar, SyntaxErrorsWithExtendedCharsetOff) {
  TfsSimpleParseHost host;
  host.Extended = false;
  ParseResult r = parse("begin Описание := 1 end.", "PascalScript", &host);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.msg, "';' expected");
  EXPECT_EQ(r.pos, "1:7");
}

// The var section's loop tries one more declaration at "begin", records
// "Identifier expected" there, and withdraws it when the loop ends.
TEST(PascalGrammar, LoopWithdrawsTheErrorOfItsLastAttempt) {
  // Without that withdrawal both cases would fail expectTrees, which requires an empty message and
  // position after a successful parse.
  expectTrees({
      {"var a: integer;\nbegin end.", {"<var pos=\"1:5\">", "<compoundstmt pos=\"2:1\"/>"}},
      {"var a: integer; b, c: string;\nconst d = 1; e = 2;\nbegin end.", {"<ident text=\"c\"", "<ident text=\"e\""}},
  });
}

// The empty slot after the comma adds nothing: the call keeps the single argument a and the parse
// succeeds.
TEST(PascalGrammar, TrailingCommaInACallIsConsumed) {
  ParseResult r = parse("begin f(a, ) end.");
  ASSERT_TRUE(r.ok) << r.msg;
  EXPECT_NE(r.tree.find("<callstmt pos=\"1:7\"><dsgn pos=\"1:7\"><node text=\"f\" pos=\"1:8\"/>"
                        "<expr pos=\"1:9\" pos1=\"1:10\"><dsgn pos=\"1:9\"><node text=\"a\" pos=\"1:10\"/></dsgn></expr></dsgn></callstmt>"),
            std::string::npos)
      << r.tree;
}

// The questionnaire template's script, line ends as the template stores them.
TEST(PascalGrammar, QuestionnaireScriptCallsGetForTheFieldReference) {
  const std::string script =
      "procedure MasterData1OnBeforePrint(Sender: TfrxComponent);\r\n"
      "begin\r\n"
      "  MasterData1.Visible := <frxUserDataSet1.\"Visible\">;" + std::string(20, ' ') + "\r\n"
      "end;\r\n"
      "\r\n"
      "begin\r\n"
      "\r\n"
      "end.";
  ParseResult r = parse(script);
  ASSERT_TRUE(r.ok) << r.msg << " at " << r.pos;
  EXPECT_EQ(r.tree,
            "<program><procedure pos=\"1:1\"><name text=\"MasterData1OnBeforePrint\" pos=\"1:35\"/>"
            "<parameters pos=\"1:35\"><var pos=\"1:36\"><ident text=\"Sender\" pos=\"1:42\"/>"
            "<type text=\"TfrxComponent\" pos=\"1:57\"/></var></parameters>"
            "<compoundstmt pos=\"2:1\"><assignstmt pos=\"3:3\"><dsgn pos=\"3:3\"><node text=\"MasterData1\" pos=\"3:14\"/>"
            "<node text=\"Visible\" pos=\"3:22\"/></dsgn><expr pos=\"3:26\" pos1=\"3:53\">"
            "<dsgn pos=\"3:27\"><node text=\"Get\" pos=\"3:27\"/><expr pos=\"3:27\" pos1=\"3:52\">"
            "<string text=\"'frxUserDataSet1.&#34;Visible&#34;'\" pos=\"3:27\"/></expr></dsgn></expr></assignstmt>"
            "</compoundstmt></procedure><compoundstmt pos=\"6:1\"/><types/></program>");

  // The call's argument reads back as the reference text, quotes not doubled.
  TfsXMLDocument doc;
  // insert restores the header that parse cut from r.tree (changing r.tree in place), so
  // LoadFromString gets a whole document. The saved text writes the quotes as &#34;; once loaded,
  // the property holds plain quote characters.
  doc.LoadFromString(r.tree.insert(0, "<?xml version=\"1.0\"?>"));
  const TfsXMLItem* str = doc.Root().FindItem("procedure")->FindItem("compoundstmt")->FindItem("assignstmt")
                              ->FindItem("expr")->FindItem("dsgn")->FindItem("expr")->FindItem("string");
  ASSERT_NE(str, nullptr);
  EXPECT_EQ(str->Prop("text"), "'frxUserDataSet1.\"Visible\"'");
}

// A '>' inside the quoted field name does not end the reference, and a single quote inside it
// stays single in the string text instead of being doubled.
TEST(PascalGrammar, FieldReferencesInExpressions) {
  expectTrees({
      {"begin x := <a.\"b>c\"> + 1 end.", {"<string text=\"'a.&#34;b&#62;c&#34;'\"", "<op text=\"+\""}},
      {"begin x := <Data.\"it's\"> end.", {"<string text=\"'Data.&#34;it's&#34;'\""}},
      {"begin if <ds.\"F\"> = 1 then end.", {"<node text=\"Get\"", "<op text=\"=\""}},
  });
}

// Every cut-off version of a valid program fails with a message and a position.
TEST(PascalGrammar, TruncatedProgramsFailWithAMessage) {
  // The program uses a unit, a hex constant, an array type, a var parameter, a field reference,
  // case with a range and else, and try/except, so the prefixes stop inside many different rules.
  // The full text must parse first, so every later failure comes from cutting it.
  const std::string program =
      "program P; uses 'u.pas'; const C = $1F; var a: array[0..2] of integer;\n"
      "function F(var x: integer): integer; begin Result := x * 2 end;\n"
      "begin a[0] := F(<ds.\"f\">); case a[0] of 1..2: ; else end; try except end end.";
  TfsSimpleParseHost host;
  host.UseUnitTexts = true;
  host.UnitTexts = {{"u.pas", "begin end."}};
  ASSERT_TRUE(parse(program, "PascalScript", &host).ok) << host.ErrorMsg << " at " << host.ErrorPos;
  // n runs from 0 to size-1: the empty text is included and the complete program is not. Each
  // prefix gets a new host so the error of the previous prefix is not carried over, and the unit
  // texts are copied so 'u.pas' still resolves.
  for (size_t n = 0; n < program.size(); ++n) {
    TfsSimpleParseHost h;
    h.UseUnitTexts = true;
    h.UnitTexts = host.UnitTexts;
    ParseResult r = parse(program.substr(0, n), "PascalScript", &h);
    EXPECT_FALSE(r.ok) << n;
    EXPECT_NE(r.msg, "") << n;
    EXPECT_NE(r.pos, "") << n;
  }
}

// Each opener is repeated 100000 times, and 50000 nested begins follow. All must stop with the
// nesting error instead of running out of stack. The last check requires 60 levels of parentheses
// to still parse, so the limit cannot drop to 60 or below.
TEST(PascalGrammar, DeepNestingEndsWithAnErrorInsteadOfACrash) {
  for (const std::string open : {"(", "[", "not ", "-(", "f("}) {
    std::string text = "begin x := ";
    for (int i = 0; i < 100000; ++i) text += open;
    text += " end.";
    ParseResult r = parse(text);
    EXPECT_FALSE(r.ok) << open;
    EXPECT_EQ(r.msg, "Program nesting too deep") << open;
  }
  std::string nested = "begin ";
  for (int i = 0; i < 50000; ++i) nested += "begin ";
  ParseResult r = parse(nested);
  EXPECT_EQ(r.msg, "Program nesting too deep");

  // Nesting that real scripts use stays well inside the limit.
  std::string deep = "begin x := ";
  for (int i = 0; i < 60; ++i) deep += "(";
  deep += "1";
  for (int i = 0; i < 60; ++i) deep += ")";
  EXPECT_TRUE(parse(deep + " end.").ok);
}

// ---------------------------------------------------------------------------
// Units.

// Units are taken last first, so "a.pas" arrives inside "b.pas" and is not
// included again at the top.
TEST(ScriptUnits, IncludedFromTheHostOncePerCompilation) {
  TfsSimpleParseHost host;
  host.UseUnitTexts = true;
  host.UnitTexts = {{"a.pas", "var A1: integer; begin end."}, {"b.pas", "uses 'a.pas'; procedure PB; begin end; begin end."}};
  ParseResult r = parse("uses 'a.pas', 'A.PAS', 'b.pas';\nbegin end.", "PascalScript", &host);
  ASSERT_TRUE(r.ok) << r.msg;
  EXPECT_EQ(r.tree,
            "<program><uses unit=\"b.pas\"><program><uses unit=\"a.pas\"><program><var pos=\"1:5\">"
            "<ident text=\"A1\" pos=\"1:7\"/><type text=\"integer\" pos=\"1:16\"/></var><compoundstmt pos=\"1:18\"/>"
            "<types/></program></uses><procedure pos=\"1:15\"><name text=\"PB\" pos=\"1:27\"/>"
            "<compoundstmt pos=\"1:29\"/></procedure><compoundstmt pos=\"1:40\"/><types/></program></uses>"
            "<compoundstmt pos=\"2:1\"/><types/></program>");

  // The first and last "<uses unit" are the same occurrence, so listing a name twice adds no
  // second uses element.
  ParseResult twice = parse("uses 'a.pas', 'a.pas'; begin end.", "PascalScript", &host);
  ASSERT_TRUE(twice.ok) << twice.msg;
  EXPECT_EQ(twice.tree.find("<uses unit"), twice.tree.rfind("<uses unit")) << twice.tree;
}

TEST(ScriptUnits, UnitErrorsCarryTheUnitName) {
  TfsSimpleParseHost host;
  host.UseUnitTexts = true;
  host.UnitTexts = {{"bad.pas", "begin\n  x := ;\nend."}, {"empty.pas", ""}};
  ParseResult r = parse("uses 'bad.pas';\nbegin end.", "PascalScript", &host);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.msg, "Expression expected");
  EXPECT_EQ(r.pos, "2:8");
  EXPECT_EQ(r.unit, "bad.pas");

  // The copy keeps the unit texts but also the unit name from the failed parse, so that name is
  // cleared first. An empty unit text then gives an empty uses element.
  TfsSimpleParseHost h2 = host;
  h2.ErrorUnitName.clear();
  ParseResult e = parse("uses 'empty.pas'; begin end.", "PascalScript", &h2);
  EXPECT_TRUE(e.ok) << e.msg;
  EXPECT_NE(e.tree.find("<uses unit=\"empty.pas\"/>"), std::string::npos) << e.tree;
}

// The "first" directory is never created, so lookup must go on to the second one, which ends with
// a separator where the first does not. A unit found in no directory fails with a message
// containing its name and sets ErrorUnitName.
TEST(ScriptUnits, ReadFromTheIncludePath) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("il_units_" + std::to_string(::getpid()));
  fs::create_directories(dir / "second");
  std::ofstream(dir / "second" / "lib.pas") << "const K = 1; begin end.";

  TfsSimpleParseHost host;
  host.IncludeDirs = {(dir / "first").string(), (dir / "second").string() + "/"};
  ParseResult r = parse("uses 'lib.pas'; begin end.", "PascalScript", &host);
  EXPECT_TRUE(r.ok) << r.msg;
  EXPECT_NE(r.tree.find("<uses unit=\"lib.pas\"><program><const"), std::string::npos) << r.tree;

  TfsSimpleParseHost missing;
  missing.IncludeDirs = {dir.string()};
  ParseResult m = parse("uses 'nothere.pas'; begin end.", "PascalScript", &missing);
  EXPECT_FALSE(m.ok);
  EXPECT_NE(m.msg.find("nothere.pas"), std::string::npos) << m.msg;
  EXPECT_EQ(m.unit, "nothere.pas");
  fs::remove_all(dir);
}

// a uses b and b uses a. The inner 'a' is already being included, so the tree stops at b's
// compound statement instead of nesting again.
TEST(ScriptUnits, MutualUsesEndInsteadOfRecursing) {
  TfsSimpleParseHost host;
  host.UseUnitTexts = true;
  host.UnitTexts = {{"a", "uses 'b'; begin end."}, {"b", "uses 'a'; begin end."}};
  ParseResult r = parse("uses 'a'; begin end.", "PascalScript", &host);
  ASSERT_TRUE(r.ok) << r.msg;
  EXPECT_NE(r.tree.find("<uses unit=\"a\"><program><uses unit=\"b\"><program><compoundstmt"), std::string::npos) << r.tree;
}

// ---------------------------------------------------------------------------
// The registry and the generic matcher, with small grammars of their own.

std::string grammar(const std::string& name, const std::string& parserSettings, const std::string& rules,
                     const std::string& types = "<types/>") {
  return "<?xml version=\"1.0\"?><language text=\"" + name + "\"><parser>" + parserSettings + "</parser>" + types +
         rules + "</language>";
}

// Statements end at line ends; keywords are case-sensitive.
const std::string kLinesSettings =
    "<commentline1 text=\"'\"/><stringquotes text=\"&#34;\"/><skipeol text=\"0\"/><casesensitive text=\"1\"/>"
    "<declarevars text=\"0\"/>"
    "<keywords><print/><end/></keywords>"
    "<errors><e1 text=\"End of line expected\"/><e2 text=\"Value expected\"/><e3 text=\"'end' expected\"/></errors>";
// A program is any number of blank lines or print statements, then the keyword end. value tries a
// number, a string and an identifier, and each adds a leaf named after its kind. Each err names an
// entry in the errors section, used when that element fails to match.
const std::string kLinesRules =
    "<program><optionalloop><switch><eol/>"
    "<sequence node=\"print\"><keyword text=\"print\"/><value err=\"e2\"/><eol err=\"e1\"/></sequence>"
    "</switch></optionalloop><keyword text=\"end\" err=\"e3\"/></program>"
    "<value><switch><number add=\"number\"/><string add=\"string\"/><ident add=\"ident\"/></switch></value>";

// A comment after ' and a blank line are both taken by the bare eol alternative. print 1 puts the
// number at 1:8, past its column 7. The string is written with single quotes in the tree although
// the language quotes with ", and the types section is copied into the program tree.
TEST(GrammarMatcher, LineEndGrammarAndLanguageLine) {
  fsRegisterLanguage("TestLines", grammar("TestLines", kLinesSettings, kLinesRules, "<types><int type=\"integer\"/></types>"));
  {
    TfsSimpleParseHost host;
    TfsILParser p(host);
    p.SelectLanguage("testlines");  // names are looked up without regard to case
    EXPECT_FALSE(p.NeedDeclareVars());
    EXPECT_TRUE(p.Parser().CaseSensitive);
    ASSERT_TRUE(p.MakeILScript("print 1 ' note\r\n\r\n' whole line\r\nprint \"s\"\r\nend"));
    EXPECT_EQ(p.ILScript().SaveToString(),
              "<?xml version=\"1.0\"?><program><print pos=\"1:1\"><number text=\"1\" pos=\"1:8\"/></print>"
              "<print pos=\"4:1\"><string text=\"'s'\" pos=\"4:10\"/></print><types><int type=\"integer\"/></types></program>");
  }
  struct Case {
    std::string source, language;
    bool ok;
    std::string msg, pos;
  };
  // "Print" does not match the case-sensitive keyword, so the loop ends and end is reported at
  // 1:1. In "print end", end is a keyword, not an identifier, so the value is missing at 1:7.
  // "#languages" is not a language line, so PascalScript reads it and wants BEGIN. After a
  // language line, positions still count from the script's first line, hence 2:6.
  const std::vector<Case> cases = {
      {"print 1 2\r\nend", "TestLines", false, "End of line expected", "1:9"},
      {"print\r\nend", "TestLines", false, "Value expected", "1:6"},
      {"Print 1\r\nend", "TestLines", false, "'end' expected", "1:1"},  // case-sensitive keyword
      {"print end\r\nend", "TestLines", false, "Value expected", "1:7"},
      // The first line selects the language whatever was selected before.
      {"#language TestLines\r\nprint x\r\nend", "PascalScript", true, "", ""},
      {"#LANGUAGE TestLines\nprint x\nend", "PascalScript", true, "", ""},
      {"#language TestLines\r\nprint\r\nend", "PascalScript", false, "Value expected", "2:6"},
      {"#language PascalScript\r\nbegin end.", "TestLines", true, "", ""},
      {"#language Nowhere\r\nbegin end.", "PascalScript", false, "Language 'Nowhere' not found", "1:1"},
      {"#languages TestLines\r\nbegin end.", "PascalScript", false, "'BEGIN' expected", "1:1"},
  };
  for (const auto& c : cases) {
    ParseResult r = parse(c.source, c.language);
    EXPECT_EQ(r.ok, c.ok) << c.source;
    EXPECT_EQ(r.msg, c.msg) << c.source;
    EXPECT_EQ(r.pos, c.pos) << c.source;
  }
}

// In "+ *", the first alternative matches '+' and then records "b expected" at 1:3. The second
// alternative then matches the whole text, yet the parse still fails with the first one's error.
TEST(GrammarMatcher, ErrorsOfAbandonedAlternativesStillFail) {
  const std::string errors = "<errors><e1 text=\"b expected\"/><e2 text=\"x expected\"/></errors>";
  fsRegisterLanguage("TestAlt", grammar("TestAlt", errors,
                                        "<program><switch>"
                                        "<sequence><char text=\"+\"/><char text=\"-\" err=\"e1\"/></sequence>"
                                        "<sequence><char text=\"+\"/><char text=\"*\"/></sequence>"
                                        "</switch></program>"));
  ParseResult r = parse("+ *", "TestAlt");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.msg, "b expected");
  EXPECT_EQ(r.pos, "1:3");
  EXPECT_TRUE(parse("+-", "TestAlt").ok);

  // term="1" makes the error withdrawable by an enclosing loop that ends normally;
  // without it the same loop keeps the error.
  for (bool term : {true, false}) {
    std::string t = term ? " term=\"1\"" : "";
    fsRegisterLanguage("TestTerm", grammar("TestTerm", errors,
                                           "<program><loop><sequence><ident add=\"id\" err=\"e2\"" + t +
                                               "/><char text=\";\"/></sequence></loop><char text=\".\"/></program>"));
    ParseResult q = parse("a; b; .", "TestTerm");
    EXPECT_EQ(q.ok, term);
    EXPECT_EQ(q.msg, term ? "" : "x expected");
    if (term) {
      EXPECT_EQ(q.tree, "<program><id text=\"a\" pos=\"1:2\"/><id text=\"b\" pos=\"1:5\"/><types/></program>");
    }
  }
}

// The optional part reads x and adds a "lost" leaf, then fails at the end of the text. Both the
// leaf and the read are undone, so the same x is read again as "kept".
TEST(GrammarMatcher, OptionalPartsLeaveNothingBehindWhenTheyFail) {
  fsRegisterLanguage("TestOpt", grammar("TestOpt", "",
                                        "<program><optional><ident add=\"lost\"/><char text=\"!\"/></optional>"
                                        "<ident add=\"kept\"/></program>"));
  ParseResult r = parse("x", "TestOpt");
  ASSERT_TRUE(r.ok) << r.msg;
  EXPECT_EQ(r.tree, "<program><kept text=\"x\" pos=\"1:2\"/><types/></program>");
}

// A reference to the root's `empty` placeholder reads nothing and always
// matches, so it can carry a node or a leaf of its own.
TEST(GrammarMatcher, EmptyPlaceholderMatchesNothing) {
  // mark wraps nothing and so is written self-closed. The leaf's text comes from addtext, not from
  // the input. Without the ';', "a" still fails, so the placeholders cannot stand in for the char
  // rule.
  const std::string rules =
      "<program><ident add=\"id\"/><empty node=\"mark\"/><empty add=\"leaf\" addtext=\"x\"/><empty/>"
      "<char text=\";\"/></program>";
  fsRegisterLanguage("TestEmpty", grammar("TestEmpty", "", "<empty/>" + rules));
  ParseResult r = parse("a ;", "TestEmpty");
  ASSERT_TRUE(r.ok) << r.msg << " at " << r.pos;
  EXPECT_EQ(r.tree, "<program><id text=\"a\" pos=\"1:2\"/><mark pos=\"1:3\"/><leaf text=\"x\" pos=\"1:2\"/><types/></program>");
  EXPECT_FALSE(parse("a", "TestEmpty").ok);

  // Without the placeholder the name is an unknown rule like any other.
  fsRegisterLanguage("TestNoEmpty", grammar("TestNoEmpty", "", rules));
  EXPECT_EQ(parse("a ;", "TestNoEmpty").msg, "Invalid language definition");
}

// In a language whose statements end at line ends, the end of the text ends
// the last line as well.
TEST(GrammarMatcher, EndOfTextEndsTheLastLine) {
  fsRegisterLanguage("TestLastLine",
                     grammar("TestLastLine",
                             "<commentline1 text=\"'\"/><skipeol text=\"0\"/>"
                             "<errors><e1 text=\"End of line expected\"/></errors>",
                             "<program><optionalloop><switch><eol/><sequence node=\"print\"><keyword text=\"print\"/>"
                             "<number add=\"n\"/><eol err=\"e1\"/></sequence></switch></optionalloop></program>"));
  struct Case {
    std::string source;
    bool ok;
    std::string msg, pos;
  };
  // The empty text passes because the optional loop may take nothing. Trailing spaces, a comment
  // or extra blank lines at the end all end the last line as well.
  const std::vector<Case> cases = {
      {"print 1", true, "", ""},
      {"print 1\r\nprint 2", true, "", ""},
      {"print 1\r\nprint 2\r\n\r\n", true, "", ""},
      {"print 1 ' a comment on the last line", true, "", ""},
      {"print 1   ", true, "", ""},
      {"", true, "", ""},
      {"print 1 2", false, "End of line expected", "1:9"},
      {"print 1\r\nprint 2 3", false, "End of line expected", "2:9"},
  };
  for (const auto& c : cases) {
    ParseResult r = parse(c.source, "TestLastLine");
    EXPECT_EQ(r.ok, c.ok) << c.source << "\n  error: " << r.msg << " at " << r.pos;
    EXPECT_EQ(r.msg, c.msg) << c.source;
    EXPECT_EQ(r.pos, c.pos) << c.source;
  }
  ParseResult two = parse("print 1\r\nprint 2", "TestLastLine");
  EXPECT_EQ(two.tree,
            "<program><print pos=\"1:1\"><n text=\"1\" pos=\"1:8\"/></print>"
            "<print pos=\"2:1\"><n text=\"2\" pos=\"2:8\"/></print><types/></program>");
}

// When the program rule ends without a closing token, text it did not take
// (a stray '}', a word it cannot start a statement with) fails the parse
// instead of being dropped. After a closing token the text is not read.
TEST(GrammarMatcher, TextLeftAfterTheProgramIsAnError) {
  const std::string statements = "<optionalloop><ident add=\"id\"/><char text=\";\"/></optionalloop>";
  fsRegisterLanguage("TestOpen", grammar("TestOpen", "", "<program>" + statements + "</program>"));
  fsRegisterLanguage("TestOpenStmt", grammar("TestOpenStmt", "<errors><e3 text=\"Statement expected\"/></errors>",
                                             "<program>" + statements + "</program>"));
  fsRegisterLanguage("TestClosed",
                     grammar("TestClosed", "", "<program>" + statements + "<char text=\".\"/></program>"));
  struct Case {
    std::string language, source;
    bool ok;
    std::string msg, pos;
  };
  // The leftover-text error is "Syntax error" unless the grammar defines e3, whose message is then
  // used. An unclosed block comment at the end counts as comment and is accepted. In TestClosed,
  // everything after the '.' is ignored, but a '}' before the '.' fails. Every failing case must
  // also leave an empty tree.
  const std::vector<Case> cases = {
      {"TestOpen", "a; b;", true, "", ""},
      {"TestOpen", "a; b; // a comment\n  { a block }\r\n\r\n", true, "", ""},
      {"TestOpen", "", true, "", ""},
      {"TestOpen", "a; } b;", false, "Syntax error", "1:4"},
      {"TestOpen", "a;\n\n  ] b;", false, "Syntax error", "3:3"},
      {"TestOpen", "a; { never closed", true, "", ""},
      {"TestOpenStmt", "a; } b;", false, "Statement expected", "1:4"},
      {"TestClosed", "a; . } anything", true, "", ""},
      {"TestClosed", "a; } .", false, "Syntax error", "1:3"},
  };
  for (const auto& c : cases) {
    ParseResult r = parse(c.source, c.language);
    EXPECT_EQ(r.ok, c.ok) << c.language << ": " << c.source << "\n  error: " << r.msg << " at " << r.pos;
    EXPECT_EQ(r.msg, c.msg) << c.language << ": " << c.source;
    EXPECT_EQ(r.pos, c.pos) << c.language << ": " << c.source;
    if (!c.ok) {
      EXPECT_EQ(r.tree, "") << c.language << ": " << c.source;
    }
  }
}

// Selecting a language, directly or by a first `#language` line, starts from a
// clean scanner: nothing of the language selected before stays in effect.
TEST(GrammarMatcher, SelectingALanguageLeavesNothingOfThePreviousOne) {
  struct Case {
    std::string before, after, source, fragment;
  };
  // Each case switches language either with SelectLanguage or with a first #language line. The
  // scanner settings checked afterwards must match PascalScript's, whatever the previous language
  // had set.
  const std::vector<Case> cases = {
      // "rem" opens a comment in the Basic dialect only.
      {"VivovEduvid", "PascalScript", "begin\r\nrem := 1\r\nend.", "<node text=\"rem\""},
      {"VivovEduvid", "", "#language PascalScript\r\nbegin\r\nrem := 1\r\nend.", "<node text=\"rem\""},
      // Keywords of the case-sensitive language are lower case only.
      {"D++Uvodur", "PascalScript", "BEGIN x := 1 END.", "<assignstmt"},
      {"D++Uvodur", "", "#language PascalScript\r\nBEGIN x := 1 END.", "<assignstmt"},
  };
  for (const auto& c : cases) {
    TfsSimpleParseHost host;
    TfsILParser p(host);
    p.SelectLanguage(c.before);
    if (!c.after.empty()) p.SelectLanguage(c.after);
    EXPECT_TRUE(p.MakeILScript(c.source)) << c.before << " then " << c.source << "\n  error: " << host.ErrorMsg;
    std::string tree = p.ILScript().SaveToString();
    EXPECT_NE(tree.find(c.fragment), std::string::npos) << c.before << " then " << c.source << "\n  tree: " << tree;
    const TfsParser& t = p.Parser();
    EXPECT_EQ(t.CommentLine2, "") << c.before;
    EXPECT_FALSE(t.CaseSensitive) << c.before;
    EXPECT_TRUE(t.SkipEOL) << c.before;
    EXPECT_EQ(t.SkipChar, "") << c.before;
  }
}

// An unknown rule element or a missing program rule is reported only when parsing, as "Invalid
// language definition". Malformed XML is accepted by fsRegisterLanguage and only throws
// EfsXMLError when the language is selected.
TEST(GrammarMatcher, BrokenGrammarsAreReportedNotCrashed) {
  fsRegisterLanguage("TestNoRule", grammar("TestNoRule", "", "<program><missingrule/></program>"));
  ParseResult r = parse("x", "TestNoRule");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.msg, "Invalid language definition");

  fsRegisterLanguage("TestNoProgram", grammar("TestNoProgram", "", "<start><ident/></start>"));
  EXPECT_EQ(parse("x", "TestNoProgram").msg, "Invalid language definition");

  fsRegisterLanguage("TestBadXML", "<?xml version=\"1.0\"?><language text=\"TestBadXML\"><program>");
  TfsSimpleParseHost host;
  TfsILParser p(host);
  EXPECT_THROW(p.SelectLanguage("TestBadXML"), EfsXMLError);
}

// A missing language throws from fsGetLanguage and from SelectLanguage; a #language line naming
// one only reports an error. Registering "TESTREPLACE" replaces "TestReplace", because names
// compare without case: afterwards "1" fails and "'1'" parses. The list then holds exactly one of
// the two spellings.
TEST(LanguageRegistry, LookupAndReplacement) {
  try {
    fsGetLanguage("NoSuchLanguage");
    ADD_FAILURE() << "no exception";
  } catch (const EfsParserError& e) {
    EXPECT_STREQ(e.what(), "Language 'NoSuchLanguage' not found");
  }
  TfsSimpleParseHost host;
  TfsILParser p(host);
  EXPECT_THROW(p.SelectLanguage("NoSuchLanguage"), EfsParserError);

  fsRegisterLanguage("TestReplace", grammar("TestReplace", "", "<program><number add=\"n\"/></program>"));
  EXPECT_TRUE(parse("1", "TestReplace").ok);
  fsRegisterLanguage("TESTREPLACE", grammar("TestReplace", "", "<program><string add=\"s\"/></program>"));
  EXPECT_FALSE(parse("1", "TestReplace").ok);
  EXPECT_TRUE(parse("'1'", "TestReplace").ok);

  std::vector<std::string> names = fsGetLanguageList();
  EXPECT_NE(std::find(names.begin(), names.end(), "PascalScript"), names.end());
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n == "TestReplace" || n == "TESTREPLACE"; }), 1);
}

// Every grammar built into the library loads, has a start rule, and every
// element of a rule body is an element kind or a rule that exists.
TEST(LanguageRegistry, EveryBuiltInGrammarIsWellFormed) {
  // Rules are the root's children other than the four settings sections, compared in lower case,
  // so the empty placeholder counts as a rule. Every element under each rule is visited through an
  // explicit stack, and its tag must be an element kind or a rule name. Only tag names are
  // checked, not attributes.
  const std::vector<std::string> kinds = {"char", "keyword", "ident", "number", "string", "frstring", "eol",
                                          "sequence", "switch", "optionalswitch", "optional", "loop", "optionalloop"};
  // `empty` is a placeholder section that rule bodies may still refer to.
  const std::vector<std::string> sections = {"parser", "types", "keywords", "errors"};
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (const std::string& name : fsGetLanguageList()) {
    if (name.rfind("Test", 0) == 0) continue;
    TfsSimpleParseHost host;
    TfsILParser p(host);
    ASSERT_NO_THROW(p.SelectLanguage(name)) << name;
    const TfsXMLItem& root = p.Grammar().Root();
    EXPECT_EQ(root.Prop("text"), name);
    EXPECT_NE(root.FindItem("program"), nullptr) << name;
    std::vector<std::string> rules;
    for (int i = 0; i < root.Count(); ++i)
      if (std::find(sections.begin(), sections.end(), lower(root[i].Name)) == sections.end())
        rules.push_back(lower(root[i].Name));
    std::vector<const TfsXMLItem*> work;
    for (int i = 0; i < root.Count(); ++i)
      if (std::find(rules.begin(), rules.end(), lower(root[i].Name)) != rules.end()) work.push_back(&root[i]);
    while (!work.empty()) {
      const TfsXMLItem* item = work.back();
      work.pop_back();
      for (int i = 0; i < item->Count(); ++i) {
        const std::string tag = lower((*item)[i].Name);
        bool known = std::find(kinds.begin(), kinds.end(), tag) != kinds.end() ||
                     std::find(rules.begin(), rules.end(), tag) != rules.end();
        EXPECT_TRUE(known) << name << ": rule element <" << tag << "> inside <" << item->Name << ">";
        work.push_back(&(*item)[i]);
      }
    }
  }
}

// The counts are tied to the PascalScript grammar: 40 keywords and 20 error entries, the last one
// being err20. Editing that grammar's keywords or errors means updating these numbers. Block
// comments read back as "open,close" pairs, and keyword lookup ignores case, as "DownTo" shows.
TEST(LanguageRegistry, PascalSettingsComeFromTheGrammar) {
  TfsSimpleParseHost host;
  TfsILParser p(host);
  p.SelectLanguage("PascalScript");
  TfsParser& t = p.Parser();
  EXPECT_EQ(t.Keywords().size(), 40u);
  EXPECT_TRUE(t.IsKeyword("DownTo"));
  EXPECT_FALSE(t.CaseSensitive);
  EXPECT_EQ(t.CommentLine1, "//");
  EXPECT_EQ(t.CommentBlock1(), "{,}");
  EXPECT_EQ(t.CommentBlock2(), "(*,*)");
  EXPECT_EQ(t.StringQuotes, "'");
  EXPECT_EQ(t.HexSequence, "$");
  EXPECT_TRUE(p.NeedDeclareVars());
  EXPECT_TRUE(t.IdentifierCharset.test(0xD0));  // the extended character set is on
  const TfsXMLItem* errors = p.Grammar().Root().FindItem("parser")->FindItem("errors");
  ASSERT_NE(errors, nullptr);
  EXPECT_EQ(errors->Count(), 20);
  EXPECT_EQ(errors->FindItem("err20")->Prop("text"), "'>' expected");
}

}  // namespace
}  // namespace fr
