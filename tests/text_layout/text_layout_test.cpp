/*
 * Drives TfrxDrawText through whole layouts of 10 pt Arial and checks wrapped lines, line height
 * and spare height, widths, Russian hyphenation, paragraph flags, tag styling and splitting into
 * the part that fits and the rest. The layout helper sets font, options, gaps and bounds before
 * SetText, and each check then reads Text(), CalcWidth, CalcHeight or the split text. Extents are
 * taken in layout units at 600 per inch and compared in pixels at 96 per inch, hence the factor
 * 6.25. Later tests cover the shared locked instance, very long lines, font lookups on repeated
 * layouts and splitting bounded by FittingLines.
 */
#include "engine/text_layout.h"

#include <cmath>
#include <gtest/gtest.h>

#include "base/utf8.h"

namespace fr {
namespace {

constexpr int kEm = 83;  // Arial 10 pt at 600 per inch

// A height of -13 pixels at 96 per inch is what makes LayoutFontHeight report 83, the same as kEm.
TFont arial10(std::uint8_t style = 0) {
  TFont f;
  f.Name = "Arial";
  f.SetHeight(-13);  // 10 pt at 96 per inch
  f.Style = style;
  f.Charset = 204;
  return f;
}

// The narrowest whole-pixel width in which `text` still fits on one line.
int fitWidth(const std::string& text, std::uint8_t style = 0) {
  const TFontFace& face = *ResolveFont("Arial", style, 204).Face;
  return static_cast<int>(std::ceil(face.TextExtent(Utf8ToU32(text), kEm).Width / 6.25));
}

// With a line spacing of 2, Arial's 13.28-pixel line becomes 15.28, the figure the height tests
// rely on.
struct Options {
  int width = 1000, height = 1000;
  bool wordWrap = true, tags = false, wordBreak = false;
  double lineSpacing = 2, charSpacing = 0, paragraphGap = 0;
  bool firstParaBreak = false;
  std::uint8_t style = 0;
};

// SetText comes last and Text() is read right after it, so font, options, gaps and bounds must be
// in place before it runs.
TfrxDrawText layout(const std::vector<std::string>& lines, const Options& s) {
  TfrxDrawText dt;
  dt.SetFont(arial10(s.style));
  dt.SetOptions(s.wordWrap, s.tags, 0, true, true, s.wordBreak, false);
  dt.SetGaps(s.lineSpacing, s.charSpacing, s.paragraphGap);
  TRect r{0, 0, s.width, s.height};
  dt.SetDimensions(r, r);
  dt.SetText(lines, s.firstParaBreak);
  return dt;
}

std::vector<std::string> wrapped(const TfrxDrawText& dt) {
  std::vector<std::string> out;
  for (const TfrxWrappedLine& l : dt.Text()) out.push_back(U32ToUtf8(l.Str));
  return out;
}

// Line height is 13.28 plus the spacing, and CalcHeight is lines times that, except that a
// negative spacing is added back once: 2 × 12.28 + 1 = 25.56. No lines give a height of 0.
TEST(TextLayout, ArialTenPointLineMetrics) {
  struct Case { double lineSpacing; int lines; double lineHeight, height; };
  const Case cases[] = {
      {2, 1, 15.28, 15.28},
      {2, 2, 15.28, 30.56},
      {0, 3, 13.28, 39.84},
      {-1, 2, 12.28, 25.56},  // a negative spacing is given back once
      {2, 0, 15.28, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lineSpacing);
    Options s;
    s.lineSpacing = c.lineSpacing;
    TfrxDrawText dt = layout(std::vector<std::string>(static_cast<std::size_t>(c.lines), "x"), s);
    EXPECT_EQ(dt.FontSize(), 10);
    EXPECT_EQ(dt.LayoutFontHeight(), 83);
    EXPECT_NEAR(dt.LineHeight(), c.lineHeight, 1e-9);
    EXPECT_NEAR(dt.CalcHeight(), c.height, 1e-9);
  }
}

// UnusedSpace works from the height plus one pixel: at 15, 16 - 15.28 leaves 0.72; at 14 the 15
// pixels hold no 15.28 line, so 0.
TEST(TextLayout, UnusedSpaceBelowTheLastWholeLine) {
  struct Case { int height; double lineSpacing; double unused; };
  const Case cases[] = {
      {41, 2, 11.44},     // trunc(42 / 15.28) = 2 lines, 42 - 30.56 left
      {27, 0.72, 0.0001}, // exactly two 14-pixel lines: never report an exact 0
      {15, 2, 0.72},
      {14, 2, 0},         // not even one line fits
      {0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    Options s;
    s.height = c.height;
    s.lineSpacing = c.lineSpacing;
    EXPECT_NEAR(layout({"x"}, s).UnusedSpace(), c.unused, 1e-9);
  }
}

TEST(TextLayout, WrapsAtBlanksHyphenatesRussianAndCutsLongWords) {
  struct Case {
    const char* what;
    std::string text;
    int width;
    bool wordBreak;
    std::vector<std::string> lines;
  };
  // A line breaks at the last blank before the overflow and drops that blank, a word wider than
  // the box is cut where it fits, and with wordBreak off "выключатель" first moves to its own line
  // and is then cut.
  const Case cases[] = {
      {"break at the last blank", "aaa bbb ccc", fitWidth("aaa bbb"), false, {"aaa bbb", "ccc"}},
      {"overflow inside the next word", "aaa bbb ccc", fitWidth("aaa bbb c"), false, {"aaa bbb", "ccc"}},
      {"the break blank is dropped", "aaaa ", fitWidth("aaaa"), false, {"aaaa"}},
      {"an earlier blank stays", "aaa  bbb", fitWidth("aaa "), false, {"aaa ", "bbb"}},
      {"long word cut", "abcdefghij", fitWidth("abcde"), false, {"abcde", "fghij"}},
      {"latin is never hyphenated", "abcdefghij", fitWidth("abcde"), true, {"abcde", "fghij"}},
      {"character wider than the line", "ab", 1, false, {"a", "b"}},
      {"one character is one line", "a", 1, false, {"a"}},
      {"empty line", "", 100, false, {" "}},
      {"МАССА", "МАССА", fitWidth("МАСС"), true, {"МАС-", "СА"}},
      {"lower case keeps its letters", "масса", fitWidth("масс"), true, {"мас-", "са"}},
      {"no allowed position in what fits", "МАССА", fitWidth("МАС"), true, {"МАС", "СА"}},
      {"word after a blank", "это выключатель", fitWidth("это выклю"), true, {"это вык-", "лючатель"}},
      {"without WordBreak", "это выключатель", fitWidth("это выклю"), false, {"это", "выключат", "ель"}},
      {"several lines", "один два три четыре", fitWidth("один два"), false, {"один два", "три", "четыре"}},
      {"tabs ending a line keep its last word", "aaa bbb\t\t\t\t", fitWidth("aaa bbb"), false, {"aaa bbb"}},
      {"a tab inside a line stays", "a\tb", 100, false, {"a\tb"}},
      {"a line of tabs is an empty line", "\t\t", 100, false, {" "}},
  };
  // In "no allowed position" the box fits "МАС" but not "МАС-", so the word is cut there with no
  // hyphen.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options s;
    s.width = c.width;
    s.wordBreak = c.wordBreak;
    EXPECT_EQ(wrapped(layout({c.text}, s)), c.lines);
  }
}

// Every width up to two past the whole word is tried, because the only allowed break in МАССА is
// after the third letter.
TEST(TextLayout, МассаNeverBreaksAfterTheSecondLetter) {
  for (int width = 1; width < fitWidth("МАССА") + 2; ++width) {
    Options s;
    s.width = width;
    s.wordBreak = true;
    for (const std::string& line : wrapped(layout({"МАССА"}, s))) EXPECT_NE(line, "МА-") << width;
  }
}

// Positions count the letters before each allowed hyphen, so {3} gives МАС-СА; short, Latin and
// empty words give none.
TEST(TextLayout, HyphenPositionsOfRussianWords) {
  struct Case { std::u32string word; std::vector<int> positions; };
  const Case cases[] = {
      {U"МАССА", {3}},
      {U"масса", {3}},
      {U"ВЫКЛЮЧАТЕЛЬ", {2, 3, 5, 7}},
      {U"МАЙКА", {3}},         // never before Й
      {U"ПОДЪЕЗД", {2}},       // never before Ъ, no part without a vowel
      {U"ДОМ", {}},            // three letters or less
      {U"TEXT", {}},
      {U"abcdefgh", {}},
      {U"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U32ToUtf8(c.word));
    EXPECT_EQ(HyphenPositions(c.word), c.positions);
  }
}

TEST(TextLayout, ParagraphFlagsAndFirstLineIndent) {
  Options s;
  s.width = fitWidth("aaa bbb");
  TfrxDrawText dt = layout({"aaa bbb ccc", "ddd", ""}, s);
  ASSERT_EQ(wrapped(dt), (std::vector<std::string>{"aaa bbb", "ccc", "ddd", " "}));
  // Bit 1 marks a paragraph's first line and bit 2 its last: "aaa bbb" starts a paragraph that
  // goes on (1), "ccc" ends it (2), "ddd" and the empty line are whole paragraphs (3).
  const int flags[] = {1, 2, 3, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dt.Text()[i].Flags, flags[i]) << i;
  EXPECT_EQ(dt.WrappedText(), "aaa bbb\r\nccc\r\nddd\r\n ");

  s.paragraphGap = 10;  // the first line of every paragraph is narrower
  EXPECT_EQ(wrapped(layout({"aaa bbb", "aaa bbb"}, s)), (std::vector<std::string>{"aaa", "bbb", "aaa", "bbb"}));
  s.firstParaBreak = true;  // a continuation: full width for every line
  EXPECT_EQ(wrapped(layout({"aaa bbb", "aaa bbb"}, s)), (std::vector<std::string>{"aaa bbb", "aaa bbb"}));

  // ApplyParaBreaks(true, true) clears the first-line bit on the first line (1 to 0) and the
  // last-line bit on the last one (3 to 1).
  dt.ApplyParaBreaks(true, true);
  EXPECT_EQ(dt.Text().front().Flags, 0);
  EXPECT_EQ(dt.Text().back().Flags, 1);
}

TEST(TextLayout, WordWrapOffAndNoWrapTags) {
  Options s;
  s.width = fitWidth("aaa b");
  s.wordWrap = false;
  EXPECT_EQ(wrapped(layout({"aaa bbb ccc"}, s)), (std::vector<std::string>{"aaa bbb ccc"}));
  s.wordWrap = true;
  s.tags = true;
  EXPECT_EQ(wrapped(layout({"aaa bbb ccc"}, s)), (std::vector<std::string>{"aaa", "bbb", "ccc"}));
  // A blank inside <nowrap> is no break candidate.
  EXPECT_EQ(wrapped(layout({"<nowrap>aaa bbb</nowrap> ccc"}, s)), (std::vector<std::string>{"aaa b", "bb", "ccc"}));
}

TEST(TextLayout, TagsStyleTheirCharactersAndWidenBoldText) {
  Options s;
  s.tags = true;
  TfrxDrawText dt = layout({"<b>bold</b> text", "<xyz>", "<q>"}, s);
  ASSERT_EQ(wrapped(dt), (std::vector<std::string>{"bold text", " ", "<q>"}));
  const TfrxHTMLTags& t = dt.HTMLTags()[0];
  for (int i = 0; i < t.Count(); ++i) EXPECT_EQ(t[i].Style, i < 4 ? fsBold : 0) << i;
  // Bold letters are measured with the bold face.
  const TFontFace& bold = *ResolveFont("Arial", fsBold, 204).Face;
  const TFontFace& regular = *ResolveFont("Arial", 0, 204).Face;
  // Bold letters are measured with the bold face and the rest with the regular face, both in
  // layout units; CalcWidth reports the sum in pixels.
  const int expected = bold.TextExtent(U"bold", kEm).Width + regular.TextExtent(U" text", kEm).Width;
  TfrxDrawText one = layout({"<b>bold</b> text"}, s);
  EXPECT_NEAR(one.CalcWidth(), expected / 6.25, 1e-9);
}

TEST(TextLayout, CalcWidthAddsSpacingAndIndentInLayoutUnits) {
  const TFontFace& face = *ResolveFont("Arial", 0, 204).Face;
  const int abc = face.TextExtent(U"abc", kEm).Width;
  const int longer = face.TextExtent(U"abcdef", kEm).Width;
  // charSpacing and paragraphGap are pixels turned into rounded layout units, charSpacing once per
  // character; the width is that of the widest line, and 0 with no text.
  struct Case { double charSpacing, paragraphGap; std::vector<std::string> lines; int units; };
  const Case cases[] = {
      {0, 0, {"abc"}, abc},
      {1, 0, {"abc"}, abc + 19},             // round(3 * 6.25)
      {0, 2, {"abc"}, abc + 12},             // round(12.5), halves to even
      {0, 0, {"abc", "abcdef"}, longer},     // the widest line
      {0, 0, {}, 0},
  };
  for (const Case& c : cases) {
    Options s;
    s.charSpacing = c.charSpacing;
    s.paragraphGap = c.paragraphGap;
    TfrxDrawText dt = layout(c.lines, s);
    EXPECT_NEAR(dt.CalcWidth(), c.units / 6.25, 1e-9) << c.charSpacing << " " << c.paragraphGap;
  }
}

TEST(TextLayout, SplittingKeepsWhatFitsAndReturnsTheRest) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int height;
    bool tags, wordBreak;
    std::string fitWidthOf;
    std::string in, out;
    bool paraBreak;
    int keptLines;
  };
  // Heights follow the UnusedSpace rule: 15 holds one line, 30 two, 5 none. A cut inside a
  // paragraph keeps its break blank without CR LF and sets paraBreak; with tags the rest reopens
  // the font colour and the open tags.
  const Case cases[] = {
      {"everything fits", {"aaa bbb ccc", "ddd"}, 100, false, false, "aaa bbb", "aaa bbb ccc\r\nddd\r\n", "", false, 3},
      {"cut between paragraphs", {"aaa bbb ccc", "ddd"}, 30, false, false, "aaa bbb", "aaa bbb ccc\r\n", "ddd\r\n",
       false, 2},
      {"cut inside a paragraph", {"aaa bbb ccc", "ddd"}, 15, false, false, "aaa bbb", "aaa bbb ", "ccc\r\nddd\r\n",
       true, 1},
      {"nothing fits", {"aaa"}, 5, false, false, "aaa", "", "aaa\r\n", false, 0},
      {"style of the rest restored", {"<b>aaa bbb ccc</b>"}, 15, true, false, "aaa bbb", "<b>aaa bbb ",
       "<font color=\"#000000\"><b>ccc</b>\r\n", true, 1},
      {"hyphen kept", {"МАССА"}, 15, false, true, "МАСС", "МАС-", "СА\r\n", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options s;
    s.height = c.height;
    s.tags = c.tags;
    s.wordBreak = c.wordBreak;
    // With tags the text is bold, so the box is fitted with the bold face.
    s.width = fitWidth(c.fitWidthOf, c.tags ? fsBold : 0);
    TfrxDrawText dt = layout(c.lines, s);
    // Starting from the opposite of the expected value makes the check fail unless
    // GetOutBoundsText sets it.
    bool paraBreak = !c.paraBreak;
    EXPECT_EQ(dt.GetOutBoundsText(paraBreak), c.out);
    EXPECT_EQ(paraBreak, c.paraBreak);
    EXPECT_EQ(dt.GetInBoundsText(), c.in);
    EXPECT_EQ(static_cast<int>(dt.Text().size()), c.keptLines);
    // The cut also trims Text() and HTMLTags() to the kept lines.
    EXPECT_EQ(dt.HTMLTags().Count(), c.keptLines);
  }
}

TEST(TextLayout, AnyUnicodeTextLaysOutWithoutLosingCharacters) {
  const std::string samples[] = {
      "Вакуумный выключатель ВБЭ-35 с электромагнитным приводом",
      "Ångström façade naïve coöperate Łódź",
      "Ελληνικά γράμματα και λέξεις",
      "中文字符没有空格也必须换行",
      "שלום עולם זה טקסט",
      "مرحبا بالعالم هذا نص",
      "e\xCC\x81 a\xCC\x88 combining marks",
      "😀 emoji 👍🏽 beyond the first plane",
      "broken \xFF\xFE bytes \xD0",
      "<b>tags <i>inside</i> unicode</b> Ж",
  };
  for (const std::string& text : samples)
    for (bool wordBreak : {false, true})
      for (bool tags : {false, true})
        for (int width : {1, 7, 40, 1000}) {
          SCOPED_TRACE(text + " width " + std::to_string(width));
          Options s;
          s.width = width;
          s.wordBreak = wordBreak;
          s.tags = tags;
          TfrxDrawText dt = layout({text}, s);
          // Every visible character is on some line, in order; only break blanks and inserted hyphens differ.
          std::u32string source;
          for (char32_t c : Utf8ToU32(text))
            if (c != U' ') source += c;
          std::u32string joined;
          for (const TfrxWrappedLine& l : dt.Text()) {
            std::u32string str = l.Str;
            if (l.Hyphenated) str.pop_back();
            for (char32_t c : str)
              if (c != U' ') joined += c;
          }
          if (!tags) {
            EXPECT_EQ(joined, source);
          } else {
            EXPECT_FALSE(joined.empty());
          }
          EXPECT_GT(dt.CalcHeight(), 0);
          EXPECT_GE(dt.CalcWidth(), 0);
        }
}

TEST(TextLayout, SharedObjectAndLock) {
  TfrxDrawText& a = TfrxDrawText::Shared();
  EXPECT_EQ(&a, &TfrxDrawText::Shared());
  a.Lock();
  a.Lock();  // recursive: a memo inside an export may lock again
  a.SetFont(arial10());
  a.SetOptions(true, false, 0, true, true, false, false);
  a.SetGaps(2, 0, 0);
  a.SetDimensions({0, 0, 100, 100}, {0, 0, 100, 100});
  // SetJoinedText splits at CR LF and at a lone LF alike, giving three lines.
  a.SetJoinedText("line one\r\nline two\nline three");
  EXPECT_EQ(a.Text().size(), 3u);
  a.Unlock();
  a.Unlock();
}

}  // namespace
}  // namespace fr

namespace fr {
namespace {

// Long hostile lines must wrap in time proportional to their length.
TEST(TextLayout, HugeLinesWithoutBlanksOrWithManyTagOpeners) {
  // One Cyrillic word with no blank, 20000 "<a" openers with no closing ">", and one long word of
  // "ма" syllables.
  std::string word, opens, letters;
  for (int i = 0; i < 20000; ++i) word += "Ы";
  for (int i = 0; i < 20000; ++i) opens += "<a";
  for (int i = 0; i < 20000; ++i) letters += "ма";
  for (const std::string& text : {word, opens, letters}) {
    Options s;
    s.width = 50;
    s.wordBreak = true;
    s.tags = true;
    TfrxDrawText dt = layout({text}, s);
    EXPECT_GT(dt.Text().size(), 100u);
    bool paraBreak = false;
    // A 100-pixel height cuts inside the single paragraph, so a rest comes back and paraBreak is
    // set.
    s.height = 100;
    TfrxDrawText cut = layout({text}, s);
    EXPECT_FALSE(cut.GetOutBoundsText(paraBreak).empty());
    EXPECT_TRUE(paraBreak);
  }
}

}  // namespace
}  // namespace fr

namespace fr {
namespace {

TEST(TextLayout, LayingOutAgainNeverResolvesFonts) {
  Options s;
  s.tags = true;
  // The warm-up layout uses the same bold, italic and regular styles, so the 50 later layouts must
  // add no font matches and open no font files.
  layout({"<b>warm</b> <i>up</i>"}, s);
  const TFontServiceStats before = FontServiceStats();
  for (int i = 0; i < 50; ++i) layout({"<b>Опросный</b> <i>лист</i> вакуумного выключателя"}, s);
  EXPECT_EQ(FontServiceStats().Matches, before.Matches);
  EXPECT_EQ(FontServiceStats().FilesOpened, before.FilesOpened);
}

}  // namespace
}  // namespace fr

namespace fr {
namespace {

// Splitting wraps only the lines of the part (and the one after): what it
// keeps and what it returns are those of wrapping the whole text, also for
// a paragraph far longer than what is wrapped from it.
TEST(TextLayout, SplittingAPartWrapsNoMoreThanThePart) {
  // The paragraph reaches at least 60000 bytes, with a bold tagged word every fifth word; with
  // tags off those tags count as text.
  std::string longParagraph;
  for (int i = 0; longParagraph.size() < 60000; ++i)
    longParagraph += (i % 5 ? "выключатель " : "<b>ВВУ-35</b> ") + std::to_string(i) + " ";
  std::string noBlanks(30000, 'x');
  const struct {
    const char* what;
    std::vector<std::string> lines;
    bool tags, wordBreak;
    int height;
  } cases[] = {
      {"long paragraph", {longParagraph, "tail"}, false, false, 100},
      {"long paragraph with tags", {longParagraph}, true, false, 200},
      {"long paragraph, hyphenated", {longParagraph}, false, true, 60},
      {"no blanks", {noBlanks}, false, false, 45},
      {"short lines", {"aaa bbb ccc", "ddd", "eee fff"}, false, false, 30},
      {"nothing fits", {longParagraph}, false, false, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Lays the case out either whole or bounded by FittingLines(), read after SetDimensions so the
    // box is known; kept and returned text are joined by "|" so one comparison covers both.
    auto split = [&](bool bounded, bool& paraBreak, std::vector<std::string>& kept) {
      TfrxDrawText dt;
      dt.SetFont(arial10());
      dt.SetOptions(true, c.tags, 0, true, true, c.wordBreak, false);
      dt.SetGaps(2, 0, 0);
      const TRect r{0, 0, 150, c.height};
      dt.SetDimensions(r, r);
      if (bounded)
        dt.SetText(c.lines, false, dt.FittingLines());
      else
        dt.SetText(c.lines, false);
      const std::string rest = dt.GetOutBoundsText(paraBreak);
      kept = wrapped(dt);
      return dt.GetInBoundsText() + "|" + rest;
    };
    // The two flags start different, so equal values afterwards show that the bounded and the
    // whole split agree rather than both being untouched.
    bool wholeBreak = false, partBreak = true;
    std::vector<std::string> wholeLines, partLines;
    EXPECT_EQ(split(true, partBreak, partLines), split(false, wholeBreak, wholeLines));
    EXPECT_EQ(partLines, wholeLines);
    EXPECT_EQ(partBreak, wholeBreak);
  }
}

}  // namespace
}  // namespace fr
