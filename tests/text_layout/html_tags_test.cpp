/*
 * Checks how ExpandHTMLTags turns a line with tags into its visible characters plus one
 * TfrxHTMLTag per character, holding style, size, sub/superscript offset, colour, run-start and
 * no-wrap state. Each test sets up a TfrxHTMLTagsList with SetDefaults and, except where literal
 * text is the point, AllowTags. One list numbers characters across successive lines, so the order
 * of ExpandHTMLTags calls on it matters.
 */
#include "engine/html_tags.h"

#include <gtest/gtest.h>

#include "platform/font.h"
#include "base/utf8.h"

namespace fr {
namespace {

// Per visible character: style bits as digits ("1111000" for "<b>bold</b> tex").
std::string styles(const TfrxHTMLTags& t) {
  // Style bits add up per character, as the cases show: bold 1, italic 2, underline 4, strike 8,
  // so <b><i> gives 3. A single digit only reads right for sums below 10.
  std::string s;
  for (const TfrxHTMLTag& e : t.Items()) s += static_cast<char>('0' + e.Style);
  return s;
}

TEST(HTMLTags, ExpansionKeepsVisibleTextAndStyles) {
  struct Case { const char* in; const char* visible; const char* styles; };
  const Case cases[] = {
      {"<b>bold</b> text", "bold text", "111100000"},
      {"<xyz>", " ", "0"},                    // five characters: removed, the empty line becomes " "
      {"a</xyz>b", "ab", "00"},               // six characters: removed
      {"<q>", "<q>", "000"},                  // three characters but not a known tag: ordinary text
      {"a < b > c", "a  c", "0000"},          // "< b >" is five characters ending in ">"
      {"a < b c", "a < b c", "0000000"},
      {"x<b", "x<b", "000"},                  // no closing ">"
      {"<B>A</B><I>b</I><U>c</U>", "Abc", "124"},
      {"<b><i>bi</i></b>", "bi", "33"},
      {"<strike>s</strike>t", "st", "80"},
      {"<nowrap>a b</nowrap>", "a b", "000"},
      {"<font>x", "x", "0"},                  // six characters
      {"<b>", " ", "1"},
      {"Опрос <u>лист</u>", "Опрос лист", "0000004444"},
  };
  // A fresh list per case keeps one case's open styles and positions out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    TfrxHTMLTagsList list;
    list.SetDefaults(clBlack, 10, 0);
    list.AllowTags = true;
    std::u32string line = Utf8ToU32(c.in);
    TfrxHTMLTags tags = list.ExpandHTMLTags(line);
    EXPECT_EQ(U32ToUtf8(line), c.visible);
    EXPECT_EQ(styles(tags), c.styles);
    // There is one tag per remaining character, including the blank that stands in for a line
    // emptied by removed tags.
    EXPECT_EQ(tags.Count(), static_cast<int>(line.size()));
  }
}

// With AllowTags left false the tags stay as eight ordinary characters, all marked Default and all
// carrying the default bold style.
TEST(HTMLTags, WithoutAllowTagsEverythingIsText) {
  TfrxHTMLTagsList list;
  list.SetDefaults(clBlack, 10, fsBold);
  std::u32string line = U"<b>x</b>";
  TfrxHTMLTags tags = list.ExpandHTMLTags(line);
  EXPECT_EQ(line, U"<b>x</b>");
  ASSERT_EQ(tags.Count(), 8);
  for (const TfrxHTMLTag& t : tags.Items()) {
    EXPECT_TRUE(t.Default);
    EXPECT_EQ(t.Style, fsBold);
  }
}

TEST(HTMLTags, SubscriptSuperscriptAndColours) {
  TfrxHTMLTagsList list;
  list.SetDefaults(0x123456, 10, 0);
  list.AllowTags = true;
  std::u32string line =
      U"H<sub>2</sub>O x<sup>3</sup> <font color=\"#FF8000\">o</font><font color=red>r</font><font color=nosuch>n";
  TfrxHTMLTags t = list.ExpandHTMLTags(line);
  EXPECT_EQ(line, U"H2O x3 or<font color=nosuch>n");
  struct Expect { int index; int size; int addY; TSubStyle sub; bool small; std::uint32_t color; };
  const Expect expect[] = {
      {0, 10, 0, ssNormal, false, 0x123456},
      {1, 7, 1, ssSubscript, true, 0x123456},   // round(10 / 1.5)
      {2, 10, 0, ssNormal, false, 0x123456},
      {5, 7, 0, ssSuperscript, true, 0x123456},
      {7, 10, 0, ssNormal, false, 0x0080FF},    // RRGGBB stored with red in the low byte
      {8, 10, 0, ssNormal, false, 0x0000FF},    // clRed
      {9, 10, 0, ssNormal, false, 0x123456},    // an unknown colour leaves "<" as text
  };
  for (const Expect& e : expect) {
    SCOPED_TRACE(e.index);
    // Indices count the expanded line: H is 0, "2" is 1, O is 2, x is 4, "3" is 5, o is 7, r is 8,
    // and 9 is the "<" of the unexpanded font tag.
    const TfrxHTMLTag& g = t[e.index];
    EXPECT_EQ(g.Size, e.size);
    EXPECT_EQ(g.AddY, e.addY);
    EXPECT_EQ(g.SubStyle, e.sub);
    EXPECT_EQ(g.Small, e.small);
    EXPECT_EQ(g.Color, e.color);
  }
}

TEST(HTMLTags, PositionsCountTagsAndLineEnds) {
  TfrxHTMLTagsList list;
  list.SetDefaults(clBlack, 10, 0);
  list.AllowTags = true;
  std::u32string first = U"<b>ab</b>";
  TfrxHTMLTags a = list.ExpandHTMLTags(first);
  std::u32string second = U"c";
  TfrxHTMLTags b = list.ExpandHTMLTags(second);
  // "<b>ab</b>\r\nc": a at 4, b at 5, c after the four-character tag and CR LF at 12.
  EXPECT_EQ(a[0].Position, 4);
  EXPECT_EQ(a[1].Position, 5);
  EXPECT_EQ(b[0].Position, 12);
  // Positions are one-based, as "a" at 4 behind the three-character <b> shows; after "c" and its
  // own CR LF the list points at 15, where a next line would start.
  EXPECT_EQ(list.Position, 15);
}

// In "bo tx" Default is false on the characters where a tag starts or ends a run ("b" after <b>,
// the blank after </b>, "x" after <nowrap>) and true on characters that continue one.
TEST(HTMLTags, DefaultMarksTheStartOfEveryStyleRun) {
  TfrxHTMLTagsList list;
  list.SetDefaults(clBlack, 10, 0);
  list.AllowTags = true;
  std::u32string line = U"<b>bo</b> t<nowrap>x</nowrap>";
  TfrxHTMLTags t = list.ExpandHTMLTags(line);
  ASSERT_EQ(line, U"bo tx");
  const bool expected[] = {false, true, false, true, false};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t[i].Default, expected[i]) << i;
  EXPECT_TRUE(t[4].DontWRAP);
}

TEST(HTMLTags, ColourNamesOfThePlatform) {
  struct Case { const char* name; bool known; std::uint32_t color; };
  const Case cases[] = {{"red", true, 0x0000FF}, {"Blue", true, 0xFF0000}, {"navy", true, 0x800000},
                        {"white", true, 0xFFFFFF}, {"none", true, clNone}, {"", false, 0}, {"reddish", false, 0}};
  // Names match regardless of case, values keep red in the low byte, "none" maps to clNone, and an
  // empty or unknown name returns false, so v is only checked for known names.
  for (const Case& c : cases) {
    std::uint32_t v = 0;
    EXPECT_EQ(ColorFromName(Utf8ToU32(c.name), v), c.known) << c.name;
    if (c.known) {
      EXPECT_EQ(v, c.color) << c.name;
    }
  }
}

}  // namespace
}  // namespace fr
