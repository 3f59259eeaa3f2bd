/*
 * Tests the script tokenizer TfsParser through table-driven gtest cases. Each case sets up a
 * parser for one of three sample grammars, loads a text with SetText, runs one read and checks
 * both the returned token and the 1-based byte position the scanner ends at. makeParser supplies
 * the lexical settings, and runTokenCases or a per-test loop feeds the tables, mostly with a new
 * parser per case so no cursor or setting carries over. A failed read returns an empty string and
 * leaves the position where the token would have begun. Later tests cover keyword lookup, Clear,
 * line/column mapping and reads on truncated input.
 */
#include "script/tokenizer.h"

#include <gtest/gtest.h>

#include <functional>

namespace fr {
namespace {

enum class Lang { Pascal, Cpp, Basic };

// The lexical settings of three differing languages, applied as a grammar would.
TfsParser makeParser(Lang lang) {
  TfsParser p;
  // Clear comes first, so every language starts from the defaults. Pascal sets only keywords, so
  // its brace, (*..*) and // comments and its single-quoted strings all come from those defaults.
  p.Clear();
  switch (lang) {
    case Lang::Pascal:
      for (const char* w : {"begin", "end", "if", "then", "var"}) p.AddKeyword(w);
      break;
    case Lang::Cpp:
      // Both block slots hold the same pair, so Pascal's brace and (*..*) forms are not recognized
      // in C++ mode, while the // line comment keeps its default.
      p.SetCommentBlock1("/*,*/");
      p.SetCommentBlock2("/*,*/");
      p.StringQuotes = "\"";
      p.HexSequence = "0x";
      // SpecStrChar turns on the backslash escapes such as \n and \x41 that the Strings test
      // reads.
      p.SpecStrChar = true;
      p.CaseSensitive = true;
      for (const char* w : {"while", "if", "return"}) p.AddKeyword(w);
      break;
    case Lang::Basic:
      p.CommentLine1 = "'";
      p.CommentLine2 = "rem";
      p.SetCommentBlock1("/\\,/\\");
      p.SetCommentBlock2("/\\,/\\");
      p.StringQuotes = "\"";
      p.HexSequence = "0x";
      // With SkipEOL off, line ends stop counting as white space and GetEOL reports them. A
      // SkipChar "_" before a line end joins the next line as a continuation.
      p.SkipEOL = false;
      p.SkipChar = "_";
      for (const char* w : {"dim", "if", "then", "end"}) p.AddKeyword(w);
      break;
  }
  return p;
}

// Used only to label failure messages.
const char* langName(Lang l) { return l == Lang::Pascal ? "Pascal" : l == Lang::Cpp ? "Cpp" : "Basic"; }

struct TokenCase {
  Lang lang;
  std::string text;
  std::string expected;
  int positionAfter;  // where the scanner stands after the read
};

// The read callback lets one table shape serve both GetNumber and GetString.
void runTokenCases(const std::vector<TokenCase>& cases, const std::function<std::string(TfsParser&)>& read) {
  for (const auto& c : cases) {
    TfsParser p = makeParser(c.lang);
    p.SetText(c.text);
    std::string got = read(p);
    EXPECT_EQ(got, c.expected) << langName(c.lang) << " text [" << c.text << "]";
    EXPECT_EQ(p.Position(), c.positionAfter) << langName(c.lang) << " text [" << c.text << "]";
  }
}

TEST(ScriptTokenizer, Numbers) {
  // In "  42;" the spaces are skipped, 42 fills bytes 3 and 4, and the scanner stops on ';' at 5.
  // An exponent or fraction with no digit after it is left unread, so "1e-" yields "1" at 2. The
  // C++ prefix 0x is rewritten as '$', and a fraction after hex digits is kept.
  runTokenCases(
      {
          {Lang::Pascal, "1..5", "1", 2},  // the dots are left for a range
          {Lang::Pascal, "1.5e", "1.5", 4},
          {Lang::Pascal, "1.5E+3x", "1.5E+3", 7},
          {Lang::Pascal, "1e5", "1e5", 4},
          {Lang::Pascal, "1e-", "1", 2},
          {Lang::Pascal, "  42;", "42", 5},
          {Lang::Pascal, "3.", "3", 2},
          {Lang::Pascal, "$FF", "$FF", 4},
          {Lang::Pascal, "$", "", 1},
          {Lang::Pascal, "$G", "", 1},
          {Lang::Pascal, "abc", "", 1},
          {Lang::Pascal, "", "", 1},
          {Lang::Cpp, "0xFF", "$FF", 5},
          {Lang::Cpp, "0x1f.5", "$1f.5", 7},
          {Lang::Cpp, "0.25", "0.25", 5},
          {Lang::Cpp, "0xZ", "", 1},
      },
      [](TfsParser& p) { return p.GetNumber(); });
}

TEST(ScriptTokenizer, Strings) {
  // Every result comes back in Pascal form: wrapped in single quotes, with doubled quotes
  // collapsed and #codes merged into the text. Positions count bytes, so "'Привет'" is six
  // two-byte letters plus two quotes, 14 bytes, and ends at 15.
  runTokenCases(
      {
          {Lang::Pascal, "'abc'", "'abc'", 6},
          {Lang::Pascal, "''", "''", 3},
          {Lang::Pascal, "'it''s'", "'it's'", 8},
          {Lang::Pascal, "'a'#13#10'b'", "'a\r\nb'", 13},
          {Lang::Pascal, "#65#$42", "'AB'", 8},
          {Lang::Pascal, "#1055", "'\xD0\x9F'", 6},  // a code above ASCII is a character, written as UTF-8
          {Lang::Pascal, "'a\tb'", "'a\tb'", 6},
          {Lang::Pascal, "'Привет'", "'Привет'", 15},
          {Lang::Pascal, "  'ab\ncd'", "", 3},  // unterminated at the line end: stays on the quote
          {Lang::Pascal, "'abc", "", 1},
          {Lang::Pascal, "'ab'#", "'ab'", 5},  // a broken code part gives back the '#'
          {Lang::Pascal, "#", "", 1},
          {Lang::Pascal, "#x", "", 1},
          {Lang::Pascal, "#99999999999", "", 1},
          {Lang::Pascal, "\"abc\"", "", 1},
          {Lang::Cpp, "\"a\\x41z\"", "'aAz'", 9},
          {Lang::Cpp, "\"\\x41b\"", "'\xD0\x9B'", 8},  // every hex digit counts: U+041B
          {Lang::Cpp, "\"a\\nb\\R\"", "'a\nb\r'", 9},
          {Lang::Cpp, "\"\\q\\\\\\\"\"", "'q\\\"'", 9},
          {Lang::Cpp, "\"\\x\"", "''", 5},  // no digit: nothing appended
          {Lang::Cpp, "\"a\"\"b\"", "'ab'", 7},  // a doubled quote ends the part, no quote inside
          {Lang::Cpp, "\"a\"\"", "'a'", 4},
          {Lang::Cpp, "\"ab\\", "", 1},
          {Lang::Cpp, "'a'", "", 1},
      },
      [](TfsParser& p) { return p.GetString(); });
}

TEST(ScriptTokenizer, WordsAndIdentifiers) {
  struct Case {
    Lang lang;
    bool extended;
    std::string text;
    std::string word, ident;
  };
  // GetWord returns any word, keywords included, while GetIdent returns "" for a keyword. Pascal
  // matches keywords without regard to case, so "BeGiN" is not an identifier. C++ is
  // case-sensitive, so "While" is one. Non-ASCII letters form words only after AddExtendedCharset.
  const std::vector<Case> cases = {
      {Lang::Pascal, false, "begin", "begin", ""},
      {Lang::Pascal, false, "BeGiN x", "BeGiN", ""},
      {Lang::Pascal, false, "beginning", "beginning", "beginning"},
      {Lang::Pascal, false, "  _a1+", "_a1", "_a1"},
      {Lang::Pascal, false, "1abc", "", ""},
      {Lang::Pascal, false, "Описание", "", ""},
      {Lang::Pascal, true, "Описание:=1", "Описание", "Описание"},
      {Lang::Pascal, true, "Код_1 ", "Код_1", "Код_1"},
      {Lang::Cpp, false, "While", "While", "While"},
      {Lang::Cpp, false, "while", "while", ""},
      {Lang::Cpp, false, "", "", ""},
  };
  for (const auto& c : cases) {
    // Each text is read twice on separate parsers, once by each method, so one read cannot move
    // the cursor for the other.
    for (bool ident : {false, true}) {
      TfsParser p = makeParser(c.lang);
      if (c.extended) p.AddExtendedCharset();
      p.SetText(c.text);
      EXPECT_EQ(ident ? p.GetIdent() : p.GetWord(), ident ? c.ident : c.word)
          << langName(c.lang) << " [" << c.text << "] " << (ident ? "GetIdent" : "GetWord");
    }
  }
}

TEST(ScriptTokenizer, KeywordLookupFollowsCaseSetting) {
  TfsParser p;
  // Lookup ignores case until CaseSensitive is set. A prefix such as "alph" and the empty string
  // never match.
  for (const char* w : {"zeta", "Alpha", "mid"}) p.AddKeyword(w);
  EXPECT_TRUE(p.IsKeyword("ALPHA"));
  EXPECT_TRUE(p.IsKeyword("Zeta"));
  EXPECT_FALSE(p.IsKeyword("alph"));
  EXPECT_FALSE(p.IsKeyword(""));
  p.CaseSensitive = true;
  EXPECT_TRUE(p.IsKeyword("Alpha"));
  EXPECT_FALSE(p.IsKeyword("alpha"));
  p.Clear();  // empties the words and resets the case setting with the rest
  EXPECT_FALSE(p.IsKeyword("Alpha"));
  EXPECT_FALSE(p.CaseSensitive);
}

// Clear is what a new language starts from: no setting of the previous one
// may survive it.
TEST(ScriptTokenizer, ClearRestoresEverySetting) {
  // Every language's settings, plus a changed charset and SkipSpace, must come back equal, field
  // by field, to a default-constructed parser.
  for (Lang lang : {Lang::Pascal, Lang::Cpp, Lang::Basic}) {
    TfsParser p = makeParser(lang);
    p.SetIdentifierCharset("xyz");
    p.SkipSpace = false;
    p.Clear();
    const TfsParser fresh;
    EXPECT_EQ(p.CaseSensitive, fresh.CaseSensitive) << langName(lang);
    EXPECT_EQ(p.IdentifierCharset, fresh.IdentifierCharset) << langName(lang);
    EXPECT_EQ(p.CommentLine1, fresh.CommentLine1) << langName(lang);
    EXPECT_EQ(p.CommentLine2, fresh.CommentLine2) << langName(lang);
    EXPECT_EQ(p.CommentBlock1(), fresh.CommentBlock1()) << langName(lang);
    EXPECT_EQ(p.CommentBlock2(), fresh.CommentBlock2()) << langName(lang);
    EXPECT_EQ(p.StringQuotes, fresh.StringQuotes) << langName(lang);
    EXPECT_EQ(p.HexSequence, fresh.HexSequence) << langName(lang);
    EXPECT_EQ(p.SpecStrChar, fresh.SpecStrChar) << langName(lang);
    EXPECT_EQ(p.SkipChar, fresh.SkipChar) << langName(lang);
    EXPECT_EQ(p.SkipEOL, fresh.SkipEOL) << langName(lang);
    EXPECT_EQ(p.SkipSpace, fresh.SkipSpace) << langName(lang);
    EXPECT_TRUE(p.Keywords().empty()) << langName(lang);
    // Basic's "rem" comment opener must be gone after Clear, so it reads back as an ordinary word.
    p.SetText("rem x");
    EXPECT_EQ(p.GetWord(), "rem") << langName(lang);
  }
}

TEST(ScriptTokenizer, Punctuation) {
  struct Case {
    std::string text, expected;
  };
  // GetChar takes exactly one ASCII punctuation byte, so ":=" gives ":". Letters, digits, bytes
  // from 0x7f up and empty text give "" and leave the position at 1. It does not skip a leading
  // blank, so " +" fails too.
  const std::vector<Case> cases = {
      {"+", "+"}, {"~x", "~"}, {":=", ":"}, {"@", "@"}, {"[", "["}, {"`", "`"}, {"{", "{"},
      {"a", ""},  {"5", ""},   {" +", ""},  {"\x80", ""}, {"", ""}, {"\x7f", ""},
  };
  for (const auto& c : cases) {
    TfsParser p;
    p.SetText(c.text);
    EXPECT_EQ(p.GetChar(), c.expected) << "[" << c.text << "]";
    EXPECT_EQ(p.Position(), c.expected.empty() ? 1 : 2) << "[" << c.text << "]";
  }
}

// What the scanner reads after skipping: the next word, and whether a line end
// was found first.
TEST(ScriptTokenizer, CommentsAndLineEnds) {
  struct Case {
    Lang lang;
    std::string text;
    std::vector<std::string> tokens;  // "EOL" for a line end, else words
  };
  const std::vector<Case> cases = {
      {Lang::Pascal, "{ c } x", {"x"}},
      {Lang::Pascal, "(* c *)x", {"x"}},
      {Lang::Pascal, "(*)*)x", {"x"}},
      {Lang::Pascal, "{a}{b}//c\n(*d*) x", {"x"}},
      {Lang::Pascal, "{ {nested} x } y", {"x"}},  // comments do not nest
      {Lang::Pascal, "a { never closed", {"a"}},
      {Lang::Pascal, "a\r\n\r\nb", {"a", "b"}},  // line ends are white space
      {Lang::Pascal, "a/", {"a"}},
      {Lang::Cpp, "/* x */ y // z\nw", {"y", "w"}},
      // A comment after a statement leaves the line end readable...
      {Lang::Basic, "a ' c\r\nb", {"a", "EOL", "b"}},
      {Lang::Basic, "a rem c\r\nb", {"a", "EOL", "b"}},
      // ...a comment on a line of its own does not.
      {Lang::Basic, "a\r\n' c\r\nb", {"a", "EOL", "b"}},
      {Lang::Basic, "a\r\nrem c\r\nb", {"a", "EOL", "b"}},
      {Lang::Basic, "a _\r\n  b\r\nc", {"a", "b", "EOL", "c"}},  // continuation
      {Lang::Basic, "a _ _\r\n\r\n b", {"a", "b"}},
      {Lang::Basic, "a /\\ x\r\n /\\ b", {"a", "b"}},
      {Lang::Basic, "a\r\n\r\n\r\nb", {"a", "EOL", "b"}},  // a run of line ends is one
      // Texts with bare LF line ends read the same as CR LF texts.
      {Lang::Basic, "a ' c\nb", {"a", "EOL", "b"}},
      {Lang::Basic, "a\n' c\nb", {"a", "EOL", "b"}},
      {Lang::Basic, "' first\na\n\nb _\n c", {"a", "EOL", "b", "c"}},
      // A comment opener made of letters opens a comment only as a whole word.
      {Lang::Basic, "remaining x\r\nb", {"remaining", "x", "EOL", "b"}},
      {Lang::Basic, "a\r\nrem_x\r\nb", {"a", "EOL", "rem_x", "EOL", "b"}},
      {Lang::Basic, "a rem2 c", {"a", "rem2", "c"}},
      {Lang::Basic, "a\r\nrem\r\nb", {"a", "EOL", "b"}},
      {Lang::Basic, "a\r\nrem", {"a", "EOL"}},
      {Lang::Basic, "a rem(c)\r\nb", {"a", "EOL", "b"}},
      {Lang::Basic, "a\r\nrem'c\r\nb", {"a", "EOL", "b"}},
  };
  for (const auto& c : cases) {
    TfsParser p = makeParser(c.lang);
    p.SetText(c.text);
    std::vector<std::string> got;
    // The guard caps each case at 20 reads, so a scanner that stops advancing ends the loop
    // instead of hanging. GetEOL is asked before each word, so line ends are recorded in the order
    // they occur.
    for (int guard = 0; guard < 20; ++guard) {
      if (p.GetEOL()) {
        got.push_back("EOL");
        continue;
      }
      std::string w = p.GetWord();
      if (w.empty()) break;
      got.push_back(w);
    }
    EXPECT_EQ(got, c.tokens) << langName(c.lang) << " [" << c.text << "]";
  }
}

TEST(ScriptTokenizer, SkipSpacesSetsLastPosition) {
  TfsParser p;
  // The text is ten bytes with x at 10, so after SkipSpaces both Position and LastPosition are 10.
  // SetPosition also moves LastPosition, and a value past the end is clamped to Size()+1, here 11.
  p.SetText("  { c }  x");
  p.SkipSpaces();
  EXPECT_EQ(p.Position(), 10);
  EXPECT_EQ(p.LastPosition(), 10);
  p.SetPosition(3);
  EXPECT_EQ(p.LastPosition(), 3);
  p.SetPosition(1000);  // clamped to one past the end
  EXPECT_EQ(p.Position(), 11);
  p.SkipSpace = false;
  p.SetPosition(1);
  EXPECT_EQ(p.GetWord(), "");  // no skipping before the word
}

TEST(ScriptTokenizer, ReportFieldReferences) {
  struct Case {
    std::string text;
    std::string expected;
    int positionAfter;
  };
  // GetFRString reads up to the '>' that closes the reference and stops on it without consuming
  // it. A '>' inside quotes or inside a balanced '<..>' or '[..]' pair does not end the read. In
  // "a<b>c>d" the scanner stops on the second '>' at 6. A stray ']' also ends the read, and with
  // no closing '>' the whole rest is returned, ending at Size()+1.
  const std::vector<Case> cases = {
      {"frxUserDataSet1.\"Visible\">", "frxUserDataSet1.\"Visible\"", 26},
      {"a.\"b>c\">", "a.\"b>c\"", 8},
      {"a.'b>c'> x", "a.'b>c'", 8},
      {"a.\"it's\">", "a.\"it's\"", 9},
      {"a<b>c>d", "a<b>c", 6},
      {"x[1]>", "x[1]", 5},
      {"a]b>", "a", 2},
      {"never closed", "never closed", 13},
      {">", "", 1},
  };
  for (const auto& c : cases) {
    TfsParser p;
    p.SetText(c.text);
    EXPECT_EQ(p.GetFRString(), c.expected) << "[" << c.text << "]";
    EXPECT_EQ(p.Position(), c.positionAfter) << "[" << c.text << "]";
  }
}

TEST(ScriptTokenizer, LineColumnPositions) {
  struct Case {
    std::string text;
    int position;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"abc", 1, "1:1"},
      {"abc", 3, "1:3"},
      {"abc", 4, "1:4"},
      {"a\nb\nc\nd", 6, "3:2"},  // the LF ending line 3 belongs to line 3
      {"a\nb\nc\nd", 7, "4:1"},
      {"a\r\nb", 4, "2:1"},
      {"пр\nиx", 8, "2:2"},       // columns count characters, not bytes
      {"  Описание := 1", 20, "1:12"},
      {"", 1, "1:1"},
  };
  for (const auto& c : cases) {
    TfsParser p;
    p.SetText(c.text);
    p.SetPosition(c.position);
    EXPECT_EQ(p.GetXYPosition(), c.expected) << "[" << c.text << "] at " << c.position;
  }
}

TEST(ScriptTokenizer, PlainPositionInvertsLineColumn) {
  TfsParser p;
  const std::string text = "ab\nпр x\n\nlast";
  p.SetText(text);
  // Every position that starts a character, plus the one past the end, must map to "line:column"
  // and back. Bytes matching 10xxxxxx are UTF-8 continuation bytes with no column of their own, so
  // they are skipped.
  for (int pos = 1; pos <= static_cast<int>(text.size()) + 1; ++pos) {
    if (pos <= static_cast<int>(text.size()) && (static_cast<unsigned char>(text[pos - 1]) & 0xC0) == 0x80) continue;
    std::string xy = p.GetXYPosition(pos);
    int line = std::stoi(xy.substr(0, xy.find(':')));
    int column = std::stoi(xy.substr(xy.find(':') + 1));
    EXPECT_EQ(p.GetPlainPosition(column, line), pos) << xy;
  }
  EXPECT_EQ(p.GetPlainPosition(1, 0), -1);
  EXPECT_EQ(p.GetPlainPosition(1, 5), -1);
  EXPECT_EQ(p.YList(), (std::vector<int>{0, 3, 10, 11}));
}

// The parser asks about positions back and forth; answers must not depend on the order.
TEST(ScriptTokenizer, LineColumnIsTheSameInAnyQueryOrder) {
  const std::string text = "одна строка текста\nвторая\n\nЪ x";
  TfsParser walked;
  walked.SetText(text);
  // Positions jump back and forth and include some past the end. A new parser for each query is
  // the reference, so any state that earlier queries leave in walked shows up as a mismatch.
  const int order[] = {30, 5, 31, 2, 40, 1, 45, 44, 3, 33, 50, 27, 28, 29, 6, 12};
  for (int pos : order) {
    TfsParser fresh;
    fresh.SetText(text);
    EXPECT_EQ(walked.GetXYPosition(pos), fresh.GetXYPosition(pos)) << pos;
  }
}

TEST(ScriptTokenizer, CommentBlockSettingSplitsAtCommaOrBlank) {
  struct Case {
    std::string setting, round;
  };
  // The setting is split at a comma or a blank and read back joined by a comma. A lone "x" gives
  // an empty closing half.
  for (const auto& c : std::vector<Case>{{"{,}", "{,}"}, {"(* *)", "(*,*)"}, {"/\\,/\\", "/\\,/\\"}, {"x", "x,"}}) {
    TfsParser p;
    p.SetCommentBlock1(c.setting);
    EXPECT_EQ(p.CommentBlock1(), c.round) << c.setting;
  }
  TfsParser p;
  p.SetCommentBlock1("x");  // no closing half: the block comment is off
  p.SetText("x y");
  EXPECT_EQ(p.GetWord(), "x");
}

// Reads never go past the text, whatever bytes it holds.
TEST(ScriptTokenizer, EveryReadStopsAtTheEndOfTruncatedInput) {
  // Each sample stops in the middle of a token. Every read method, under every language, must end
  // no further than Size()+1.
  const std::string samples[] = {"'abc", "#", "#$", "$", "0x", "{", "(*", "//", "\"\\", "\"\\x", "1.", "1e+", "<a"};
  for (Lang lang : {Lang::Pascal, Lang::Cpp, Lang::Basic}) {
    for (const std::string& s : samples) {
      using Read = std::function<void(TfsParser&)>;
      for (const Read& read : {Read([](TfsParser& p) { p.GetNumber(); }), Read([](TfsParser& p) { p.GetString(); }),
                               Read([](TfsParser& p) { p.GetWord(); }), Read([](TfsParser& p) { p.GetEOL(); }),
                               Read([](TfsParser& p) { p.GetFRString(); })}) {
        TfsParser p = makeParser(lang);
        p.SetText(s);
        read(p);
        EXPECT_LE(p.Position(), p.Size() + 1) << langName(lang) << " [" << s << "]";
      }
    }
  }
}

}  // namespace
}  // namespace fr
